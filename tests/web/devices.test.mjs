// The page on phones, a tablet and a desktop, in Chromium's device emulation
// with touch where the device has it: 80 columns that fit the width without
// sideways scrolling (measured from the page's own geometry), the touch keys
// under the terminal, the text size buttons, and a screenshot of every screen
// in both themes (build-web/screens/).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  DEVICES, PAUSE_TEXT, PHONE, ROOTMOD_PROMPTS, MULWALK_PROMPTS, Tab, onTab, shareBrowser, printMode, textRows,
} from './support.mjs';

const shared = shareBrowser();

async function withTab(query, options, body) {
  return onTab(await Tab.open(shared.browser, shared.server.url, query, options), body);
}

// The page's geometry: its width (the layout viewport's), how far anything
// reaches to the right, the terminal's size in cells and pixels, where the
// header's parts stand, and what the touch keys show.
function geometry(page) {
  return page.evaluate(() => {
    const root = document.documentElement;
    const width = root.clientWidth;
    const box = (e) => e.getBoundingClientRect().toJSON();
    let right = 0;
    const beyond = [];
    for (const e of document.querySelectorAll('body *')) {
      const r = box(e);
      if (r.width === 0 || r.height === 0) continue;
      right = Math.max(right, r.right);
      if (r.right > width + 0.5) beyond.push(e.id || e.className || e.tagName);
    }
    const { term } = window.numtheory;
    const keys = document.getElementById('keys');
    return {
      width, scrollWidth: root.scrollWidth, right, beyond,
      cols: term.cols, rows: term.rows, fontSize: term.options.fontSize,
      screen: box(document.querySelector('.xterm-screen')).width,
      title: box(document.querySelector('h1')), choice: box(document.getElementById('choice')),
      view: box(document.getElementById('view')), menu: box(document.getElementById('menu')),
      header: box(document.querySelector('header')),
      keys: keys.hidden ? null : [...keys.querySelectorAll('button')].filter((b) => !b.hidden).map((b) => b.textContent),
      larger: document.getElementById('larger').disabled, smaller: document.getElementById('smaller').disabled,
    };
  });
}

function assertFits(g, what) {
  assert.deepEqual([g.cols, g.rows], [80, 25], `${what}: 80x25`);
  assert.ok(g.scrollWidth <= g.width, `${what}: no sideways scrolling (${g.scrollWidth} > ${g.width})`);
  assert.deepEqual(g.beyond, [], `${what}: nothing reaches beyond the right edge`);
  assert.ok(g.screen <= g.width, `${what}: the terminal's cells within the width`);
}

const focusedOnTerminal = (page) => page.evaluate(
  () => document.activeElement.classList.contains('xterm-helper-textarea'));

