// Both programs on the page, in headless Chromium: the answers typed as keys,
// the terminal's buffer held against the screens of the real-terminal tests
// and the saved text against print mode's output for the same answers.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import {
  MULWALK_PROMPTS, PAUSE_TEXT, ROOTMOD_PROMPTS, TIMEOUT, Tab, onTab, shareBrowser, expected, printMode,
  startCuttableServer, textRows, trimEnd,
} from './support.mjs';

const shared = shareBrowser();

async function withTab(query, body) {
  return onTab(await Tab.open(shared.browser, shared.server.url, query), body);
}

// The page's terminal is empty when a program starts: it stands on row 1 and
// its rows are all there is. Once the program has ended, the cursor waits at
// the start of the row under its last text. `screen`: the rows on the screen,
// when they are known.
function expectEnd(v, rows, code, screen) {
  assert.equal(v.state.exitCode, code, 'exit code');
  assert.deepEqual(v.all, rows, 'scrollback and screen at the end');
  if (screen) assert.deepEqual(trimEnd(v.screen), screen, 'screen at the end');
  assert.equal(v.column, 1, 'cursor column at the end');
  assert.match(v.status, new RegExp(`ended with exit code ${code}\\b`));
}

async function runRootmod(tab, a, p) {
  await tab.answer(ROOTMOD_PROMPTS, [a, p]);
  return tab.ended();
}

// Presses a key at every pause until the program ends; gives the last view.
async function throughPauses(tab, key, each = () => {}) {
  let count = 0;
  for (;;) {
    const v = await tab.until((w) => !w.state.running || w.screen[w.row - 1] === PAUSE_TEXT, 'a pause or the end');
    if (!v.state.running) return { view: v, pauses: count };
    each(v, count);
    await tab.press(key);
    await tab.until((w) => JSON.stringify(w.all) !== JSON.stringify(v.all) || !w.state.running, 'the pause to end');
    count += 1;
  }
}

describe('rootmod', () => {
  test('the square root of 2 modulo 17, its screenshot and its saved text', () => withTab('?program=rootmod', async (tab) => {
    const c = expected.rootmod.root_of_2_mod_17;
    const v = await runRootmod(tab, ...c.answers);
    expectEnd(v, c.rows, 0, c.rows);
    assert.equal(v.row, c.rows.length + 1, 'cursor row at the end');
    await tab.screenshot('rootmod');
    const saved = await tab.savedText();
    assert.equal(saved.name, 'rootmod.txt');
    const print = printMode('rootmod', c.answers);
    assert.equal(print.code, 0);
    assert.equal(saved.text, print.text, 'saved text against print mode');
  }));

  test('stops: a composite p, and an order of b that did not fall', () => withTab('?program=rootmod', async (tab) => {
    const c = expected.rootmod.composite_91;
    expectEnd(await runRootmod(tab, ...c.answers), c.rows, 0, c.rows);
    assert.equal(await tab.page.evaluate(() => window.numtheory.sessionText()),
      printMode('rootmod', c.answers).text, 'session text against print mode');

    // Run again, on the same page, for the other stop.
    await tab.page.click('#again');
    const v = await runRootmod(tab, '3', '148417');
    assert.equal(v.state.exitCode, 0);
    assert.equal(v.state.runs, 2);
    assert.deepEqual(v.all.slice(0, 2), ['Enter a = 3', 'Enter p = 148417'], 'a fresh terminal for the new run');
    assert.deepEqual(v.all.slice(-3), ['p = 148417 is composite', 'because the order of b did not fall,',
      'as it must when p is prime.']);
    const print = printMode('rootmod', ['3', '148417']);
    assert.deepEqual(v.all, textRows(print.text), 'the rows against print mode');
    assert.equal((await tab.savedText()).text, print.text, 'saved text against print mode');
  }));

  test('run-time errors: the report under the answer and its exit code', async () => {
    const cases = [
      { answers: ['abc'], code: 106, rows: ['Enter a = abc'] },
      { answers: ['5', '0'], code: 200, rows: ['Enter a = 5', 'Enter p = 0'] },
      { answers: ['1e30'], code: 207, rows: ['Enter a = 1e30'] },
    ];
    for (const c of cases) {
      await withTab('?program=rootmod', async (tab) => {
        await tab.answer(ROOTMOD_PROMPTS.slice(0, c.answers.length), c.answers);
        const v = await tab.ended();
        assert.equal(v.state.exitCode, c.code, `exit code for ${c.answers}`);
        assert.deepEqual(v.all.slice(0, -1), c.rows);
        assert.match(v.all.at(-1), new RegExp(`^Runtime error ${c.code} at [0-9A-F]{4}:[0-9A-F]{4}\\.$`));
        assert.deepEqual([v.column, v.row], [1, c.rows.length + 2], 'cursor under the report');
        assert.match(v.status, new RegExp(`exit code ${c.code} \\(run-time error\\)`));
      });
    }
  });
});

