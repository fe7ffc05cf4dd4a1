// Text that reaches the terminal without key events of its own, on a phone
// (Chromium's device emulation, the events sent through the DevTools
// protocol as a phone's keyboard sends them): each character once, in both
// modes of the terminal, whatever the timing; an open composition is sent
// before a touch key.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { PHONE, ROOTMOD_PROMPTS, Tab, onTab, shareBrowser, printMode, textRows } from './support.mjs';

const shared = shareBrowser();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// rootmod on a phone, its terminal with the keyboard, in screen reader mode or not.
async function withPhone(reader, body) {
  const tab = await Tab.open(shared.browser, shared.server.url, '', { device: PHONE });
  return onTab(tab, async () => {
    await tab.page.evaluate((on) => localStorage.setItem('numtheory.screenReader', on ? 'on' : 'off'), reader);
    await tab.page.goto(shared.server.url + '?program=rootmod');
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    assert.equal(await tab.page.evaluate(() => window.numtheory.term.options.screenReaderMode), reader);
    await tab.page.focus('.xterm-helper-textarea');
    tab.cdp = await tab.page.createCDPSession();
    await body(tab);
  });
}

// A phone keyboard's key as Chrome on Android gives it: keydown with code
// 229, the text inserted (or the character before the caret deleted), keyup;
// `down` ms between the keydown and the text, `up` ms between it and keyup.
async function phoneKey(tab, text, { down = 0, up = 0 } = {}) {
  const key = { windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229, key: 'Unidentified', code: '' };
  await tab.cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key });
  if (down) await sleep(down);
  if (text === null) {
    await tab.page.evaluate(() => document.execCommand('delete'));
  } else {
    await tab.cdp.send('Input.insertText', { text });
  }
  if (up) await sleep(up);
  await tab.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
}

// The line `text` on row `row`, and still so a moment later (nothing more arrives).
async function lineIs(tab, row, text, what) {
  const want = text.trimEnd();
  await tab.until((v) => v.screen[row - 1] === want, `${what}: "${text}"`).catch(async (e) => {
    assert.equal((await tab.view()).screen[row - 1], want, what + ': ' + e.message.split('\n')[0]);
  });
  await sleep(150);
  assert.equal((await tab.view()).screen[row - 1], want, `${what}: nothing more arrives`);
}

describe('text without key events', () => {
  test('a phone keyboard at its timings, dictation and suggestions, keys between: each character once, both modes', async () => {
    // Timings: keyup at once; keyup a few ms later (Chrome on Android sends
    // it after the text, in a task of its own); a slow keyup (after the
    // terminal's own timers have run); the text a moment after the keydown.
    const timings = [{}, { up: 4 }, { up: 40 }, { down: 4, up: 4 }, { down: 30, up: 30 }];
    for (const reader of [false, true]) {
      for (const t of timings) {
        const what = `screen reader ${reader ? 'on' : 'off'}, ${JSON.stringify(t)}`;
        await withPhone(reader, async (tab) => {
          for (const ch of '129') await phoneKey(tab, ch, t);
          await phoneKey(tab, null, t);  // the keyboard's Backspace takes the 9
          await lineIs(tab, 1, 'Enter a = 12', what);
          // Dictation or a suggestion: text with no key at all, then a key of
          // the page's own keyboard, typed as on a desktop.
          await tab.cdp.send('Input.insertText', { text: '34' });
          await tab.page.keyboard.type('5');
          await lineIs(tab, 1, 'Enter a = 12345', what);
          await tab.press('Enter');
          await tab.waitingAt(ROOTMOD_PROMPTS[1]);
          for (const ch of '1') await phoneKey(tab, ch, t);
          await tab.cdp.send('Input.insertText', { text: '3' });
          await lineIs(tab, 2, 'Enter p = 13', what);
          await tab.press('Enter');
          const v = await tab.ended();
          assert.deepEqual(v.all, textRows(printMode('rootmod', ['12345', '13']).text), what);
        });
      }
    }
  });

  test('a composition still open when a touch key is tapped is sent first', async () => {
    for (const reader of [false, true]) {
      await withPhone(reader, async (tab) => {
        const what = `screen reader ${reader ? 'on' : 'off'}`;
        await phoneKey(tab, '1');
        await tab.cdp.send('Input.imeSetComposition', { text: '23', selectionStart: 2, selectionEnd: 2 });
        await tab.tapKey('Enter');
        await tab.waitingAt(ROOTMOD_PROMPTS[1]);
        assert.equal((await tab.view()).screen[0], 'Enter a = 123', `${what}: the composition before the Enter`);
        // Before Backspace too; and the next composition starts afresh.
        await tab.cdp.send('Input.imeSetComposition', { text: '17', selectionStart: 2, selectionEnd: 2 });
        await tab.tapKey('Backspace');
        await lineIs(tab, 2, 'Enter p = 1', what);
        await tab.cdp.send('Input.imeSetComposition', { text: '9', selectionStart: 1, selectionEnd: 1 });
        await tab.cdp.send('Input.insertText', { text: '9' });  // the input method commits it
        await lineIs(tab, 2, 'Enter p = 19', what);
        await tab.tapKey('Enter');
        const v = await tab.ended();
        assert.deepEqual(v.all, textRows(printMode('rootmod', ['123', '19']).text), what);
      });
    }
  });
});
