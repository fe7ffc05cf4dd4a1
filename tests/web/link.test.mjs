// A link that carries a run's answers (?program=NAME&answers=A,B,...): each
// typed, as keys, when a question waits for it; the pauses still wait; the
// session's text against print mode for the same answers; "Copy link" and
// "Copy text" after the run.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { MULWALK_PROMPTS, PAUSE_TEXT, ROOTMOD_PROMPTS, Tab, onTab, shareBrowser, printMode, textRows } from './support.mjs';

const shared = shareBrowser();

async function withTab(query, body) {
  const tab = await Tab.open(shared.browser, shared.server.url, query);
  await tab.allowClipboard(shared.server.url.replace(/\/$/, ''));
  return onTab(tab, body);
}

// Presses Enter at every pause, after checking that the pause waits for it.
async function throughPauses(tab) {
  let pauses = 0;
  for (;;) {
    const v = await tab.until((w) => !w.state.running || w.screen[w.row - 1] === PAUSE_TEXT, 'a pause or the end');
    if (!v.state.running) return { view: v, pauses };
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual((await tab.view()).all, v.all, 'the pause waits for the reader');
    await tab.press('Enter');
    await tab.until((w) => JSON.stringify(w.all) !== JSON.stringify(v.all) || !w.state.running, 'the pause to end');
    pauses += 1;
  }
}

async function copied(tab, button) {
  await tab.page.click(button);
  await tab.page.waitForFunction(() => /on the clipboard/.test(document.getElementById('status').textContent));
  return tab.clipboard();
}