describe('every screen from 360 px wide', () => {
  test('fits without sideways scrolling in both themes, the touch keys on touch screens; screenshots', async () => {
    for (const device of DEVICES) {
      for (const theme of ['dark', 'light']) {
        const what = `${device.name} ${theme}`;
        await withTab('?program=mulwalk&answers=2,1234,-5678,97', { device, theme }, async (tab) => {
          await tab.until((v) => v.screen[v.row - 1] === PAUSE_TEXT, 'the first pause');
          const g = await geometry(tab.page);
          assertFits(g, what);
          // The text as large as fits, up to a comfortable size.
          assert.ok(g.fontSize === 20 || g.screen >= 0.9 * g.width - 40, `${what}: font size ${g.fontSize}`);
          if (device.hasTouch) {
            await tab.page.waitForFunction(() => !document.getElementById('continue').hidden);
            assert.deepEqual((await geometry(tab.page)).keys, ['Enter', 'Backspace', 'Esc', 'Ctrl-C', 'Continue'], what);
          } else {
            assert.equal(g.keys, null, `${what}: no touch keys`);
          }
          if (device.width < 600) {
            // On phones the view's toggles are behind the "View" button.
            const view = g.view.height > 0 ? g.view : g.menu;
            assert.ok(g.choice.top >= g.title.bottom - 1 && view.top >= g.title.bottom - 1,
              `${what}: the controls under the title: ${JSON.stringify([g.title, g.choice, view])}`);
          }
          assert.equal(await tab.page.evaluate(() => document.documentElement.dataset.theme), theme);
          await tab.screenshot(`${device.name}-${theme}`, true);
        });
      }
    }
  });

  test('rotation and resizing size the text anew; pinch-zoom stays allowed', () => withTab('?program=rootmod', { device: PHONE }, async (tab) => {
    const page = tab.page;
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    const viewport = await page.$eval('meta[name="viewport"]', (m) => m.content);
    assert.doesNotMatch(viewport, /user-scalable\s*=\s*(no|0)|maximum-scale/, 'pinch-zoom allowed');
    const upright = await geometry(page);
    assertFits(upright, 'upright');
    await page.setViewport({ ...PHONE, width: PHONE.height, height: PHONE.width });
    await page.waitForFunction((size) => window.numtheory.term.options.fontSize > size, {}, upright.fontSize);
    const turned = await geometry(page);
    assertFits(turned, 'turned');
    assert.ok(turned.fontSize > upright.fontSize * 1.8, `larger text across: ${turned.fontSize} vs ${upright.fontSize}`);
    await page.setViewport(PHONE);
    await page.waitForFunction((size) => window.numtheory.term.options.fontSize === size, {}, upright.fontSize);
    assertFits(await geometry(page), 'upright again');
  }));

  test('A+ and A− change the text size within what fits, and it is remembered', () => withTab('?program=rootmod', { device: DEVICES[4] }, async (tab) => {
    const page = tab.page;
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    const first = await geometry(page);
    assert.equal(first.fontSize, 20, 'a comfortable size on a wide screen');
    assert.deepEqual([first.larger, first.smaller], [false, false]);
    await page.click('#smaller');
    assert.equal((await geometry(page)).fontSize, 19);
    let g;
    for (let i = 0; i < 30; i++) {
      g = await geometry(page);
      if (g.larger) break;
      await page.click('#larger');
    }
    assert.ok(g.larger, 'A+ ends at the largest size that fits');
    assert.ok(g.fontSize > 24, `grown to the width: ${g.fontSize}`);
    assertFits(g, 'largest');
    await page.reload();
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    assert.equal((await geometry(page)).fontSize, g.fontSize, 'remembered');
    // On a narrower window the largest that fits is smaller still.
    await page.setViewport({ width: 700, height: 800 });
    await page.waitForFunction((size) => window.numtheory.term.options.fontSize < size, {}, g.fontSize);
    assertFits(await geometry(page), 'narrower');
    for (let i = 0; i < 30 && !(await geometry(page)).smaller; i++) await page.click('#smaller');
    const least = await geometry(page);
    assert.equal(least.fontSize, 6, 'A− stops at the smallest size');
  }));
});

