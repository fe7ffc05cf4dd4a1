// What Asyncify may leave alone (web/asyncify-remove.txt), held to the check
// build of both programs (PAGE_CHECK, default build-web/page-check/; see
// web/CMakeLists.txt): Asyncify's assertions on, under which a run that
// waits while a function left alone is on the stack traps, and a clock on
// which every look for keys waits, so that a run waits at every write to
// the screen. On the site with those modules in place of its own, each
// program's ways through its dialogue, in both views, typed by a link and
// keys: none may fail, and each ends as print mode (the x86-64 programs in
// NATIVE) does for the same answers.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';

import { TIMEOUT, Tab, launch, native, printMode, root, site, startServer } from './support.mjs';

const checked = path.resolve(root, process.env.PAGE_CHECK || 'build-web/page-check');
const LONG_SEARCH = '991874518536877849';
const MODULES = ['mulwalk.js', 'mulwalk.wasm', 'rootmod.js', 'rootmod.wasm'];

let copy = null;
let server = null;
let browser = null;
before(async () => {
  for (const f of MODULES) assert.ok(fs.existsSync(path.join(checked, f)), `${f} in ${checked} (scripts/web-test.sh builds it)`);
  copy = fs.mkdtempSync(path.join(os.tmpdir(), 'site-check-'));
  fs.cpSync(site, copy, { recursive: true });
  for (const f of MODULES) {
    fs.copyFileSync(path.join(checked, f), path.join(copy, f));
    for (const c of ['.gz', '.br']) fs.rmSync(path.join(copy, f + c), { force: true });
  }
  server = await startServer(copy);
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
  if (copy) fs.rmSync(copy, { recursive: true, force: true });
});

// A run-time error's report locates the statement in the module, which
// is another than the x86-64 program's.
const sameAt = (text) => text.replace(/(Runtime error \d{3} at )[0-9A-F]{4}:[0-9A-F]{4}\./g, '$1XXXX:XXXX.');

// One run from a link with `answers`, stepped through its pauses (Enter at
// the terminal, Continue in the reading view); `stop` ('pause', or ms into
// the run after its last answer) ends it with Ctrl-C or Stop. Gives its
// exit code and its session's text; fails with the run's failure.
async function run(program, answers, { reading = 'off', stop = null } = {}) {
  const query = `?program=${program}&answers=` + answers.map(encodeURIComponent).join(',');
  const tab = await Tab.open(browser, server.url, query, { reading });
  const what = `${program} ${answers.join(' ')} (${reading === 'on' ? 'reading view' : 'terminal'})`;
  const key = (bytes) => tab.page.evaluate((b, onPage) => {
    if (!onPage) return window.numtheory.term.input(b);
    return document.getElementById(b === '\x03' ? 'stop' : 'go-on').click();
  }, bytes, reading === 'on');
  try {
    let pauses = 0;
    let stopped = false;
    const started = Date.now();
    const deadline = started + 120000;
    for (;;) {
      const s = await tab.page.evaluate(() => ({ ...window.numtheory.state, taken: window.numtheory.answers().length }));
      if (s.failure) throw new Error(`${what}: ${s.failure}`);
      if (!s.running && s.exitCode !== null) {
        assert.deepEqual(tab.errors, [], `${what}: errors on the page`);
        return { code: s.exitCode, text: await tab.page.evaluate(() => window.numtheory.sessionText()) };
      }
      if (Date.now() > deadline) throw new Error(`${what}: no end within two minutes: ${JSON.stringify(s)}`);
      if (!stopped && stop === 'pause' && s.pauses > 0) {
        await key('\x03');
        stopped = true;
      } else if (!stopped && typeof stop === 'number' && s.taken === answers.length) {
        await new Promise((r) => setTimeout(r, stop));
        await key('\x03');
        stopped = true;
      } else if (s.pauses > pauses) {
        pauses = s.pauses;
        await key('\r');
      }
      await new Promise((r) => setTimeout(r, 10));
    }
  } finally {
    await tab.close();
  }
}

// Each as print mode writes it for the same answers.
const ROOTMOD = [
  ['2', '17'],               // a table of passes
  ['20484', '33343'],        // p = 3 (mod 4): the first approximation is the root
  ['53459', '65537'],        // k = 16: a long table of passes
  ['20591', '55541'],        // no root
  ['1966', '6601'],          // composite, by Euler's criterion
  ['1134', '1991'],          // by Fermat's little theorem
  ['542', '1991'],           // by a square root of 1
  ['3', '148417'],           // by the order of b, which did not fall
  ['2', '10'],               // p even
  ['1', '2'],                // p = 2
  ['17', '17'],              // a divisible by p
  ['2', '-7'],               // a negative exponent
  ['x', '7'],                // run-time error 106
  ['1', '0'],                // 200
  ['1e30', '7'],             // 207
];
const MULWALK = [
  ['2', '1234', '-5678', '97'],   // the direct path
  ['2', '1234', '5678', '997'],   // the reduction loop
  ['3', '0', '0', '7'],
  ['6', '123456789012', '-987654321098', '9999991'],
];

