// The Practice panel: its sheets are byte for byte what the x86-64 programs
// write for the same command line, in every format; "New exercise" states
// the exercises of the sheet its seed makes, and "Step through" runs the
// first one's worked example to its end; "Sheet" shows the sheet with its
// answer key; axe-core finds nothing with the panel open in either theme;
// and a screenshot of the panel on a 390x844 phone.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { PAUSE_TEXT, PHONE, Tab, onTab, shareBrowser, printMode, textRows } from './support.mjs';

const shared = shareBrowser();

async function withTab(query, options, body) {
  return onTab(await Tab.open(shared.browser, shared.server.url, query, options), body);
}

const sheetArgs = (count, digits, seed, format) =>
  ['--sheet=' + count, '--digits=' + digits, '--seed=' + seed, '--format=' + format];

// The sheet the page makes for the same command line.
function pageSheet(tab, program, count, digits, seed, format) {
  return tab.page.evaluate((...a) => window.numtheory.practice.sheet(...a), program, count, digits, seed, format);
}

async function openPanel(tab) {
  await tab.page.waitForFunction(() => window.numtheory && window.numtheory.practice);
  await tab.page.click('#practice-toggle');
  await tab.page.waitForSelector('#practice:not([hidden])');
}

// Presses Enter at every pause until the program ends.
async function stepToEnd(tab) {
  for (;;) {
    const v = await tab.until((w) => !w.state.running || w.screen[w.row - 1] === PAUSE_TEXT, 'a pause or the end');
    if (!v.state.running) return v;
    await tab.press('Enter');
    await tab.until((w) => JSON.stringify(w.all) !== JSON.stringify(v.all) || !w.state.running, 'the pause to end');
  }
}

