// The Practice panel: its sheets are byte for byte what the x86-64 programs
// write for the same command line, in every format, their links leading to
// the page; "New exercise" states the exercises of the sheet its seed makes,
// with the key's item closed until asked for, and "Step through" runs one's
// worked example, in the terminal to its end and in the reading view with
// the focus on Continue, in view; "Sheet" shows the sheet in parts, the key
// and the solutions closed until asked for, each part printing alone;
// axe-core finds nothing, inside the sheet's frame too, in either theme;
// nothing is wider than a 360 px phone with the longest seed, 18 digits and
// mulwalk at d = 9; and screenshots of the panel on a 390x844 phone.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { DEVICES, PAUSE_TEXT, PHONE, Tab, onTab, shareBrowser, printMode, textRows } from './support.mjs';

const shared = shareBrowser();
const SMALL_PHONE = DEVICES[0];  // 360x640

async function withTab(query, options, body) {
  return onTab(await Tab.open(shared.browser, shared.server.url, query, options), body);
}

// The command line the page runs for a sheet (its links to the page's address).
function sheetArgs(tab, count, digits, seed, format) {
  return tab.page.evaluate((...a) => window.numtheory.practice.sheetArgs(...a), count, digits, seed, format);
}

// The sheet the page makes for the same command line.
function pageSheet(tab, program, count, digits, seed, format) {
  return tab.page.evaluate((...a) => window.numtheory.practice.sheet(...a), program, count, digits, seed, format);
}

async function openPanel(tab) {
  await tab.page.waitForFunction(() => window.numtheory && window.numtheory.practice);
  await tab.page.click('#practice-toggle');
  await tab.page.waitForSelector('#practice:not([hidden])');
}

async function chooseSheet(tab, program, digits, seed, count) {
  const page = tab.page;
  await page.select('#practice-program', program);
  await page.select('#practice-digits', String(digits));
  await page.$eval('#practice-seed', (e) => { e.value = ''; });
  await page.type('#practice-seed', String(seed));
  await page.$eval('#practice-count', (e) => { e.value = ''; });
  await page.type('#practice-count', String(count));
}