describe('a link with the answers', () => {
  test('both examples give the text of print mode, and Copy link and Copy text give the run back', async () => {
    const cases = [
      { program: 'rootmod', answers: ['10', '13'] },
      { program: 'mulwalk', answers: ['2', '1234', '-5678', '97'] },
    ];
    for (const c of cases) {
      const link = `?program=${c.program}&answers=${c.answers.join(',')}`;
      await withTab(link, async (tab) => {
        const print = printMode(c.program, c.answers);
        assert.equal(print.code, 0);
        const { view, pauses } = await throughPauses(tab);
        assert.equal(pauses, c.program === 'mulwalk' ? 2 : 0, 'the pauses the reader steps through');
        assert.equal(view.state.exitCode, 0);
        assert.deepEqual(view.all, textRows(print.text), `${link}: the rows against print mode`);
        assert.equal(await copied(tab, '#copy-text'), print.text, `${link}: Copy text against print mode`);
        assert.equal(await copied(tab, '#copy-link'), shared.server.url + link, `${link}: Copy link`);
        assert.equal((await tab.savedText()).text, print.text, `${link}: Save text`);
        assert.equal(tab.page.url(), shared.server.url + link, 'the address keeps the answers');
        // Run again types them once more.
        await tab.page.click('#again');
        const again = await throughPauses(tab);
        assert.deepEqual(again.view.all, textRows(print.text), `${link}: run again`);
      });
    }
  });

  test('an answer mulwalk refuses is asked again and the next one typed there', () => withTab('?program=mulwalk&answers=0,2,1234,-5678,97', async (tab) => {
    const { view } = await throughPauses(tab);
    // The same session as typed by hand.
    const typed = await Tab.open(tab.context.browser(), shared.server.url, '?program=mulwalk');
    try {
      await typed.answer([MULWALK_PROMPTS[0], MULWALK_PROMPTS[0], ...MULWALK_PROMPTS.slice(1)], ['0', '2', '1234', '-5678', '97']);
      const byHand = await throughPauses(typed);
      assert.deepEqual(view.all, byHand.view.all, 'the rows as when typed');
      assert.equal(await tab.page.evaluate(() => window.numtheory.sessionText()),
        await typed.page.evaluate(() => window.numtheory.sessionText()));
    } finally {
      await typed.close();
    }
    assert.equal(await copied(tab, '#copy-link'), shared.server.url + '?program=mulwalk&answers=0,2,1234,-5678,97');
  }));

  test('a key too many after the last pause keeps the finished example', () => withTab('?program=mulwalk&answers=2,1234,5678,997', async (tab) => {
    const { view, pauses } = await throughPauses(tab);
    assert.equal(pauses, 17);
    const text = await tab.page.evaluate(() => window.numtheory.sessionText());
    for (const key of ['Enter', ' ', 'Enter', 'q']) await tab.press(key);
    await new Promise((r) => setTimeout(r, 300));
    const v = await tab.view();
    assert.equal(v.state.runs, 1, 'no second run');
    assert.deepEqual(v.all, view.all, 'the example stays');
    assert.equal(await tab.page.evaluate(() => window.numtheory.sessionText()), text);
    assert.equal(await copied(tab, '#copy-text'), printMode('mulwalk', ['2', '1234', '5678', '997']).text);
    assert.equal(await tab.page.$eval('#save', (b) => b.disabled), false, 'Save stays');
  }));

  test('a link gives at most the answers a run can use, and the page says so', async () => {
    // Every refusal at every question (not whole, too small, too large): 16 answers, all used.
    const every = ['2.5', '0', '10', '2', '1.5', '-10001', '10001', '1234', '0.5', '-10001', '10001', '5678',
      '9.5', '0', '3334', '97'];
    await withTab('?program=mulwalk&answers=' + every.join(','), async (tab) => {
      const { view } = await throughPauses(tab);
      assert.equal(view.state.exitCode, 0);
      assert.deepEqual(view.all, textRows(printMode('mulwalk', ['2', '1234', '5678', '97']).text), 'the accepted answers');
      assert.deepEqual(await tab.page.evaluate(() => window.numtheory.answers()), every);
      assert.doesNotMatch(view.status, /at most/);
    });
    // 10 000 refused answers: the first 16 typed, then the student types on.
    await withTab('?program=mulwalk&answers=' + Array(10000).fill('0').join(','), async (tab) => {
      await tab.until((v) => v.screen[v.row - 1] === 'where d =' &&
        v.status.includes('The link gives 10000 answers; mulwalk takes at most 16, so the rest are left out.'),
      "the question for d after the link's answers, and the note");
      await tab.page.waitForFunction(() => window.numtheory.answers().length === 16);
      await new Promise((r) => setTimeout(r, 200));
      assert.equal((await tab.page.evaluate(() => window.numtheory.answers())).length, 16, 'no more typed');
      assert.equal(tab.page.url(), shared.server.url + '?program=mulwalk&answers=' + Array(16).fill('0').join(','));
      await tab.typeLine('1');
      await tab.waitingAt(MULWALK_PROMPTS[1]);
      assert.match((await tab.view()).status, /takes at most 16/, 'said during the run');
    });
    await withTab('?program=rootmod&answers=10,13,5', async (tab) => {
      const v = await tab.ended();
      assert.deepEqual(v.all, textRows(printMode('rootmod', ['10', '13']).text));
      assert.match(v.status, /ended with exit code 0\. The link gives 3 answers; rootmod takes at most 2, so the rest are left out\.$/);
    });
  });

  test('once the answers run out the student types on; the link is of every answer', () => withTab('?program=rootmod&answers=10', async (tab) => {
    await tab.waitingAt(ROOTMOD_PROMPTS[1]);
    assert.equal((await tab.view()).screen[0], 'Enter a = 10');
    // Edited by hand: the link holds the line as it ended.
    await tab.page.keyboard.type('139');
    await tab.press('Backspace');
    await tab.press('Enter');
    const v = await tab.ended();
    assert.deepEqual(v.all, textRows(printMode('rootmod', ['10', '13']).text));
    assert.equal(await copied(tab, '#copy-link'), shared.server.url + '?program=rootmod&answers=10,13');
  }));

  test('control characters in a link\'s answers are dropped: the answer is its characters', async () => {
    for (const first of ['1%1B2', '1%0D2', '%7F1%002', '1%092%0A']) {
      await withTab(`?program=rootmod&answers=${first},17`, async (tab) => {
        const v = await tab.ended();
        assert.equal(v.all[0], 'Enter a = 12', `${first}: the answer typed`);
        assert.deepEqual(v.all, textRows(printMode('rootmod', ['12', '17']).text), `${first}: the run of 12 and 17`);
        assert.deepEqual(await tab.page.evaluate(() => window.numtheory.answers()), ['12', '17']);
      });
    }
  });

  test('a run ended by an answer that is no number: its documents titled as print mode titles them', async () => {
    for (const [program, answers] of [['mulwalk', ['2', '1234', '5678', 'abc']], ['rootmod', ['10', '1x3']]]) {
      await withTab(`?program=${program}&answers=${answers.join(',')}`, async (tab) => {
        if (program === 'mulwalk') await throughPauses(tab);
        const v = await tab.ended();
        assert.equal(v.state.exitCode, 106);
        const made = await tab.page.evaluate(() => Promise.all(['html', 'markdown', 'latex'].map(window.numtheory.documentText)));
        ['html', 'markdown', 'latex'].forEach((format, i) => {
          const print = printMode(program, answers, format);
          assert.equal(print.code, 106);
          assert.match(print.text, new RegExp(`${program} ${answers.join(' ')}`), 'titled by every answer');
          // The report's address is of the machine code that failed: the page's is WebAssembly.
          const anywhere = (text) => text.replace(/ at [0-9A-F]{4}:[0-9A-F]{4}\./, ' at ….');
          assert.equal(anywhere(made[i]), anywhere(print.text), `${program} ${answers.join(' ')} as ${format}`);
        });
      });
    }
  });

  test('answers that are not numbers behave as typed, and no script runs from the link', async () => {
    const hostile = '<img src=x onerror="window.ran=1">';
    const cases = [
      { answers: [encodeURIComponent(hostile), '13'], typed: hostile },
      { answers: ['1%2C5', '13'], typed: '1,5' },
      { answers: ['abc', '13'], typed: 'abc' },
    ];
    for (const c of cases) {
      const link = '?program=rootmod&answers=' + c.answers.join(',');
      await withTab(link, async (tab) => {
        const v = await tab.ended();
        assert.equal(v.state.exitCode, 106, `${c.typed}: run-time error 106`);
        assert.equal(v.all[0], 'Enter a = ' + c.typed);
        assert.match(v.all[1], /^Runtime error 106 at /);
        assert.equal(await tab.page.evaluate(() => window.ran), undefined, 'no script from the link');
        assert.equal(await tab.page.$$eval('img', (imgs) => imgs.length), 0, 'no markup from the link');
        const print = printMode('rootmod', [c.typed, '13']);
        assert.equal(print.code, 106);
        // The report's address is of the machine code that failed: the page's is WebAssembly.
        const anywhere = (text) => text.replace(/ at [0-9A-F]{4}:[0-9A-F]{4}\./, ' at ….');
        assert.equal(anywhere(await tab.page.evaluate(() => window.numtheory.sessionText())), anywhere(print.text),
          'as print mode');
        assert.equal(await copied(tab, '#copy-link'), shared.server.url + '?program=rootmod&answers=' +
          encodeURIComponent(c.typed), 'the link of what was typed');
      });
    }
  });
});