describe('mulwalk', () => {
  test('the screens at every pause, direct path and reduction loop, keys of every kind', async () => {
    const cases = [
      { c: expected.mulwalk.direct, keys: ['ArrowUp', 'Enter'] },
      { c: expected.mulwalk.loop, keys: ['Enter', 'ArrowUp', ' ', 'F10', 'Escape', 'PageUp', 'q'] },
    ];
    for (const { c, keys } of cases) {
      await withTab('?program=mulwalk', async (tab) => {
        await tab.answer(MULWALK_PROMPTS, c.answers);
        for (let i = 0; i < c.pauses.length; i++) {
          const v = await tab.until((w) => JSON.stringify(w.all) === JSON.stringify(c.pauses[i]),
            `the rows at pause ${i + 1} of ${c.answers}`);
          const shown = c.pauses[i].slice(-25);
          assert.deepEqual(v.screen, [...shown, ...Array(25 - shown.length).fill('')], `screen at pause ${i + 1}`);
          assert.equal(v.state.running, true);
          await tab.press(keys[i % keys.length]);
        }
        expectEnd(await tab.ended(), c.end, 0);
      });
    }
  });

  test('d = 9 through its pauses, its screenshot and its saved text', () => withTab('?program=mulwalk', async (tab) => {
    const answers = ['9', '123456789012345678', '5', '333333333333333333'];
    const print = printMode('mulwalk', answers);
    assert.equal(print.code, 0);
    const rows = textRows(print.text);
    await tab.answer(MULWALK_PROMPTS, answers);
    // At every pause the rows above the pause line are the text so far.
    const { view, pauses } = await throughPauses(tab, 'Enter', (v, i) => {
      const above = trimEnd(v.all.slice(0, -1));
      assert.deepEqual(above, rows.slice(0, above.length), `the rows at pause ${i + 1}`);
      assert.equal(v.all.at(-1), PAUSE_TEXT);
    });
    assert.ok(pauses > 30, `a long walk: ${pauses} pauses`);
    expectEnd(view, rows, 0);
    await tab.screenshot('mulwalk');
    assert.equal((await tab.savedText()).text, print.text, 'saved text against print mode');
  }));

  test('Ctrl-C (or Ctrl-Break) at a question and at a pause ends with 255', async () => {
    for (const key of ['c', 'Pause']) {
      await withTab('?program=mulwalk', async (tab) => {
        await tab.waitingAt(MULWALK_PROMPTS[0]);
        await tab.page.keyboard.type('12');
        await tab.press(key, 'Control');
        const v = await tab.ended();
        assert.equal(v.state.exitCode, 255, `exit code after Ctrl+${key}`);
        assert.deepEqual(v.all, ['Suppose that arithmetic can be performed up to 2d digits,', 'where d = 12^C', '1 ≤ d ≤ 9'],
          `the rows after Ctrl+${key}`);
        assert.match(v.status, /exit code 255 \(stopped with Ctrl-C\)/);
      });
    }
    await withTab('?program=mulwalk', async (tab) => {
      await tab.answer(MULWALK_PROMPTS, ['1', '2', '3', '5']);
      await tab.until((v) => v.screen[v.row - 1] === PAUSE_TEXT, 'the pause');
      await tab.press('c', 'Control');
      const v = await tab.ended();
      assert.equal(v.state.exitCode, 255);
      assert.deepEqual(v.screen.slice(-2), [PAUSE_TEXT + ' ^C', ''], 'the last two rows');
    });
  });
});

