// The reading view: the run as the program's HTML document, live, at the
// reader's text size, with an input at each question and Continue at each
// pause, typing into the same run the terminal shows; on by default where
// the terminal's text would be under 12 px. Its documents (Copy as
// Markdown, Copy as LaTeX, Save as HTML) are what print mode's --format
// writes for the same answers (the x86-64 programs in NATIVE).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { DEVICES, Tab, onTab, shareBrowser, printMode, textRows } from './support.mjs';

const shared = shareBrowser();
const PHONE_360 = DEVICES[0];
const DESKTOP = DEVICES[4];
const MULWALK_LONG = ['9', '123456789012345678', '987654321098765432', '333333333333333331'];

const withTab = (query, options, body) =>
  Tab.open(shared.browser, shared.server.url, query, options).then((tab) => onTab(tab, body));

// The reading view as it is now: how it is laid out and what it asks.
function reading(tab) {
  return tab.page.evaluate(() => {
    const e = document.documentElement;
    const box = document.getElementById('document');
    const texts = [...box.querySelectorAll('p, td, th, kbd, h2')];
    const shown = (id) => { const n = document.getElementById(id); return !n.hidden && n.offsetParent !== null; };
    return {
      on: window.numtheory.readingOn(),
      terminalShown: shown('terminal'),
      scrollWidth: e.scrollWidth, clientWidth: e.clientWidth,
      // The widest thing outside a box that scrolls by itself.
      outside: [...document.querySelectorAll('#reading *')].filter((n) => !n.closest('.wide'))
        .map((n) => n.getBoundingClientRect().right).reduce((a, b) => Math.max(a, b), 0),
      smallest: Math.min(...texts.map((n) => parseFloat(getComputedStyle(n).fontSize))),
      blocks: texts.length, maths: box.querySelectorAll('math').length,
      text: box.textContent,
      asking: shown('ask') ? document.getElementById('question').textContent : null,
      pausing: shown('go-on'),
      inputmode: document.getElementById('answer').inputMode,
    };
  });
}

async function untilReading(tab, check, what) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const r = await reading(tab);
    if (check(r)) return r;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(r)}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Taps Continue at every pause until the run ends; gives how many.