describe('the header on phones', () => {
  test('the toggles behind one "View" button: compact, by keyboard, axe-clean in both themes; all shown on wide screens', async () => {
    const shown = (page, id) => page.$eval('#' + id, (e) => e.getClientRects().length > 0);
    const expanded = (page) => page.$eval('#menu', (b) => b.getAttribute('aria-expanded'));
    for (const device of DEVICES) {
      const phone = device.width < 600 || device.height < 480;
      for (const theme of ['dark', 'light']) {
        const what = `${device.name} ${theme}`;
        await withTab('?program=rootmod', { device, theme }, async (tab) => {
          const page = tab.page;
          await tab.waitingAt(ROOTMOD_PROMPTS[0]);
          const g = await geometry(page);
          if (!phone) {
            assert.ok(!await shown(page, 'menu') && await shown(page, 'view'), `${what}: the toggles in the header`);
            return;
          }
          assert.ok(g.header.height <= 0.12 * device.height, `${what}: the header ${g.header.height} px high`);
          assert.ok(await shown(page, 'menu'), `${what}: the View button`);
          assert.equal(await page.$eval('#menu', (b) => b.getAttribute('aria-controls')), 'view');
          assert.equal(await expanded(page), 'false');
          assert.ok(!await shown(page, 'view'), `${what}: the toggles folded away`);
          assert.deepEqual(await tab.axeViolations(), [], `${what}: closed`);
          // Enter opens it, Tab goes on into the toggles, Escape closes it.
          await page.focus('#menu');
          await page.keyboard.press('Enter');
          assert.equal(await expanded(page), 'true', `${what}: opened by Enter`);
          assert.ok(await shown(page, 'view'));
          await page.keyboard.press('Tab');
          assert.equal(await page.evaluate(() => document.activeElement.closest('#view') !== null), true,
            `${what}: Tab reaches the toggles`);
          assert.deepEqual(await tab.axeViolations(), [], `${what}: open`);
          await page.keyboard.press('Escape');
          assert.equal(await expanded(page), 'false', `${what}: closed by Escape`);
          assert.equal(await page.evaluate(() => document.activeElement.id), 'menu', `${what}: the focus back on View`);
          assert.ok(!await shown(page, 'view'));
          // Space and a tap work as well; a toggle inside does its work.
          await page.keyboard.press(' ');
          assert.equal(await expanded(page), 'true', `${what}: opened by Space`);
          await (await page.$('#light')).tap();
          assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme === 'dark' ? 'light' : 'dark');
          await (await page.$('#menu')).tap();
          assert.equal(await expanded(page), 'false', `${what}: closed by a tap`);
          if (device === DEVICES[0] && theme === 'dark') {
            await page.click('#menu');
            await tab.screenshot('phone-360x640-view-open');
          }
        });
      }
    }
  });

  test('the touch keys stay above the phone\'s keyboard', () => withTab('?program=rootmod', { device: PHONE }, async (tab) => {
    const page = tab.page;
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    // The keyboard comes up: the visible part of the page ends `height` px
    // from the top of the layout viewport (no headless browser has a soft
    // keyboard: the visual viewport says so as a phone's does).
    const keyboard = (height, offsetTop = 0) => page.evaluate((h, top) => {
      const v = window.visualViewport;
      Object.defineProperty(v, 'height', { configurable: true, get: () => h });
      Object.defineProperty(v, 'offsetTop', { configurable: true, get: () => top });
      v.dispatchEvent(new Event('resize'));
    }, height, offsetTop);
    const keys = () => page.evaluate(() => {
      const r = document.getElementById('keys').getBoundingClientRect();
      const enter = document.querySelector('#keys button[data-key="Enter"]').getBoundingClientRect();
      const at = document.elementFromPoint(enter.left + enter.width / 2, enter.top + enter.height / 2);
      return { top: r.top, bottom: r.bottom, reachable: at !== null && at.dataset.key === 'Enter',
        terminal: document.getElementById('terminal').getBoundingClientRect().bottom };
    });
    const under = await keys();
    assert.ok(under.top >= under.terminal, 'under the terminal');
    for (const [height, top] of [[300, 0], [300, 120], [420, 0]]) {
      await keyboard(height, top);
      const k = await keys();
      assert.ok(k.bottom <= top + height + 0.5 && k.bottom >= top + height - 2,
        `just above the keyboard at ${top}+${height}: ${JSON.stringify(k)}`);
      assert.ok(k.reachable, 'nothing over them');
    }
    // A tap on a key there still types.
    await page.keyboard.sendCharacter('10');
    await tab.tapKey('Enter');
    await tab.waitingAt(ROOTMOD_PROMPTS[1]);
    // Without the focus on the terminal there is no keyboard: back under it.
    await page.evaluate(() => document.activeElement.blur());
    await keyboard(300);
    assert.ok((await keys()).top >= under.terminal, 'under the terminal without the focus');
    await page.focus('.xterm-helper-textarea');
    await keyboard(300);
    assert.ok((await keys()).bottom <= 300.5);
    // The keyboard gone: back under the terminal.
    await keyboard(PHONE.height);
    assert.deepEqual(await keys(), under, 'back in place');
  }));
});