describe('the longest search', () => {
  test('Ctrl-C in the middle of it ends the run as a break does', () => withTab('?program=rootmod&answers=2', async (tab) => {
    await tab.waitingAt(ROOTMOD_PROMPTS[1]);
    await tab.typeLine('991874518536877849');
    await tab.page.waitForFunction(() => window.numtheory.answers().length === 2);
    await tab.press('c', 'Control');
    const v = await tab.ended();
    assert.equal(v.state.exitCode, 255);
    assert.deepEqual(v.all.slice(0, 2), ['Enter a = 2', 'Enter p = 991874518536877849']);
    assert.match(v.all.at(-1), /\^C$/, 'the terminal shows ^C');
    assert.doesNotMatch(v.all.join('\n'), /composite/, 'ended before the search did');
    assert.match(v.status, /exit code 255 \(stopped with Ctrl-C\)/);
    assert.equal(await tab.page.evaluate(() => window.numtheory.sessionText()), v.all.join('\n') + '\n',
      'the text as the terminal shows it');
  }));
});

describe('the page', () => {
  test('choosing a program, the focus, the link to it, and running again', () => withTab('', async (tab) => {
    const page = tab.page;
    // Nothing runs until a program is chosen; the keyboard is on the choice.
    assert.equal(await page.evaluate(() => window.numtheory.state.program), null);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.program), 'mulwalk');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    assert.match(page.url(), /\?program=rootmod$/, 'the address links to the program');
    // The terminal has the keyboard: the answers need no click.
    let v = await runRootmod(tab, '4', '7');
    assert.deepEqual(v.all, textRows(printMode('rootmod', ['4', '7']).text));
    assert.equal(v.state.exitCode, 0);
    // The end leaves the focus on the terminal; "Run again" is the next Tab.
    assert.ok(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea')));
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
    await page.keyboard.press('Enter');
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    v = await tab.view();
    assert.deepEqual(v.all, ['Enter a ='], 'run again starts on an empty terminal');
    assert.equal(v.state.runs, 2);
    // The other program, chosen while this one waits.
    await page.click('#choice button[data-program="mulwalk"]');
    await tab.waitingAt(MULWALK_PROMPTS[0]);
    assert.match(page.url(), /\?program=mulwalk$/);
    v = await runShortMulwalk(tab);
    assert.equal(v.state.program, 'mulwalk');
  }));

  test('a link with ?program=rootmod starts it at once, the terminal 80x25 with the keyboard', () => withTab('?program=rootmod', async (tab) => {
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    const info = await tab.page.evaluate(() => ({
      cols: window.numtheory.term.cols,
      rows: window.numtheory.term.rows,
      focused: document.activeElement.classList.contains('xterm-helper-textarea'),
    }));
    assert.deepEqual(info, { cols: 80, rows: 25, focused: true });
  }));

  test('once loaded, both programs run again with the network gone', () => withTab('?program=rootmod', async (tab) => {
    const page = tab.page;
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    // The other program's files arrive in the background.
    await page.waitForFunction(() => ['mulwalk.js', 'mulwalk.wasm'].every(
      (f) => performance.getEntriesByType('resource').some((e) => e.name.endsWith('/' + f) && e.responseEnd > 0)),
    { timeout: TIMEOUT });
    // Not even the browser's cache: the page keeps what it needs itself.
    await page.setCacheEnabled(false);
    await tab.offline(true);
    try {
      let v = await runRootmod(tab, '2', '7');
      assert.deepEqual(v.all, textRows(printMode('rootmod', ['2', '7']).text));
      await page.click('#again');
      v = await runRootmod(tab, '4', '7');
      assert.deepEqual(v.all, textRows(printMode('rootmod', ['4', '7']).text), 'run again, offline');
      await page.click('#choice button[data-program="mulwalk"]');
      await tab.waitingAt(MULWALK_PROMPTS[0]);
      v = await runShortMulwalk(tab);
      assert.equal(v.state.failure, null);
      assert.equal(v.state.runs, 3);
    } finally {
      await tab.offline(false);
    }
  }));
});