async function makeSheet(tab) {
  await tab.page.click('#practice-sheet');
  await tab.page.waitForSelector('#practice-sheet-box:not([hidden])');
  const frame = await (await tab.page.$('#practice-frame')).contentFrame();
  await frame.waitForFunction(() => document.querySelector('details.part'));
  return frame;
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
      // The longest there is, some 9 MB: the module's memory grows for it.
      ['mulwalk', 100, 9, '1', ['html']],
    ];
    for (const [program, count, digits, seed, formats] of cases) {
      for (const format of formats) {
        const args = await sheetArgs(tab, count, digits, seed, format);
        assert.ok(args.includes('--page-url=' + shared.server.url.replace(/\/?$/, '/')), args.join(' '));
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

  test('"New exercise" states the sheet\'s exercises in turn with their key; "Step through" runs one', () => withTab('', {}, async (tab) => {
    const page = tab.page;
    await openPanel(tab);
    await page.select('#practice-program', 'rootmod');
    await page.select('#practice-digits', '6');
    await page.type('#practice-seed', '5');
    const native = printMode('rootmod', await sheetArgs(tab, 8, 6, 5, 'html')).text;
    const expected = await page.evaluate((t) => window.numtheory.practice.exercisesOf(t), native);
    assert.equal(expected.length, 8);
    for (const e of expected) {
      assert.match(e.problem, /^Find <math>/);
      assert.match(e.command, /^rootmod \d+ \d+$/);
      assert.deepEqual(e.answers, e.command.split(' ').slice(1));
    }
    assert.ok(expected.filter((e) => e.key.includes('is composite')).length >= 1, 'a composite among them');

    const shown = [];
    for (let i = 0; i < 3; i++) {
      await page.click('#practice-new');
      await page.waitForFunction((n) => document.getElementById('practice-source').textContent.startsWith(`Exercise ${n} `), {}, i + 1);
      shown.push(await page.evaluate(() => ({
        problem: document.getElementById('practice-problem').innerHTML,
        source: document.getElementById('practice-source').textContent,
        key: document.getElementById('practice-key-text').innerHTML,
        keyOpen: document.getElementById('practice-key').open,
      })));
    }
    const asParsed = (html) => page.evaluate((h) => Object.assign(document.createElement('p'), { innerHTML: h }).innerHTML, html);
    for (let i = 0; i < 3; i++) {
      assert.equal(shown[i].problem, await asParsed(expected[i].problem));
      assert.equal(shown[i].source, `Exercise ${i + 1} of 8 of rootmod --sheet=8 --digits=6 --seed=5`);
      assert.equal(shown[i].key, await asParsed(expected[i].key), 'the key with the answer');
      assert.equal(shown[i].keyOpen, false, 'the answer key stays closed until asked for');
    }

    // The third exercise's worked example, stepped through to its end in the
    // terminal: the terminal's text is print mode's for its answers.
    await page.click('#practice-step');
    const answers = expected[2].answers;
    await tab.until((v) => v.state.program === 'rootmod' && v.state.exitCode !== null, 'the run to end');
    const v = await stepToEnd(tab);
    const printed = printMode('rootmod', answers);
    assert.equal(v.state.exitCode, printed.code);
    assert.deepEqual(v.all, textRows(printed.text));
    assert.deepEqual(await page.evaluate(() => window.numtheory.answers()), answers);
    assert.equal(await page.evaluate(() => location.search), '?program=rootmod&answers=' + answers.join(','));
    assert.match(await page.$eval('#practice-status', (e) => e.textContent), / is shown in the terminal\.$/);
  }));

  test('"Step through" in the reading view: the run in view, the focus on Continue, in its words', () => withTab('', { reading: 'on' }, async (tab) => {
    const page = tab.page;
    await openPanel(tab);
    await page.select('#practice-program', 'mulwalk');
    await page.select('#practice-digits', '2');
    await page.type('#practice-seed', '3');
    await page.click('#practice-new');
    await page.waitForSelector('#practice-exercise:not([hidden])');
    await page.$eval('#practice-step', (b) => b.scrollIntoView());
    await page.click('#practice-step');
    await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'go-on');
    const seen = await page.evaluate(() => {
      const r = document.getElementById('go-on').getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: innerHeight, status: document.getElementById('practice-status').textContent };
    });
    assert.ok(seen.top >= 0 && seen.bottom <= seen.height, 'Continue in view: ' + JSON.stringify(seen));
    assert.match(seen.status, / runs above: Continue goes on at each pause\.$/);
    assert.doesNotMatch(seen.status, /terminal|Enter/);
  }));

  test('"Sheet": in parts, the key and each solution on demand, each part printed alone, saved whole', () => withTab('', {}, async (tab) => {
    const page = tab.page;
    await tab.allowClipboard(shared.server.url.replace(/\/$/, ''));
    await openPanel(tab);
    await chooseSheet(tab, 'mulwalk', 4, 31, 4);
    const frame = await makeSheet(tab);
    const native = printMode('mulwalk', await sheetArgs(tab, 4, 4, 31, 'html')).text;
    const shown = () => frame.evaluate(() => ({
      problems: [...document.querySelectorAll('[data-part="problems"] ol.items > li')].length,
      links: [...document.querySelectorAll('[data-part="key"] ol.items > li a')].map((a) => a.getAttribute('href')),
      open: [...document.querySelectorAll('details.part')].map((d) => [d.dataset.part, d.open]),
      headings: [...document.querySelectorAll('h3')].map((h) => h.textContent),
      solutions: [...document.querySelectorAll('details.worked')].map((d) => d.querySelectorAll('section').length),
      keyShown: document.querySelector('[data-part="key"] ol.items').checkVisibility(),
    }));
    const sheet = await shown();
    assert.equal(sheet.problems, 4);
    assert.deepEqual(sheet.open, [['key', false], ['solutions', false]], 'the key and the solutions closed until asked for');
    assert.equal(sheet.keyShown, false, 'the key not shown');
    const address = shared.server.url.replace(/\/?$/, '/');
    for (const link of sheet.links) assert.ok(link.startsWith(address + '?program=mulwalk&answers=4,'), link);
    assert.deepEqual(sheet.headings, sheet.links.map((link, i) =>
      `${i + 1}. mulwalk ${link.split('answers=')[1].split(',').join(' ')}`));
    assert.deepEqual(sheet.solutions, [0, 0, 0, 0], 'the solutions left out until opened');
    // The key opened; the third solution opened: exactly its part of the whole sheet.
    await frame.click('details[data-part="key"] > summary');
    await frame.click('details[data-part="solutions"] > summary');
    assert.equal((await shown()).keyShown, true, 'the key shown once asked for');
    await frame.click('details.worked[data-solution="2"] summary');
    await frame.waitForFunction(() => document.querySelector('details.worked[data-solution="2"] section'));
    const own = native.split('<section class="solution">')[3];
    const body = own.slice(own.indexOf('</p>\n') + 5, own.lastIndexOf('</section>'));
    const [third, expected] = await frame.$eval('details.worked[data-solution="2"]', (d, part) => {
      const shownPart = document.createElement('div');
      for (const c of d.childNodes) if (c.nodeName !== 'SUMMARY') shownPart.appendChild(c.cloneNode(true));
      const parsed = document.createElement('div');
      parsed.innerHTML = part;
      return [shownPart.innerHTML.trim(), parsed.innerHTML.trim()];
    }, body);
    assert.ok(expected.includes('<math>') && expected.includes('Conclusion'), 'a worked solution');
    assert.equal(third, expected, 'the third solution');
    assert.deepEqual((await shown()).solutions.map((n) => n > 0), [false, false, true, false]);

    // Each part printed alone, or all of them: what the print's style
    // leaves in (the page's own print leaves the panel out, so nothing in the
    // frame is laid out then, but the frame's print has its own style).
    const printed = async (which) => {
      await page.evaluate((w) => window.numtheory.practice.preparePrint(w), which);
      await page.emulateMediaType('print');
      const visible = await frame.evaluate(() => [...document.querySelectorAll('.part')]
        .filter((p) => getComputedStyle(p).display !== 'none' && (p.tagName !== 'DETAILS' || p.open))
        .map((p) => p.dataset.part));
      const filled = await frame.evaluate(() => document.querySelectorAll('details.worked[data-filled]').length);
      await page.emulateMediaType(null);
      return { visible, filled };
    };
    assert.deepEqual(await printed('problems'), { visible: ['problems'], filled: 1 });
    assert.deepEqual(await printed('key'), { visible: ['key'], filled: 1 });
    assert.deepEqual(await printed('solutions'), { visible: ['solutions'], filled: 4 });
    assert.deepEqual((await printed('all')).visible, ['problems', 'key', 'solutions']);

    // A link of the sheet starts its worked example on the page's terminal.
    await frame.click('[data-part="key"] ol.items > li:nth-child(2) a');
    const second = sheet.links[1].split('answers=')[1].split(',');
    const run = await tab.until((v) => v.state.program === 'mulwalk' && v.state.runs === 1, 'the link\'s run');
    assert.equal(run.state.failure, null);
    assert.equal(await page.evaluate(() => location.search), '?program=mulwalk&answers=' + second.join(','));
    const v = await stepToEnd(tab);
    assert.deepEqual(v.all, textRows(printMode('mulwalk', second).text));
    assert.deepEqual((await shown()).headings, sheet.headings, 'the sheet stays');

    const saved = await tab.savedText('#practice-save');
    assert.equal(saved.name, 'mulwalk-sheet-4-4-31.html');
    assert.equal(saved.text, native);

    await page.click('#practice-latex');
    await page.waitForFunction(() => document.getElementById('practice-sheet-status').textContent.includes('clipboard'));
    assert.equal(await tab.clipboard(), printMode('mulwalk', await sheetArgs(tab, 4, 4, 31, 'latex')).text);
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
    await chooseSheet(tab, 'mulwalk', 9, 7, 100);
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

  test('axe-core finds no violation, in the sheet\'s frame too, in both themes', async () => {
    for (const theme of ['dark', 'light']) {
      await withTab('', { theme }, async (tab) => {
        const page = tab.page;
        await openPanel(tab);
        assert.deepEqual(await tab.axeViolations(), [], `${theme}: the panel open`);
        await page.click('#practice-new');
        await page.waitForSelector('#practice-exercise:not([hidden])');
        await page.click('#practice-key summary');
        await chooseSheet(tab, 'rootmod', 6, 2024, 10);
        const frame = await makeSheet(tab);
        assert.deepEqual(await tab.axeViolations(), [], `${theme}: an exercise, its key and a sheet`);
        await frame.click('details[data-part="key"] > summary');
        await frame.click('details[data-part="solutions"] > summary');
        await frame.click('details.worked[data-solution="0"] summary');
        await frame.click('details.worked[data-solution="9"] summary');
        await frame.waitForFunction(() => document.querySelector('details.worked[data-solution="9"] section'));
        const colours = await frame.evaluate(() => {
          const style = getComputedStyle(document.documentElement);
          return [style.colorScheme, style.backgroundColor, style.color];
        });
        assert.equal(colours[0], theme, `${theme}: the sheet in the page's theme`);
        assert.notEqual(colours[1], colours[2], `${theme}: its text and its background differ`);
        assert.deepEqual(await tab.axeViolations(frame), [], `${theme}: inside the sheet, its key and solutions open`);
      });
    }
  });

  test('nothing wider than a 360 px phone: the longest seed, 18 digits, mulwalk at d = 9', async () => {
    for (const [program, digits, seed] of [['rootmod', 18, '18446744073709551615'], ['mulwalk', 9, '18446744073709551615']]) {
      await withTab('', { device: SMALL_PHONE }, async (tab) => {
        const page = tab.page;
        await openPanel(tab);
        await chooseSheet(tab, program, digits, seed, 6);
        await page.click('#practice-new');
        await page.waitForSelector('#practice-exercise:not([hidden])');
        await page.click('#practice-key summary');
        const frame = await makeSheet(tab);
        await frame.click('details[data-part="key"] > summary');
        await frame.click('details[data-part="solutions"] > summary');
        for (let i = 0; i < 6; i++) await frame.click(`details.worked[data-solution="${i}"] summary`);
        const widths = await page.evaluate(() => ({
          page: document.documentElement.scrollWidth,
          screen: document.documentElement.clientWidth,
          panel: document.getElementById('practice').getBoundingClientRect().right,
        }));
        assert.ok(widths.page <= widths.screen && widths.panel <= widths.screen, `${program}: ` + JSON.stringify(widths));
        // Within the frame only a wide table of passes or of steps scrolls, in its own box.
        const sheetWidths = await frame.evaluate(() => ({
          page: document.documentElement.scrollWidth, screen: document.documentElement.clientWidth,
          wide: [...document.querySelectorAll('body *')].filter((e) => !e.closest('.wide') &&
            e.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5).map((e) => e.outerHTML.slice(0, 80)),
        }));
        assert.ok(sheetWidths.page <= sheetWidths.screen && sheetWidths.wide.length === 0,
          `${program}: the sheet fits its frame: ` + JSON.stringify(sheetWidths));
      });
    }
    await withTab('', { device: PHONE }, async (tab) => {
      const page = tab.page;
      await openPanel(tab);
      await page.select('#practice-digits', '6');
      await page.type('#practice-seed', '5');
      await page.click('#practice-new');
      await page.waitForSelector('#practice-exercise:not([hidden])');
      await page.$eval('#practice', (e) => e.scrollIntoView());
      await tab.screenshot('practice-phone-390x844');
      await makeSheet(tab);
      await page.$eval('#practice-sheet-box', (e) => e.scrollIntoView());
      await tab.screenshot('practice-phone-390x844-sheet');
    });
  });
});
