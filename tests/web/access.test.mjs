// The page for every reader: axe-core finds nothing at the start, during a
// run and after it, in both themes; the screen reader mode puts the rows in
// the accessibility tree and announces new text; every control is reached
// with Tab and shows its focus.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { PAUSE_TEXT, ROOTMOD_PROMPTS, Tab, onTab, shareBrowser, printMode, textRows } from './support.mjs';

const shared = shareBrowser();

async function withTab(query, options, body) {
  return onTab(await Tab.open(shared.browser, shared.server.url, query, options), body);
}

// Presses Enter at `count` pauses (all of them when not given).
async function stepPauses(tab, count = Infinity) {
  for (let i = 0; i < count; i++) {
    const v = await tab.until((w) => !w.state.running || w.screen[w.row - 1] === PAUSE_TEXT, 'a pause or the end');
    if (!v.state.running) return;
    await tab.press('Enter');
    await tab.until((w) => JSON.stringify(w.all) !== JSON.stringify(v.all) || !w.state.running, 'the pause to end');
  }
}

// The controls one can use now, and those that Tab reaches from the first,
// once round, each with whether its focus shows (an outline of 2 px or more
// on it, or for the terminal's keyboard field on the terminal).
async function tabRound(page) {
  // Names the controls in the page: window.controlName.
  await page.evaluate(() => {
    window.controlName = (e) => e.id || e.dataset.program || e.dataset.key || e.getAttribute('href') ||
      (e.classList.contains('xterm-helper-textarea') ? 'terminal' : e.tagName);
  });
  const controls = await page.evaluate(() => [...document.querySelectorAll('button, a[href], textarea')]
    .filter((e) => !e.disabled && e.getClientRects().length > 0 && !e.closest('[hidden]'))
    .map(window.controlName));
  const reached = [];
  await page.evaluate(() => document.activeElement.blur());
  for (let i = 0; i < controls.length + 3; i++) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => {
      const e = document.activeElement;
      const shown = e.classList.contains('xterm-helper-textarea') ? document.getElementById('terminal') : e;
      const style = getComputedStyle(shown);
      return { name: window.controlName(e), focusShows: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 };
    }));
  }
  return { controls, reached };
}

async function assertTabReachesAll(page, what) {
  const { controls, reached } = await tabRound(page);
  const names = new Set(reached.map((r) => r.name));
  for (const c of controls) assert.ok(names.has(c), `${what}: Tab reaches ${c} (reached ${[...names].join(', ')})`);
  for (const r of reached) if (controls.includes(r.name)) assert.ok(r.focusShows, `${what}: the focus shows on ${r.name}`);
}

describe('accessible', () => {
  test('axe-core finds no violation at the start, during a run and after it, in both themes', async () => {
    for (const theme of ['dark', 'light']) {
      await withTab('', { theme }, async (tab) => {
        const page = tab.page;
        await page.waitForFunction(() => window.numtheory);
        assert.deepEqual(await tab.axeViolations(), [], `${theme}: at the start`);
        // The questions' screen is in the terminal's scrollback by the first pause.
        await page.goto(shared.server.url + '?program=mulwalk&answers=2,1234,-5678,97');
        await tab.until((w) => w.screen[w.row - 1] === PAUSE_TEXT, 'a pause');
        assert.deepEqual(await tab.axeViolations(), [], `${theme}: at a pause`);
        await stepPauses(tab);
        await tab.ended();
        assert.deepEqual(await tab.axeViolations(), [], `${theme}: after the run`);
        await page.click('#reader');
        await page.click('#touch');
        assert.deepEqual(await tab.axeViolations(), [], `${theme}: with the screen reader mode and the touch keys`);
      });
    }
  });

  test('the screen reader mode: a remembered toggle, the rows in the accessibility tree, new text announced', () => withTab('?program=rootmod', {}, async (tab) => {
    const page = tab.page;
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    const rowsOf = async () => {
      const tree = await page.accessibility.snapshot();
      const rows = [];
      const walk = (node) => {
        if (node.role === 'listitem') rows.push((node.children || []).map((c) => c.name).join('') || node.name);
        for (const c of node.children || []) walk(c);
      };
      walk(tree);
      return rows;
    };
    assert.deepEqual(await rowsOf(), [], 'no rows without the mode');
    assert.equal(await page.$eval('#reader', (b) => b.getAttribute('aria-pressed')), 'false');
    await page.click('#reader');
    assert.equal(await page.$eval('#reader', (b) => b.getAttribute('aria-pressed')), 'true');
    await page.reload();
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    assert.equal(await page.$eval('#reader', (b) => b.getAttribute('aria-pressed')), 'true', 'remembered');
    assert.ok(await page.evaluate(() => window.numtheory.term.options.screenReaderMode));
    await page.focus('.xterm-helper-textarea');
    await tab.typeLine('10');
    await tab.waitingAt(ROOTMOD_PROMPTS[1]);
    await page.waitForFunction(() => /Enter p =/.test(document.querySelector('.xterm .live-region').textContent));
    await tab.typeLine('13');
    const v = await tab.ended();
    const rows = textRows(printMode('rootmod', ['10', '13']).text);
    assert.deepEqual(v.all, rows);
    await page.waitForFunction((last) => [...document.querySelectorAll('.xterm-accessibility-tree [role="listitem"]')]
      .some((e) => e.textContent === last), {}, rows.at(-1));
    const tree = (await rowsOf()).map((r) => r.replace(/\u00a0/g, '').trimEnd());
    assert.deepEqual(tree.slice(0, rows.length), rows, 'the rows in the accessibility tree');
    // The status line is a live region too.
    assert.equal(await page.$eval('#status', (e) => e.getAttribute('role')), 'status');
    await page.click('#reader');
    assert.equal(await page.evaluate(() => window.numtheory.term.options.screenReaderMode), false);
  }));

  test('the theme follows the system, and its toggle is remembered', () => withTab('?program=rootmod', { theme: 'dark' }, async (tab) => {
    const page = tab.page;
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    const shown = () => page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      pressed: document.getElementById('light').getAttribute('aria-pressed'),
      page: getComputedStyle(document.body).backgroundColor,
      terminal: window.numtheory.term.options.theme.background,
    }));
    assert.deepEqual(await shown(), { theme: 'dark', pressed: 'false', page: 'rgb(32, 36, 40)', terminal: '#000000' });
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
    assert.deepEqual(await shown(), { theme: 'light', pressed: 'true', page: 'rgb(244, 244, 239)', terminal: '#ffffff' });
    await page.click('#light');
    assert.equal((await shown()).theme, 'dark', 'the toggle over the system');
    await page.reload();
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    assert.deepEqual(await shown(), { theme: 'dark', pressed: 'false', page: 'rgb(32, 36, 40)', terminal: '#000000' },
      'remembered');
  }));

  test('every control is reached with Tab and shows its focus, during a run and after it', () => withTab('?program=mulwalk&answers=1,2,3,5', {}, async (tab) => {
    const page = tab.page;
    await page.click('#touch');
    await tab.until((w) => w.screen[w.row - 1] === PAUSE_TEXT, 'the pause');
    await assertTabReachesAll(page, 'at a pause');
    await page.focus('.xterm-helper-textarea');
    await stepPauses(tab);
    await tab.ended();
    await assertTabReachesAll(page, 'after the run');
  }));
});