describe('the page, the history and the network', () => {
  test('switching program adds a history entry: Back runs the link again, Forward the program chosen', () => withTab('?program=rootmod&answers=10,13', async (tab) => {
    const page = tab.page;
    const link = shared.server.url + '?program=rootmod&answers=10,13';
    const rows = textRows(printMode('rootmod', ['10', '13']).text);
    assert.deepEqual((await tab.ended()).all, rows);
    const entries = await page.evaluate(() => history.length);
    await page.click('#again');  // the same address: no new entry
    await tab.until((w) => w.state.runs === 2 && !w.state.running && w.state.exitCode !== null, 'the run again');
    assert.equal(await page.evaluate(() => history.length), entries, 'Run again keeps the entry');
    await page.click('#choice button[data-program="mulwalk"]');
    await tab.waitingAt(MULWALK_PROMPTS[0]);
    assert.equal(page.url(), shared.server.url + '?program=mulwalk');
    assert.equal(await page.evaluate(() => history.length), entries + 1, 'a program chosen is a new entry');
    await page.goBack();
    assert.equal(page.url(), link, 'Back: the link');
    const v = await tab.until((w) => w.state.program === 'rootmod' && !w.state.running && w.state.exitCode !== null,
      'the link run again');
    assert.deepEqual(v.all, rows, "the link's run");
    assert.equal(v.state.runs, 4);
    await page.goForward();
    assert.equal(page.url(), shared.server.url + '?program=mulwalk');
    await tab.waitingAt(MULWALK_PROMPTS[0]);
    await runShortMulwalk(tab);
    assert.equal(await page.evaluate(() => history.length), entries + 1);
  }));

  test('from the page without a program, Back goes back to it', () => withTab('', async (tab) => {
    const page = tab.page;
    await page.waitForFunction(() => window.numtheory);
    await page.click('#choice button[data-program="rootmod"]');
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    await page.goBack();
    assert.equal(page.url(), shared.server.url);
    const v = await tab.until((w) => w.state.program === null, 'no program');
    assert.equal(v.status, 'Choose a program.');
    assert.deepEqual(v.all, [], 'an empty terminal');
    assert.equal(await page.$$eval('#choice button[aria-pressed="true"]', (b) => b.length), 0);
  }));

  test('offline within a second of the first visit: the page says it needs the network once, and tries again', async () => {
    const server = await startCuttableServer();
    try {
      await onTab(await Tab.open(shared.browser, server.url, '?program=rootmod'), async (tab) => {
        const page = tab.page;
        await tab.waitingAt(ROOTMOD_PROMPTS[0]);
        server.cut(true);  // before the other program and the service worker are fetched
        await new Promise((r) => setTimeout(r, 1500));
        await page.click('#choice button[data-program="mulwalk"]');
        const v = await tab.until((w) => w.state.failure !== null, 'mulwalk to fail');
        assert.doesNotMatch(v.status, /TypeError|Failed to fetch/, 'in words');
        assert.match(v.status, /^mulwalk could not be fetched\. The page needs the network once, to fetch each program; after that it works offline\./);
        assert.equal(await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()) === undefined),
          true, 'no service worker yet');
        server.cut(false);
        // The network back: the program starts by itself, the service worker registers.
        await tab.waitingAt(MULWALK_PROMPTS[0]);
        await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: TIMEOUT });
        server.cut(true);
        await runShortMulwalk(tab);
        await page.reload();
        await tab.waitingAt(MULWALK_PROMPTS[0]);
        assert.equal((await tab.view()).state.failure, null, 'offline from now on');
      });
    } finally {
      await server.stop();
    }
  });
});

// A short mulwalk run to its end from the question for d.
async function runShortMulwalk(tab) {
  await tab.answer(MULWALK_PROMPTS, ['1', '2', '3', '5']);
  const { view } = await throughPauses(tab, 'Enter');
  assert.equal(view.state.exitCode, 0);
  assert.deepEqual(view.all.slice(-2), ['', '2*3 ≡ 1 (mod 5)']);
  return view;
}
