// "Your turn" on the page: a link's try=1, the reading view's switch and
// Practice's "Try it yourself" run the example with a tutor; each value of
// the run is a field labelled by its name (inputmode numeric), the rule after
// a wrong answer and "It is V." after a second one live text, the count at
// the end; by touch and by keyboard the verdicts at the first try and the
// count are print mode's for the same values (the x86-64 programs in
// NATIVE), and axe-core finds nothing at a question, after a hint and at the
// end, in both themes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';

import { DEVICES, Tab, native, onTab, shareBrowser, TIMEOUT } from './support.mjs';

const shared = shareBrowser();
const PHONE_360 = DEVICES[0];
const DESKTOP = DEVICES[4];
const WRONG = '-987654321987';

const withTab = (query, options, body) =>
  Tab.open(shared.browser, shared.server.url, query, options).then((tab) => onTab(tab, body));

// Print mode's judged run: `PROGRAM --try --format=F -- ANSWERS VALUES`.
function judged(program, answers, values, format) {
  const run = spawnSync(path.join(native, program), ['--try', '--format=' + format, '--', ...answers, ...values],
    { encoding: 'utf8', timeout: TIMEOUT, env: { ...process.env, LC_ALL: 'C.UTF-8' } });
  if (run.error) throw run.error;
  return run.stdout;
}

// The run's values in order, with their questions: print mode's judge with none given.
function valuesOf(program, answers) {
  const text = judged(program, answers, [], 'text');
  const section = text.split('\nYour values\n\n')[1].trimEnd().split('\n\n')[0];
  const values = [];
  for (const line of section.split('\n')) {
    if (!line.startsWith('    ')) values.push({ prompt: line.split('   ')[0].trim(), value: null });
    else if (line.startsWith('    It is ')) values[values.length - 1].value = line.slice('    It is '.length, -1);
  }
  return values;
}

const tallyOf = (text) => /You found \d+ of \d+ values at the first try\./.exec(text)[0];

// The tries at each value: right at once, right at the second try, or wrong twice, in turn.
const PLAN = [['right'], ['wrong', 'right'], ['wrong', 'wrong']];

// What the reading view asks and says now.
function asked(tab) {
  return tab.page.evaluate(() => {
    const form = document.getElementById('ask');
    const field = document.getElementById('answer');
    const label = document.getElementById('question');
    return {
      asking: form.hidden ? null : label.textContent,
      step: form.hasAttribute('data-step'),
      inputmode: field.inputMode,
      labelled: field.labels.length === 1 && field.labels[0] === label,
      said: document.getElementById('said').textContent,
      saidLive: document.getElementById('said').getAttribute('role'),
      pausing: !document.getElementById('go-on').hidden,
      running: window.numtheory.state.running,
      height: field.getBoundingClientRect().height,
    };
  });
}