async function continueToEnd(tab) {
  let pauses = 0;
  for (;;) {
    const r = await untilReading(tab, (v) => v.pausing || v.asking === null, 'a pause or the end');
    if (!(await tab.page.evaluate(() => window.numtheory.state.running))) return pauses;
    if (r.pausing) {
      const seen = await tab.page.evaluate(() => window.numtheory.state.pauses);
      await (await tab.page.$('#go-on')).tap();
      pauses += 1;
      // The next pause may follow at once: the run goes on, or ends.
      await tab.page.waitForFunction((n) => {
        const { state } = window.numtheory;
        return state.pauses > n || !state.running;
      }, {}, seen);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The three documents the page made, each beside what print mode writes.
async function assertDocuments(tab, program, answers) {
  const made = await tab.page.evaluate(() => Promise.all(['markdown', 'html', 'latex'].map(window.numtheory.documentText)));
  ['markdown', 'html', 'latex'].forEach((format, i) => {
    const print = printMode(program, answers, format);
    assert.equal(made[i], print.text, `${program} ${answers.join(' ')} as ${format}`);
  });
}

describe('the reading view', () => {
  test('on a 360x640 phone by default: 16 px text, no sideways scrolling, MathML; axe-clean; screenshots', async () => {
    for (const device of [PHONE_360, DESKTOP]) {
      for (const theme of ['light', 'dark']) {
        // The page's own default on the phone; asked for on the desktop, where the terminal is the default.
        const setting = device === PHONE_360 ? null : 'on';
        await withTab('?program=mulwalk&answers=' + MULWALK_LONG.join(','), { device, theme, reading: setting }, async (tab) => {
          await untilReading(tab, (v) => v.pausing, 'the first pause');
          if (theme === 'light') await tab.screenshot(`reading-${device.name}-pause`);
          assert.deepEqual(await tab.axeViolations(), [], `${device.name} (${theme}): axe-core at a pause`);
          await continueToEnd(tab);
          await tab.ended();
          const what = `${device.name} (${theme})`;
          const r = await reading(tab);
          assert.ok(r.on && !r.terminalShown, `${what}: the reading view is on: ${JSON.stringify(r)}`);
          assert.ok(r.scrollWidth <= r.clientWidth, `${what}: the page scrolls sideways: ${r.scrollWidth}`);
          assert.ok(r.outside <= r.clientWidth + 0.5, `${what}: text past the screen's edge: ${r.outside}`);
          assert.ok(r.smallest >= 16, `${what}: text under 16 px: ${r.smallest}`);
          assert.ok(r.maths > 10 && r.blocks > 10, `${what}: the document with its mathematics`);
          for (const answer of MULWALK_LONG) assert.ok(r.text.includes(answer), `${what}: the answer ${answer}`);
          assert.deepEqual(await tab.axeViolations(), [], `${what}: axe-core`);
          await tab.page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
          await tab.screenshot(`reading-${device.name}-${theme}-end`);
          await tab.page.evaluate(() => window.scrollTo(0, 0));
          await tab.screenshot(`reading-${device.name}-${theme}`);
          if (device === DESKTOP) await assertDocuments(tab, 'mulwalk', MULWALK_LONG);
        });
      }
    }
  });

  test('the default follows the terminal\'s text size, and the toggle is remembered', async () => {
    await withTab('?program=rootmod', { device: DESKTOP, reading: null }, async (tab) => {
      assert.equal((await reading(tab)).on, false, 'the terminal at 20 px on a desktop');
      await tab.page.click('#reading-view');
      assert.equal((await reading(tab)).on, true);
      await tab.page.reload();
      await untilReading(tab, (r) => r.on && r.asking !== null, 'the reading view after a reload');
    });
    await withTab('?program=rootmod', { device: PHONE_360, reading: null }, async (tab) => {
      const r = await untilReading(tab, (v) => v.asking !== null, 'the first question');
      assert.ok(r.on && !r.terminalShown, 'on at a phone\'s 7 px terminal');
      // The terminal one tap away, and back.
      await (await tab.page.$('#to-terminal')).tap();
      let v = await reading(tab);
      assert.ok(!v.on && v.terminalShown, 'the terminal view');
      await tab.page.reload();
      v = await reading(tab);
      assert.ok(!v.on, 'remembered off');
    });
  });

  test('a whole rootmod run by touch: tap the input, type, submit; one run in both views', async () => {
    const answers = ['2', '17'];
    await withTab('?program=rootmod', { device: PHONE_360, reading: null }, async (tab) => {
      const { page } = tab;
      let given = 0;
      for (;;) {
        const r = await untilReading(tab, (v) => v.asking !== null || v.pausing || !v.on ||
          (given === answers.length && v.asking === null && !v.pausing), 'a question or a pause');
        const state = await page.evaluate(() => ({ ...window.numtheory.state }));
        if (!state.running) break;
        if (r.asking !== null && given < answers.length) {
          assert.equal(r.inputmode, 'decimal');
          if (given === 0) assert.deepEqual(await tab.axeViolations(), [], 'axe-core at a question');
          assert.match(r.asking, /=/, 'the question\'s prompt');
          await (await page.$('#answer')).tap();
          await page.keyboard.type(answers[given++]);
          await (await page.$('#submit')).tap();
          await untilReading(tab, (v) => v.text.includes(answers[given - 1]), 'the answered question in the document');
        }
        await new Promise((resolve) => setTimeout(resolve, 30));
      }
      await tab.ended();
      const v = await tab.view();
      assert.equal(v.state.exitCode, 0);
      const print = printMode('rootmod', answers);
      assert.equal(await page.evaluate(() => window.numtheory.sessionText()), print.text);
      assert.deepEqual(await page.evaluate(() => window.numtheory.answers()), answers);
      await assertDocuments(tab, 'rootmod', answers);
      const saved = await tab.savedText('#save-html');
      assert.equal(saved.name, 'rootmod.html');
      assert.equal(saved.text, printMode('rootmod', answers, 'html').text);
      // The terminal, made now, shows the same run.
      await (await page.$('#to-terminal')).tap();
      const rows = textRows(print.text);
      await tab.until((v) => JSON.stringify(v.all) === JSON.stringify(rows), 'the run on the terminal');
    });
  });

  test('mulwalk by touch: the minus key, a refusal asked again, Continue; Copy as Markdown and LaTeX; A+ to 200 %', async () => {
    const answers = ['2', '99999', '1234', '-5678', '97'];
    await withTab('?program=mulwalk', { device: PHONE_360, reading: null }, async (tab) => {
      const { page } = tab;
      await tab.allowClipboard(shared.server.url.replace(/\/$/, ''));
      for (const [i, answer] of answers.entries()) {
        await untilReading(tab, (v) => v.asking !== null, 'a question');
        await (await page.$('#answer')).tap();
        if (answer.startsWith('-')) {
          // The number pad's missing minus sign, from its key.
          await (await page.$('#ask .insert[data-text="-"]')).tap();
          await page.keyboard.sendCharacter(answer.slice(1));
        } else {
          await page.keyboard.sendCharacter(answer);
        }
        await (await page.$('#submit')).tap();
        // A refused answer is asked for again, and only the answer taken goes into the document.
        await tab.page.waitForFunction((n) => window.numtheory.answers().length === n, {}, i + 1);
        if (answer !== '99999') await untilReading(tab, (v) => v.text.includes(answer), `the answer ${answer} in the document`);
      }
      assert.ok(await continueToEnd(tab) >= 2, 'Continue at each pause');
      await tab.ended();
      assert.deepEqual(await page.evaluate(() => window.numtheory.answers()), answers);
      const typed = answers.filter((a) => a !== '99999');  // as print mode takes them: no refusal
      assert.equal(await page.evaluate(() => window.numtheory.sessionText()), printMode('mulwalk', typed).text);
      await assertDocuments(tab, 'mulwalk', typed);
      for (const [button, format, what] of [['#copy-markdown', 'markdown', 'Markdown'], ['#copy-latex', 'latex', 'LaTeX']]) {
        await (await page.$(button)).tap();
        await page.waitForFunction((w) => document.getElementById('status').textContent.includes(`The ${w} is on`), {}, what);
        assert.equal(await tab.clipboard(), printMode('mulwalk', typed, format).text);
      }

      const size = () => page.evaluate(() => parseFloat(getComputedStyle(document.getElementById('reading')).fontSize));
      const base = await size();
      await (await page.$('#menu')).tap();
      for (let i = 0; i < 10; i++) await (await page.$('#larger')).tap();
      assert.equal(await size(), 2 * base, 'A+ stops at 200 %');
      assert.ok(await page.evaluate(() => document.getElementById('larger').disabled));
      const r = await reading(tab);
      assert.ok(r.scrollWidth <= r.clientWidth, `no sideways scrolling at 200 %: ${r.scrollWidth}`);
    });
  });

  test('the terminal is fetched when its view is first shown, and the program alone before its first question', () =>
    withTab('?program=rootmod', { device: PHONE_360, reading: null }, async (tab) => {
      const { page } = tab;
      await untilReading(tab, (v) => v.asking === 'Enter a =', 'the first question');
      // What the page fetched, with when it began (the page's clock).
      const fetched = () => page.evaluate(() => performance.getEntriesByType('resource')
        .map((e) => ({ file: new URL(e.name).pathname.slice(1), at: e.startTime })));
      const first = await page.evaluate(() => window.numtheory.state.firstQuestionAt);
      assert.ok(first !== null, 'the first question noted');
      // The rest follows the first question: the other program among it.
      await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => e.name.endsWith('/mulwalk.wasm')));
      // (The program's own files its worker fetches, out of the page's list.)
      const before = (await fetched()).filter((e) => e.at < first).map((e) => e.file);
      const own = ['style.css', 'page.js', 'worker.js', 'rootmod.js', 'rootmod.wasm', 'icon-192.png', 'manifest.json'];
      assert.deepEqual(before.filter((f) => !own.includes(f)), [], 'nothing of mulwalk or the terminal before it');
      assert.equal(await page.evaluate(() => window.numtheory.term), null, 'no terminal');
      assert.deepEqual((await fetched()).filter((e) => e.file.startsWith('xterm')), [], 'xterm.js not fetched at all');
      // Answered in the reading view, then on to the terminal: made now, it
      // shows the run from its start, and takes the next answer.
      await (await page.$('#answer')).tap();
      await page.keyboard.type('2');
      await (await page.$('#submit')).tap();
      await untilReading(tab, (v) => v.asking === 'Enter p =', 'the second question');
      await (await page.$('#to-terminal')).tap();
      await tab.waitingAt('Enter p = ');
      assert.deepEqual((await tab.view()).all, ['Enter a = 2', 'Enter p ='], 'the run on the terminal, from its start');
      assert.ok((await fetched()).some((e) => e.file === 'xterm.js'));
      await tab.typeLine('17');
      const v = await tab.ended();
      assert.deepEqual(v.all, textRows(printMode('rootmod', ['2', '17']).text));
      assert.equal(await page.evaluate(() => window.numtheory.sessionText()), printMode('rootmod', ['2', '17']).text);
    }));

  test('the default follows the width as it changes, until the reader chooses', () =>
    withTab('?program=rootmod', { device: { ...PHONE_360, width: 640, height: 360 }, reading: null }, async (tab) => {
      const { page } = tab;
      const turn = async (width, height) => {
        await page.setViewport({ ...PHONE_360, width, height });
        await new Promise((resolve) => setTimeout(resolve, 100));  // the page's next frame
      };
      await tab.waitingAt('Enter a = ');
      assert.equal((await reading(tab)).on, false, 'across, the terminal at 7.6 px or more');
      for (const [width, height, on] of [[360, 640, true], [640, 360, false], [360, 640, true]]) {
        await turn(width, height);
        await untilReading(tab, (r) => r.on === on, `the reading view ${on ? 'on' : 'off'} at ${width}x${height}`);
      }
      // Chosen: kept whatever the width.
      await page.click('#menu');
      await page.click('#reading-view');
      assert.equal((await reading(tab)).on, false);
      await turn(360, 640);
      await turn(361, 640);
      assert.equal((await reading(tab)).on, false, 'the reader\'s choice kept');
    }));

  test('a wide table scrolls in its own box, which shows it, and keeps its first column in view', () =>
    withTab('?program=rootmod&answers=2,576460752340123649', { device: PHONE_360, reading: null }, async (tab) => {
      await tab.page.waitForFunction(() => window.numtheory.state.exitCode !== null);
      const box = () => tab.page.$eval('#document .wide', (w) => {
        const cell = w.querySelector('tbody td');
        return { scrolls: w.scrollWidth > w.clientWidth + 1, left: w.getBoundingClientRect().left,
          cell: cell.getBoundingClientRect().left, shadow: getComputedStyle(w).backgroundImage };
      });
      await tab.page.$eval('#document .wide', (w) => w.scrollIntoView());
      await tab.screenshot('reading-phone-360x640-wide-table');
      const at = await box();
      assert.ok(at.scrolls, 'the table is wider than the phone');
      assert.match(at.shadow, /radial-gradient.*radial-gradient/, 'the shadows at its edges');
      await tab.page.$eval('#document .wide', (w) => { w.scrollLeft = w.scrollWidth; });
      const scrolled = await box();
      assert.ok(Math.abs(scrolled.cell - scrolled.left) < 1, `the first column in view: ${JSON.stringify(scrolled)}`);
      assert.equal((await reading(tab)).scrollWidth <= (await reading(tab)).clientWidth, true, 'the page itself does not scroll');
      await tab.screenshot('reading-phone-360x640-wide-table-scrolled');
    }));

  test('copying a selection of the document gives its text with the exponents kept', () =>
    withTab('?program=rootmod&answers=2,17', { device: DESKTOP, reading: 'on' }, async (tab) => {
      await tab.ended();
      const copied = (selector) => tab.page.evaluate((what) => {
        const range = document.createRange();
        range.selectNodeContents(what ? document.querySelector(what) : document.getElementById('document'));
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        const data = new DataTransfer();
        document.getElementById('document').dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
        return data.getData('text/plain');
      }, selector);
      const text = await copied(null);
      const lines = text.split('\n');
      for (const line of ['Enter a = 2', 'Enter p = 17', '16 = 2^4⋅1', 'Put r ≡ 2^1 (mod 17)', '6^2 ≡ 2 (mod 17)']) {
        assert.ok(lines.some((l) => l.replace(/\s+/g, ' ').includes(line)), `"${line}" in:\n${text}`);
      }
      assert.ok(lines.every((l) => l.trim().length !== 1), 'no symbol alone on a line:\n' + text);
      // A row of the table of passes: its cells apart.
      assert.match(text, /^2\t4\t3\t2\t5\t8$/m);
      // A part of the document: a paragraph alone.
      assert.equal((await copied('#document section p:not(.question):not(.problem)')).trim(), '16 = 2^4⋅1');
      assert.equal((await copied('#document p.problem')).trim(), 'Find x with x^2 ≡ 2 (mod 17).');
      assert.equal((await copied('#document section p.question')).trim(), 'Enter a = 2');
    }));

  test('Stop ends the longest search as Ctrl-C does', () =>
    withTab('?program=rootmod&answers=2', { device: PHONE_360, reading: null }, async (tab) => {
      const { page } = tab;
      await untilReading(tab, (v) => v.asking === 'Enter p =', 'the second question');
      assert.equal(await page.$eval('#stop', (b) => b.hidden), false, 'Stop while it runs');
      await page.type('#answer', '991874518536877849');
      await (await page.$('#submit')).tap();
      await page.waitForFunction(() => window.numtheory.answers().length === 2);
      await (await page.$('#stop')).tap();
      const v = await tab.ended();
      assert.equal(v.state.exitCode, 255);
      assert.match(v.status, /exit code 255 \(stopped with Ctrl-C\)/);
      const text = await page.evaluate(() => window.numtheory.sessionText());
      assert.match(text, /\^C\n$/, 'the text ends with ^C');
      assert.equal(text.split('\n')[1], 'Enter p = 991874518536877849');
      assert.equal(await page.$eval('#stop', (b) => b.hidden), true, 'no Stop after the end');
      // Its HTML alone: print mode cannot show a break.
      assert.deepEqual(await page.evaluate(() => ['copy-markdown', 'copy-latex', 'save-html']
        .map((id) => document.getElementById(id).disabled)), [true, true, false]);
    }));

  test('printed, the page is the document alone', () => withTab('?program=rootmod&answers=2,17', { device: DESKTOP }, async (tab) => {
    await tab.ended();
    await tab.page.emulateMediaType('print');
    const shown = await tab.page.evaluate(() => ['terminal', 'document', 'bar', 'help', 'reading-top']
      .map((id) => document.getElementById(id).getBoundingClientRect().height > 0));
    assert.deepEqual(shown, [false, true, false, false, false]);
    const pdf = await tab.page.pdf({ format: 'A4' });
    assert.ok(pdf.length > 1000);
  }));
});
