// Print mode's HTML documents (rootmod --format=html ...), and HTML sheets
// (rootmod --sheet=10 --format=html ...), in Chromium: on a
// 360x640 phone the text is 16 px or more and nothing but a wide table's own
// box scrolls sideways, and what touches a formula (a comma, a full stop, a
// bracket) stays on its line; axe-core finds no violation in either theme;
// printed on A4 and Letter nothing runs past the paper's edge, a long table
// starts where it stands and breaks between its rows, and the steps are at
// the body's size; answers and titles of every special character read back
// from the DOM as typed. The documents come from the x86-64 programs in NATIVE.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { DEVICES, Tab, TIMEOUT, launch, native, startServer } from './support.mjs';

const PHONE_360 = DEVICES[0];
// Answers that each need an escape where they stand (tests/cli/test_documents.py
// reads the same back through pandoc and pdftotext).
const READ_BACK = [
  'a$b&c#d%e_f{g}h~i^j\\k<l>m|"n`o\'p--q',
  '*r* _s_ [t](u) ![v](w) <b>x</b> &amp; &#65;',
  '</title><script>x</script>',
  'é ü ñ â Ç å ß',
];
const LONG_TABLE = ['rootmod', ['100120036', '180143985094819841']];
const CASES = [
  ['rootmod', ['2', '17']],
  ['rootmod', ['2', '91']],
  ['rootmod', ['2', '576460752340123649']],
  ['rootmod', ['123456789012345678', '999999999999999989']],
  ['rootmod', ['a$b&c#d%e_f{g}h~i^j\\k<l>m|"n`o\'p--q', '17']],
  ['mulwalk', ['2', '1234', '-5678', '997']],
  ['mulwalk', ['9', '123456789012345678', '987654321098765432', '333333333333333331']],
  LONG_TABLE,
  ...READ_BACK.map((answer) => ['rootmod', [answer, '17']]),
];

// Sheets, whose HTML must pass the same: the longest values, a title and a
// page address of their own.
const SHEETS = [
  ['rootmod', ['--sheet=10', '--digits=18', '--seed=18446744073709551615']],
  ['rootmod', ['--sheet=10', '--digits=1-18', '--seed=8', '--title=Week 5: "roots" & <powers>']],
  ['mulwalk', ['--sheet=4', '--digits=9', '--seed=5', '--page-url=https://course.example.edu/numtheory/index.html']],
];

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'documents-'));
const made = (program, args, name, file) => {
  const run = spawnSync(path.join(native, program), args,
    { encoding: 'utf8', timeout: TIMEOUT, env: { ...process.env, LC_ALL: 'C.UTF-8' }, maxBuffer: 64 * 1024 * 1024 });
  if (run.error) throw run.error;
  fs.writeFileSync(path.join(folder, name), run.stdout);
  return { name, ...file };
};
const files = [
  ...CASES.map(([program, answers], i) => made(program, ['--format=html', '--', ...answers], `${program}-${i}.html`,
    { title: `${program} ${answers.join(' ')}`, program, answers })),
  ...SHEETS.map(([program, args], i) => made(program, [...args, '--format=html'], `${program}-sheet-${i}.html`,
    { title: `${program} ${args.join(' ')}`, program, answers: [] })),
];

let server, browser;
before(async () => {
  server = await startServer(folder);
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  fs.rmSync(folder, { recursive: true, force: true });
});