async function until(tab, check, what) {
  const deadline = Date.now() + TIMEOUT;
  for (;;) {
    const a = await asked(tab);
    if (check(a)) return a;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${JSON.stringify(a)}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Works every value of the run by `plan`, by touch (taps) or by keyboard;
// Continue at the pauses the same way. Gives the first tries.
async function workThrough(tab, values, { touch, axeAt = null }) {
  const { page } = tab;
  const first = [];
  const enter = async (text) => {
    if (touch) {
      await (await page.$('#answer')).tap();
      await page.keyboard.sendCharacter(text);
      await (await page.$('#submit')).tap();
    } else {
      // The focus goes on to the field of the question asked now.
      await page.waitForFunction(() => document.activeElement === document.getElementById('answer'));
      await page.keyboard.type(text);
      await page.keyboard.press('Enter');
    }
    // Taken: the field is empty again.
    await page.waitForFunction(() => document.getElementById('answer').value === '');
  };
  for (const [i, { prompt, value }] of values.entries()) {
    for (;;) {
      const a = await until(tab, (v) => v.pausing || (v.step && v.asking === prompt), `the question "${prompt}"`);
      if (!a.pausing) break;
      const seen = await page.evaluate(() => window.numtheory.state.pauses);
      if (touch) await (await page.$('#go-on')).tap();
      else await page.keyboard.press('Enter');  // the focus is on Continue
      await page.waitForFunction((n) => window.numtheory.state.pauses > n ||
        !document.getElementById('ask').hidden, {}, seen);
    }
    const now = await asked(tab);
    assert.equal(now.inputmode, 'numeric', `"${prompt}": a number pad`);
    assert.ok(now.labelled, `"${prompt}": the field labelled by its name`);
    assert.equal(now.saidLive, 'status', 'what the tutor says is live text');
    if (touch) assert.ok(now.height >= 43, `"${prompt}": a field to touch: ${now.height} px`);
    if (axeAt && i === 0) assert.deepEqual(await tab.axeViolations(), [], `axe-core at a question (${axeAt})`);
    const tries = PLAN[i % PLAN.length];
    first.push(tries[0] === 'right' ? value : WRONG);
    for (const [t, how] of tries.entries()) {
      await enter(how === 'right' ? value : WRONG);
      if (how === 'right') continue;
      if (t === 0) {
        await until(tab, (v) => v.said.startsWith('Not quite: '), `the rule for "${prompt}"`);
        if (axeAt && i === 1) assert.deepEqual(await tab.axeViolations(), [], `axe-core after a hint (${axeAt})`);
      } else {
        await until(tab, (v) => v.said === `It is ${value}.`, `"It is ${value}." for "${prompt}"`);
      }
    }
  }
  return first;
}

describe('Your turn', () => {
  test('by touch in the reading view on a phone, from a link with try=1, in both themes', async () => {
    const answers = ['2', '17'];
    const values = valuesOf('rootmod', answers);
    assert.equal(values.length, 20);
    for (const theme of ['light', 'dark']) {
      await withTab('?program=rootmod&answers=2,17&try=1', { device: PHONE_360, theme, reading: null }, async (tab) => {
        const first = await workThrough(tab, values, { touch: true, axeAt: theme });
        await tab.ended();
        const print = judged('rootmod', answers, first, 'markdown');
        const end = await until(tab, (v) => v.said === tallyOf(print), 'print mode\'s count at the end');
        assert.equal(end.asking, null);
        assert.deepEqual(await tab.axeViolations(), [], `axe-core at the end (${theme})`);
        if (theme === 'light') await tab.screenshot('your-turn-phone-360x640-end');
        // The documents are print mode's judged run for the first tries.
        const made = await tab.page.evaluate(() => Promise.all(['markdown', 'html', 'latex'].map(window.numtheory.documentText)));
        assert.equal(made[0], print);
        assert.equal(made[1], judged('rootmod', answers, first, 'html'));
        assert.equal(made[2], judged('rootmod', answers, first, 'latex'));
        // The reading view holds the verdicts as print mode's HTML marks them at the first try.
        const kinds = await tab.page.evaluate(() => [...document.querySelectorAll('#document .verdicts li')].map((li) => li.className));
        assert.deepEqual(kinds, values.map((_, i) => ['right', 'second', 'wrong'][i % 3]));
        const link = await tab.page.evaluate(() => window.numtheory.runLink());
        assert.ok(link.endsWith('?program=rootmod&answers=2,17&try=1'), link);
      });
    }
  });

  test('by keyboard in the reading view: mulwalk\'s loop with its pauses', async () => {
    const answers = ['2', '1234', '5678', '997'];
    const values = valuesOf('mulwalk', answers);
    await withTab('?program=mulwalk&answers=2,1234,5678,997&try=1', { device: DESKTOP, reading: 'on' }, async (tab) => {
      const first = await workThrough(tab, values, { touch: false });
      // The last pauses, then the end.
      for (;;) {
        const a = await until(tab, (v) => v.pausing || !v.running, 'a pause or the end');
        if (!a.running) break;
        const seen = await tab.page.evaluate(() => window.numtheory.state.pauses);
        await tab.page.keyboard.press('Enter');
        await tab.page.waitForFunction((n) => window.numtheory.state.pauses > n || !window.numtheory.state.running,
          {}, seen);
      }
      await tab.ended();
      await until(tab, (v) => v.said === tallyOf(judged('mulwalk', answers, first, 'text')), 'print mode\'s count');
    });
  });

  test('the reading view\'s switch runs the example again with a tutor, and Practice tries an exercise', async () => {
    await withTab('?program=rootmod&answers=10,13', { device: DESKTOP, reading: 'on' }, async (tab) => {
      await tab.ended();
      await tab.page.click('#your-turn');
      const a = await until(tab, (v) => v.step, 'a value asked for');
      assert.equal(a.asking, 'p - 1 =');
      assert.equal(await tab.page.$eval('#your-turn', (b) => b.getAttribute('aria-pressed')), 'true');
      assert.ok((await tab.page.evaluate(() => location.search)).endsWith('&try=1'));
      // Off again: the worked example as it was, to its end.
      await tab.page.click('#your-turn');
      await tab.ended();
      assert.equal((await asked(tab)).said, '');
    });
    await withTab('', { device: DESKTOP, reading: 'on' }, async (tab) => {
      await tab.page.click('#practice-toggle');
      await tab.page.waitForSelector('#practice-new:not([disabled])');
      await tab.page.click('#practice-new');
      await tab.page.waitForSelector('#practice-try:not([disabled])');
      await tab.page.click('#practice-try');
      await until(tab, (v) => v.step, 'the exercise\'s first value asked for');
      assert.equal(await tab.page.evaluate(() => window.numtheory.state.tryIt), true);
    });
  });
});