describe('Asyncify\'s list of what never waits, against the check build', () => {
  test('rootmod: every way through its dialogue', async () => {
    for (const answers of ROOTMOD) {
      const print = printMode('rootmod', answers);
      const got = await run('rootmod', answers);
      assert.equal(got.code, print.code, `rootmod ${answers.join(' ')}: exit code`);
      assert.equal(sameAt(got.text), sameAt(print.text), `rootmod ${answers.join(' ')}: the session's text`);
    }
  });

  test('mulwalk: both paths through every pause', async () => {
    for (const answers of MULWALK) {
      const print = printMode('mulwalk', answers);
      const got = await run('mulwalk', answers);
      assert.equal(got.code, print.code, `mulwalk ${answers.join(' ')}: exit code`);
      assert.equal(got.text, print.text, `mulwalk ${answers.join(' ')}: the session's text`);
    }
  });

  test('mulwalk: each question refusing an answer three ways, and a run-time error', async () => {
    // d: not whole, too small, too large; then a, b and m as large as d = 2 allows, each once too large.
    const refused = await run('mulwalk', ['1.5', '0', '10', '2', '1e9', '1234', '99999', '-5678', '99999', '97']);
    const print = printMode('mulwalk', ['2', '1234', '-5678', '97']);
    assert.equal(refused.code, 0);
    assert.equal(refused.text.split('\n').at(-2), print.text.split('\n').at(-2), 'the same result');
    const error = await run('mulwalk', ['x']);
    assert.equal(error.code, 106);
  });

  test('Ctrl-C: in the longest search, at a pause; Stop in the reading view', async () => {
    for (const got of [
      await run('rootmod', ['2', LONG_SEARCH], { stop: 300 }),
      await run('rootmod', ['2', LONG_SEARCH], { stop: 300, reading: 'on' }),
      await run('mulwalk', ['2', '1234', '5678', '997'], { stop: 'pause' }),
    ]) {
      assert.equal(got.code, 255);
      assert.match(got.text, /\^C\n/);
    }
  });

  test('Your turn: the tutor asks every value, each answered wrong twice', async () => {
    for (const [program, answers] of [['rootmod', ['2', '17']], ['mulwalk', ['2', '1234', '5678', '997']]]) {
      const what = `${program} ${answers.join(' ')} with the tutor`;
      const tab = await Tab.open(browser, server.url, `?program=${program}&answers=${answers.join(',')}&try=1`,
        { reading: 'on' });
      try {
        const deadline = Date.now() + 120000;
        let asked = 0;
        for (;;) {
          const s = await tab.page.evaluate(() => ({ ...window.numtheory.state,
            step: !document.getElementById('ask').hidden && document.getElementById('ask').hasAttribute('data-step'),
            pausing: !document.getElementById('go-on').hidden, said: document.getElementById('said').textContent }));
          if (s.failure) throw new Error(`${what}: ${s.failure}`);
          if (!s.running && s.exitCode !== null) {
            assert.deepEqual(tab.errors, [], `${what}: errors on the page`);
            // Print mode's judge, given no values, counts as many.
            const print = spawnSync(path.join(native, program), ['--try', '--', ...answers],
              { encoding: 'utf8', timeout: TIMEOUT, env: { ...process.env, LC_ALL: 'C.UTF-8' } });
            const tally = /You found \d+ of \d+ values at the first try\./.exec(print.stdout)[0];
            assert.equal(s.exitCode, print.status, `${what}: exit code`);
            assert.equal(s.said, tally, `${what}: the count`);
            assert.ok(asked >= 2, `${what}: values asked for`);
            break;
          }
          if (Date.now() > deadline) throw new Error(`${what}: no end within two minutes: ${JSON.stringify(s)}`);
          if (s.pausing) {
            const seen = s.pauses;
            await tab.page.click('#go-on');
            await tab.page.waitForFunction((n) => window.numtheory.state.pauses > n ||
              document.getElementById('go-on').hidden, {}, seen);
          } else if (s.step) {
            // A wrong answer: the rule; a second: the value given away.
            await tab.page.evaluate(() => {
              document.getElementById('answer').value = '-987654321987';
              document.getElementById('submit').click();
            });
            asked += 1;
            await tab.page.waitForFunction((said) => document.getElementById('said').textContent !== said ||
              !window.numtheory.state.running, { timeout: 60000 }, s.said);
          }
          await new Promise((r) => setTimeout(r, 10));
        }
      } finally {
        await tab.close();
      }
    }
  });

  test('the reading view: both programs, their pauses by Continue', async () => {
    for (const [program, answers] of [['rootmod', ['53459', '65537']], ['mulwalk', ['2', '1234', '5678', '997']]]) {
      const print = printMode(program, answers);
      const got = await run(program, answers, { reading: 'on' });
      assert.equal(got.code, print.code);
      assert.equal(got.text, print.text, `${program} ${answers.join(' ')}: the session's text`);
    }
  });
});