describe('touch keys', () => {
  test('a whole rootmod run on a phone: a tap for the keyboard, the answers with the on-screen keys', () => withTab('?program=rootmod', { device: PHONE }, async (tab) => {
    const page = tab.page;
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    await page.evaluate(() => document.activeElement.blur());
    await (await page.$('#terminal .xterm-screen')).tap();
    assert.ok(await focusedOnTerminal(page), 'a tap on the terminal gives it the keyboard');
    // As a phone's keyboard types: text without key events.
    await page.keyboard.sendCharacter('19');
    await tab.tapKey('Backspace');
    await page.keyboard.sendCharacter('0');
    await tab.until((v) => v.screen[0] === 'Enter a = 10', 'Backspace taking the 9');
    await tab.tapKey('Enter');
    await tab.waitingAt(ROOTMOD_PROMPTS[1]);
    await page.keyboard.sendCharacter('999');
    await tab.tapKey('Esc');
    await tab.until((v) => v.screen[1] === 'Enter p =', 'Esc taking the line');
    await page.keyboard.sendCharacter('13');
    assert.ok(await focusedOnTerminal(page), 'the keys leave the focus on the terminal');
    await tab.tapKey('Enter');
    const v = await tab.ended();
    const print = printMode('rootmod', ['10', '13']);
    assert.equal(v.state.exitCode, 0);
    assert.deepEqual(v.all, textRows(print.text));
    assert.equal(await page.evaluate(() => window.numtheory.sessionText()), print.text);
    assert.ok(await page.$eval('#keys button[data-key="Enter"]', (b) => b.disabled), 'the keys rest after the run');
  }));

  test('Ctrl-C from its key ends with 255, at a question and at a pause', async () => {
    await withTab('?program=mulwalk', { device: PHONE }, async (tab) => {
      await tab.waitingAt(MULWALK_PROMPTS[0]);
      await tab.page.keyboard.sendCharacter('12');
      await tab.tapKey('Ctrl-C');
      const v = await tab.ended();
      assert.equal(v.state.exitCode, 255);
      assert.deepEqual(v.all, ['Suppose that arithmetic can be performed up to 2d digits,', 'where d = 12^C', '1 ≤ d ≤ 9']);
      assert.match(v.status, /exit code 255 \(stopped with Ctrl-C\)/);
    });
    await withTab('?program=mulwalk&answers=1,2,3,5', { device: PHONE }, async (tab) => {
      await tab.page.waitForSelector('#continue:not([hidden])');
      await tab.tapKey('Ctrl-C');
      const v = await tab.ended();
      assert.equal(v.state.exitCode, 255);
      assert.deepEqual(v.screen.slice(-2), [PAUSE_TEXT + ' ^C', '']);
    });
  });

  test('Continue steps through every pause and shows only while one waits', () => withTab('?program=mulwalk&answers=2,1234,-5678,97', { device: PHONE }, async (tab) => {
    const page = tab.page;
    const print = printMode('mulwalk', ['2', '1234', '-5678', '97']);
    let pauses = 0;
    for (;;) {
      const v = await tab.until((w) => !w.state.running || w.screen[w.row - 1] === PAUSE_TEXT, 'a pause or the end');
      if (!v.state.running) break;
      await page.waitForSelector('#continue:not([hidden])');
      await tab.tapKey('Continue');
      await tab.until((w) => JSON.stringify(w.all) !== JSON.stringify(v.all) || !w.state.running, 'the pause to end');
      pauses += 1;
    }
    assert.ok(pauses >= 2, `${pauses} pauses`);
    assert.equal(await page.$eval('#continue', (b) => b.hidden), true, 'no Continue after the run');
    assert.equal(await page.evaluate(() => window.numtheory.sessionText()), print.text);
  }));

  test('a toggle shows them on a screen without touch, and it is remembered', () => withTab('?program=rootmod', {}, async (tab) => {
    const page = tab.page;
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    assert.equal((await geometry(page)).keys, null);
    assert.equal(await page.$eval('#touch', (b) => b.getAttribute('aria-pressed')), 'false');
    await page.click('#touch');
    assert.deepEqual((await geometry(page)).keys, ['Enter', 'Backspace', 'Esc', 'Ctrl-C']);
    assert.equal(await page.$eval('#touch', (b) => b.getAttribute('aria-pressed')), 'true');
    await page.reload();
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    assert.deepEqual((await geometry(page)).keys, ['Enter', 'Backspace', 'Esc', 'Ctrl-C'], 'remembered');
    await page.click('#touch');
    assert.equal((await geometry(page)).keys, null);
  }));
});