describe('print mode HTML documents', () => {
  test('on a 360x640 phone: 16 px text, no sideways scrolling, no axe violation in either theme', async () => {
    for (const file of files) {
      for (const theme of ['light', 'dark']) {
        const tab = await Tab.open(browser, server.url, file.name, { device: PHONE_360, theme });
        try {
          const view = await tab.page.evaluate(() => {
            const e = document.documentElement;
            // The widest thing outside a box of its own.
            const outside = [...document.querySelectorAll('main *')]
              .filter((n) => !n.closest('.wide'))
              .map((n) => n.getBoundingClientRect().right)
              .reduce((a, b) => Math.max(a, b), 0);
            return {
              scrollWidth: e.scrollWidth, clientWidth: e.clientWidth, outside,
              font: parseFloat(getComputedStyle(document.body).fontSize),
              smallest: Math.min(...[...document.querySelectorAll('main p, main td, main th, main kbd')]
                .map((n) => parseFloat(getComputedStyle(n).fontSize))),
              scripts: document.scripts.length, maths: document.querySelectorAll('math').length,
            };
          });
          const what = `${file.title} (${theme})`;
          assert.ok(view.scrollWidth <= view.clientWidth, `${what}: the page scrolls sideways: ${JSON.stringify(view)}`);
          assert.ok(view.outside <= view.clientWidth + 0.5, `${what}: text past the screen's edge: ${JSON.stringify(view)}`);
          assert.ok(view.font >= 16 && view.smallest >= 16, `${what}: text under 16 px: ${JSON.stringify(view)}`);
          assert.equal(view.scripts, 0, `${what}: no script`);
          assert.ok(view.maths > 0, `${what}: MathML`);
          assert.deepEqual(await tab.axeViolations(), [], `${what}: axe-core`);
        } finally {
          await tab.close();
        }
      }
    }
  });

  test('at 360 px what touches a formula stays on its line with it', async () => {
    for (const file of files) {
      const tab = await Tab.open(browser, server.url, file.name, { device: PHONE_360 });
      try {
        // Each text right after a formula: its first character's line against the formula's end.
        const apart = await tab.page.evaluate(() => [...document.querySelectorAll('main math')].flatMap((math) => {
          const next = math.nextSibling;
          if (!next || next.nodeType !== Node.TEXT_NODE || !/^[.,:;)]/.test(next.data)) return [];
          const range = document.createRange();
          range.setStart(next, 0);
          range.setEnd(next, 1);
          const mark = range.getBoundingClientRect(), end = math.getBoundingClientRect();
          return Math.abs(mark.bottom - end.bottom) > end.height ? [next.data.slice(0, 10)] : [];
        }));
        assert.deepEqual(apart, [], `${file.title}: punctuation on a line of its own`);
      } finally {
        await tab.close();
      }
    }
  });

  test('answers and titles read back from the DOM as typed', async () => {
    for (const file of files.filter((f) => READ_BACK.includes(f.answers[0]))) {
      const tab = await Tab.open(browser, server.url, file.name);
      try {
        const shown = await tab.page.evaluate(() => ({
          title: document.title, heading: document.querySelector('h1').textContent,
          answers: [...document.querySelectorAll('kbd')].map((k) => k.textContent),
          scripts: document.scripts.length,
        }));
        const title = `rootmod ${file.answers[0]}`;
        assert.deepEqual(shown, { title, heading: title, answers: [file.answers[0]], scripts: 0 }, file.title);
      } finally {
        await tab.close();
      }
    }
  });

  test('printed, a long table starts where it stands and breaks between rows; steps at the body\'s size', async () => {
    const file = files.find((f) => f.program === LONG_TABLE[0] && f.answers === LONG_TABLE[1]);
    const tab = await Tab.open(browser, server.url, file.name);
    try {
      await tab.page.emulateMediaType('print');
      const pdf = path.join(folder, 'long.pdf');
      fs.writeFileSync(pdf, await tab.page.pdf({ format: 'A4', printBackground: false }));
      const text = (from, to) => spawnSync('pdftotext', ['-f', `${from}`, '-l', `${to}`, pdf, '-'],
        { encoding: 'utf8', timeout: TIMEOUT }).stdout;
      const rows = await tab.page.evaluate(() =>
        [...document.querySelectorAll('.passes tbody tr')].map((tr) => tr.cells[3].textContent));  // r: large numbers
      assert.ok(rows.length >= 55, 'the long table');
      assert.ok(text(1, 1).includes(rows[0]), `the table begins on the first page:\n${text(1, 1)}`);
      assert.ok(!text(1, 1).includes(rows[rows.length - 1]) && text(2, 9).includes(rows[rows.length - 1]),
        'and runs on to the next');
    } finally {
      await tab.close();
    }
    const steps = files.find((f) => f.program === 'mulwalk');
    const other = await Tab.open(browser, server.url, steps.name);
    try {
      await other.page.emulateMediaType('print');
      const sizes = await other.page.evaluate(() => ({
        body: getComputedStyle(document.querySelector('main p')).fontSize,
        steps: [...new Set([...document.querySelectorAll('.steps td')].map((td) => getComputedStyle(td).fontSize))],
      }));
      assert.deepEqual(sizes.steps, [sizes.body], 'the steps at the size of the text');
    } finally {
      await other.close();
    }
  });

  test('printed on A4 and Letter, nothing runs past the edge of the paper', async () => {
    // The paper's width less the page margins (18 mm each side), in CSS px.
    const papers = [['A4', 210], ['Letter', 215.9]];
    for (const file of files) {
      const tab = await Tab.open(browser, server.url, file.name);
      try {
        await tab.page.emulateMediaType('print');
        for (const [paper, mm] of papers) {
          const width = Math.floor((mm - 36) / 25.4 * 96);
          await tab.page.setViewport({ width, height: 1000 });
          const view = await tab.page.evaluate(() => ({
            scrollWidth: document.documentElement.scrollWidth, clientWidth: document.documentElement.clientWidth }));
          assert.ok(view.scrollWidth <= view.clientWidth, `${file.title} on ${paper}: ${JSON.stringify(view)}`);
          const pdf = await tab.page.pdf({ format: paper, printBackground: false });
          assert.ok(pdf.length > 1000, `${file.title}: a PDF on ${paper}`);
        }
      } finally {
        await tab.close();
      }
    }
  });
});
