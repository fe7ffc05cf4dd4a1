// Print mode's HTML documents (rootmod --format=html ...) in Chromium: on a
// 360x640 phone the text is 16 px or more and nothing but a wide table's own
// box scrolls sideways; axe-core finds no violation in either theme; printed
// on A4 and Letter nothing runs past the paper's edge. The documents come from
// the x86-64 programs in NATIVE.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { DEVICES, Tab, TIMEOUT, launch, native, startServer } from './support.mjs';

const PHONE_360 = DEVICES[0];
const CASES = [
  ['rootmod', ['2', '17']],
  ['rootmod', ['2', '91']],
  ['rootmod', ['2', '576460752340123649']],
  ['rootmod', ['123456789012345678', '999999999999999989']],
  ['rootmod', ['a$b&c#d%e_f{g}h~i^j\\k<l>m|"n`o\'p--q', '17']],
  ['mulwalk', ['2', '1234', '-5678', '997']],
  ['mulwalk', ['9', '123456789012345678', '987654321098765432', '333333333333333331']],
];

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'documents-'));
const files = CASES.map(([program, answers], i) => {
  const run = spawnSync(path.join(native, program), ['--format=html', '--', ...answers],
    { encoding: 'utf8', timeout: TIMEOUT, env: { ...process.env, LC_ALL: 'C.UTF-8' } });
  if (run.error) throw run.error;
  const name = `${program}-${i}.html`;
  fs.writeFileSync(path.join(folder, name), run.stdout);
  return { name, title: `${program} ${answers.join(' ')}` };
});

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