describe('practice', () => {
  test('the same seed gives byte-identical sheets on the page and from the native programs', () => withTab('', {}, async (tab) => {
    await tab.page.waitForFunction(() => window.numtheory && window.numtheory.practice);
    const cases = [
      ['rootmod', 8, 6, '20261226', ['text', 'markdown', 'html', 'latex']],
      ['rootmod', 12, 18, '18446744073709551615', ['text']],
      ['rootmod', 5, 1, '0', ['html']],
      ['mulwalk', 8, 4, '20261226', ['text', 'markdown', 'html', 'latex']],
      ['mulwalk', 3, 9, '77', ['latex']],
      // The longest there is, some 8 MB: the module's memory grows for it.
      ['mulwalk', 100, 9, '1', ['html']],
    ];
    for (const [program, count, digits, seed, formats] of cases) {
      for (const format of formats) {
        const args = sheetArgs(count, digits, seed, format);
        const native = printMode(program, args);
        assert.equal(native.code, 0, `${program} ${args.join(' ')} natively`);
        const made = await pageSheet(tab, program, count, digits, seed, format);
        assert.ok(made.length > 1000, `${program} ${args.join(' ')}: a sheet`);
        assert.equal(made, native.text, `${program} ${args.join(' ')}: the same bytes`);
      }
    }
    // A bad value is refused on the page as from the command line.
    const refused = await tab.page.evaluate(() => window.numtheory.practice.sheet('rootmod', 8, 19, '1', 'text')
      .then(() => 'made', (e) => e.message));
    assert.equal(refused, 'rootmod: --digits takes the digits of p, 1 to 18, not 19');
  }));

  test('"New exercise" states the sheet\'s exercises in turn; "Step through" runs one to its end', () => withTab('', {}, async (tab) => {
    const page = tab.page;
    await openPanel(tab);
    await page.select('#practice-program', 'rootmod');
    await page.select('#practice-digits', '6');
    await page.type('#practice-seed', '5');
    const native = printMode('rootmod', sheetArgs(8, 6, 5, 'text')).text;
    const expected = await page.evaluate((t) => window.numtheory.practice.exercisesOf(t), native);
    assert.equal(expected.length, 8);
    // The exercises' words as the sheet has them, one line each.
    for (const e of expected) assert.match(e.problem, /^Find x with x² ≡ \d+ \(mod \d+\)\.$/);
    assert.ok(expected.filter((e) => e.note.startsWith('p is composite')).length >= 1, 'a composite among them');

    const shown = [];
    for (let i = 0; i < 3; i++) {
      await page.click('#practice-new');
      await page.waitForFunction((n) => document.getElementById('practice-source').textContent.startsWith(`Exercise ${n} `), {}, i + 1);
      shown.push(await page.evaluate(() => ({
        problem: document.getElementById('practice-problem').textContent,
        source: document.getElementById('practice-source').textContent,
        key: document.getElementById('practice-key-text').textContent,
        keyOpen: document.getElementById('practice-key').open,
      })));
    }
    for (let i = 0; i < 3; i++) {
      assert.equal(shown[i].problem, expected[i].problem);
      assert.equal(shown[i].source, `Exercise ${i + 1} of 8 of rootmod --sheet=8 --digits=6 --seed=5`);
      assert.equal(shown[i].key, expected[i].note || 'The worked example says all.');
      assert.equal(shown[i].keyOpen, false, 'the answer key stays closed until asked for');
    }

    // The third exercise's worked example, stepped through to its end: the
    // terminal's text is print mode's for its answers.
    await page.click('#practice-step');
    const answers = expected[2].answers;
    await tab.until((v) => v.state.program === 'rootmod' && v.state.running, 'the run to start');
    const v = await stepToEnd(tab);
    const printed = printMode('rootmod', answers);
    assert.equal(v.state.exitCode, printed.code);
    assert.deepEqual(v.all, textRows(printed.text));
    assert.deepEqual(await page.evaluate(() => window.numtheory.answers()), answers);
    assert.equal(await page.evaluate(() => location.search), '?program=rootmod&answers=' + answers.join(','));
  }));

  test('"Sheet": the problems and the key, each solution on demand, saved as HTML whole, copied as LaTeX', () => withTab('', {}, async (tab) => {
    const page = tab.page;
    await tab.allowClipboard(shared.server.url.replace(/\/$/, ''));
    await openPanel(tab);
    await page.select('#practice-program', 'mulwalk');
    await page.select('#practice-digits', '4');
    await page.type('#practice-seed', '31');
    await page.$eval('#practice-count', (e) => { e.value = ''; });
    await page.type('#practice-count', '4');
    await page.click('#practice-sheet');
    await page.waitForSelector('#practice-sheet-box:not([hidden])');
    const native = printMode('mulwalk', sheetArgs(4, 4, 31, 'html')).text;
    // The frame shows it: four problems with their links, then the answers,
    // each with its worked solution closed and not yet in the page.
    const frame = await (await page.$('#practice-frame')).contentFrame();
    await frame.waitForFunction(() => document.querySelectorAll('h3').length > 0);
    const shown = () => frame.evaluate(() => ({
      problems: [...document.querySelectorAll('ol > li')].map((li) => li.querySelector('a').getAttribute('href')),
      answers: [...document.querySelectorAll('h2 ~ h3')].map((h) => h.textContent),
      key: [...document.querySelectorAll('h2')].map((h) => h.textContent),
      solutions: [...document.querySelectorAll('details.solution')].map((d) => d.querySelectorAll('section').length),
      mathematics: document.querySelectorAll('math').length,
    }));
    const sheet = await shown();
    assert.equal(sheet.problems.length, 4);
    for (const link of sheet.problems) assert.match(link, /^\?program=mulwalk&answers=4,-?\d+,-?\d+,\d+$/);
    assert.ok(sheet.key.includes('Answers'), 'the answer key');
    assert.deepEqual(sheet.answers, sheet.problems.map((link, i) =>
      `${i + 1}. mulwalk ${link.split('answers=')[1].split(',').join(' ')}`));
    assert.deepEqual(sheet.solutions, [0, 0, 0, 0], 'the solutions left out until opened');
    assert.equal(sheet.mathematics, 0);
    // The third opened: exactly its part of the whole sheet.
    await frame.click('details.solution[data-solution="2"] summary');
    await frame.waitForFunction(() => document.querySelector('details.solution[data-solution="2"] section'));
    // Both as the frame's parser reads them.
    const own = native.slice(native.indexOf('>Answers</h2>')).split('<h3>')[3];
    const [third, expected] = await frame.$eval('details.solution[data-solution="2"]', (d, part) => {
      const shownPart = document.createElement('div');
      for (const c of d.childNodes) if (c.nodeName !== 'SUMMARY') shownPart.appendChild(c.cloneNode(true));
      const parsed = document.createElement('div');
      parsed.innerHTML = part;
      return [shownPart.innerHTML.trim(), parsed.innerHTML.trim()];
    }, own.slice(own.search(/<p class="problem">|<section>/), own.lastIndexOf('</section>') + '</section>'.length));
    assert.ok(expected.includes('<math>'), 'a worked solution');
    assert.equal(third, expected, 'the third solution');
    assert.deepEqual((await shown()).solutions.map((n) => n > 0), [false, false, true, false]);

    // A link of the sheet starts its worked example on the page's terminal.
    await frame.click('ol > li:nth-child(2) a');
    const second = sheet.problems[1].split('answers=')[1].split(',');
    const run = await tab.until((v) => v.state.program === 'mulwalk' && v.state.runs === 1, 'the link\'s run');
    assert.equal(run.state.failure, null);
    assert.equal(await page.evaluate(() => location.search), '?program=mulwalk&answers=' + second.join(','));
    const v = await stepToEnd(tab);
    assert.deepEqual(v.all, textRows(printMode('mulwalk', second).text));
    assert.deepEqual((await shown()).answers, sheet.answers, 'the sheet stays');

    const saved = await tab.savedText('#practice-save');
    assert.equal(saved.name, 'mulwalk-sheet-4-4-31.html');
    assert.equal(saved.text, native);

    await page.click('#practice-latex');
    await page.waitForFunction(() => document.getElementById('practice-sheet-status').textContent.includes('clipboard'));
    assert.equal(await tab.clipboard(), printMode('mulwalk', sheetArgs(4, 4, 31, 'latex')).text);
  }));

  test('the size is kept across a change of program where the other program has it', () => withTab('', {}, async (tab) => {
    const page = tab.page;
    await openPanel(tab);
    const choose = async (program, digits) => {
      await page.select('#practice-program', program);
      if (digits) await page.select('#practice-digits', digits);
    };
    const shown = () => page.$eval('#practice-digits', (s) => [s.value, s.options.length]);
    const cases = [
      { from: ['rootmod', '6'], to: 'mulwalk', expected: ['6', 9] },
      { from: ['mulwalk', '9'], to: 'rootmod', expected: ['9', 18] },
      { from: ['rootmod', '12'], to: 'mulwalk', expected: ['2', 9] },  // beyond d = 9: mulwalk's own
      { from: ['mulwalk', '1'], to: 'rootmod', expected: ['1', 18] },
    ];
    for (const c of cases) {
      await choose(...c.from);
      await choose(c.to);
      assert.deepEqual(await shown(), c.expected, `${c.from.join(' ')} then ${c.to}`);
    }
  }));

  test('a long sheet says how it goes, and Cancel ends it at once', () => withTab('', {}, async (tab) => {
    const page = tab.page;
    await openPanel(tab);
    await page.select('#practice-program', 'mulwalk');
    await page.select('#practice-digits', '9');
    await page.type('#practice-seed', '7');
    await page.$eval('#practice-count', (e) => { e.value = '100'; });
    await page.click('#practice-sheet');
    const status = () => page.$eval('#practice-sheet-status', (e) => e.textContent);
    assert.match(await status(), /^Making the sheet of 100 exercises/);
    assert.equal(await page.$eval('#practice-sheet', (b) => b.disabled), true);
    await page.click('#practice-cancel');
    assert.equal(await status(), 'Cancelled: no sheet made.');
    assert.deepEqual(await page.evaluate(() => ({
      sheet: document.getElementById('practice-sheet').disabled,
      cancel: document.getElementById('practice-cancel').hidden,
      box: document.getElementById('practice-sheet-box').hidden,
    })), { sheet: false, cancel: true, box: true });
    // And the next sheet is made.
    await page.$eval('#practice-count', (e) => { e.value = '2'; });
    await page.click('#practice-sheet');
    await page.waitForSelector('#practice-sheet-box:not([hidden])');
    assert.match(await status(), /^The sheet of 2 exercises, seed 7/);
  }));

  test('axe-core finds no violation with the panel open in both themes; the panel on a phone', async () => {
    for (const theme of ['dark', 'light']) {
      await withTab('', { theme }, async (tab) => {
        const page = tab.page;
        await openPanel(tab);
        assert.deepEqual(await tab.axeViolations(), [], `${theme}: the panel open`);
        await page.click('#practice-new');
        await page.waitForSelector('#practice-exercise:not([hidden])');
        await page.click('#practice-key summary');
        await page.click('#practice-sheet');
        await page.waitForSelector('#practice-sheet-box:not([hidden])');
        assert.deepEqual(await tab.axeViolations(), [], `${theme}: an exercise, its key and a sheet`);
      });
    }
    await withTab('', { device: PHONE }, async (tab) => {
      const page = tab.page;
      await openPanel(tab);
      await page.select('#practice-digits', '6');
      await page.type('#practice-seed', '5');
      await page.click('#practice-new');
      await page.waitForSelector('#practice-exercise:not([hidden])');
      // Nothing wider than the phone's screen.
      const widths = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        screen: document.documentElement.clientWidth,
        panel: document.getElementById('practice').getBoundingClientRect().right,
      }));
      assert.ok(widths.page <= widths.screen && widths.panel <= widths.screen, JSON.stringify(widths));
      await page.$eval('#practice', (e) => e.scrollIntoView());
      await tab.screenshot('practice-phone-390x844');
      await page.click('#practice-sheet');
      await page.waitForSelector('#practice-sheet-box:not([hidden])');
      const frame = await (await page.$('#practice-frame')).contentFrame();
      await frame.waitForFunction(() => document.querySelectorAll('h3').length > 0);
      const sheetWidths = await frame.evaluate(() => ({
        page: document.documentElement.scrollWidth, screen: document.documentElement.clientWidth }));
      assert.ok(sheetWidths.page <= sheetWidths.screen, 'the sheet fits its frame: ' + JSON.stringify(sheetWidths));
      await page.$eval('#practice-sheet-box', (e) => e.scrollIntoView());
      await tab.screenshot('practice-phone-390x844-sheet');
    });
  });
});
