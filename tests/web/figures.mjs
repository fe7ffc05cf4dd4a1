// The page's speed in headless Chromium, measured and printed (a benchmark:
// it reports, it does not judge).
//   - cold load: from navigation to "Enter a = " on the screen, each time in
//     a fresh browser context with the cache off; median of five; once more
//     with the CPU slowed four times (Emulation.setCPUThrottlingRate), as on
//     a slow phone;
//   - the site's size: every file of the built folder;
//   - transfer: the bytes the cold load of ?program=rootmod takes over the
//     network, every response counted as sent (headers included);
//   - rootmod for p = 576460752340123649 with its trace: from the Enter after
//     p to the program's end, in the page's own clock; median of five.
import fs from 'node:fs';
import path from 'node:path';

import { ROOTMOD_PROMPTS, Tab, launch, site, startServer } from './support.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function coldLoad(browser, url, slowdown = 1) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setCacheEnabled(false);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    if (slowdown > 1) await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
    let bytes = 0;
    const files = {};
    const urls = {};
    cdp.on('Network.responseReceived', (e) => { urls[e.requestId] = e.response.url; });
    cdp.on('Network.loadingFinished', (e) => {
      bytes += e.encodedDataLength;
      files[urls[e.requestId] || e.requestId] = e.encodedDataLength;
    });
    await page.goto(url + '?program=rootmod');
    // performance.now() counts from the navigation's start.
    const ms = await page.waitForFunction(() => {
      const t = window.numtheory && window.numtheory.term;
      if (!t) return false;
      const b = t.buffer.active;
      const line = b.getLine(b.baseY + b.cursorY);
      return line && line.translateToString(true).trimEnd() === 'Enter a =' && b.cursorX === 10 && performance.now();
    }, { polling: 'raf', timeout: 10000 }).then((h) => h.jsonValue());
    await new Promise((r) => setTimeout(r, 1500));  // the other program, fetched in the background
    return { ms, bytes, files };
  } finally {
    await context.close();
  }
}

async function bigRoot(browser, url) {
  const tab = await Tab.open(browser, url, '?program=rootmod');
  try {
    await tab.answer(ROOTMOD_PROMPTS.slice(0, 1), ['2']);
    await tab.waitingAt(ROOTMOD_PROMPTS[1]);
    const ms = await tab.page.evaluate(() => new Promise((resolve) => {
      const { term, state } = window.numtheory;
      const started = performance.now();
      term.input('576460752340123649\r');
      const poll = () => (state.running ? setTimeout(poll, 0) : resolve(state.endedAt - started));
      poll();
    }));
    const v = await tab.ended();
    if (v.state.exitCode !== 0 || !/ ≡ 2 \(mod 576460752340123649\)$/.test(v.all.at(-1))) {
      throw new Error('rootmod for the large p did not find its root:\n' + v.all.join('\n'));
    }
    return ms;
  } finally {
    await tab.close();
  }
}

const server = await startServer();
const browser = await launch();
try {
  const loads = [];
  for (let i = 0; i < 5; i++) loads.push(await coldLoad(browser, server.url));
  const slow = [];
  for (let i = 0; i < 5; i++) slow.push(await coldLoad(browser, server.url, 4));
  const roots = [];
  for (let i = 0; i < 5; i++) roots.push(await bigRoot(browser, server.url));
  const last = loads.at(-1);
  console.log('cold load to "Enter a = " (ms, five runs): ' + loads.map((l) => l.ms.toFixed(0)).join(' ') +
    '; median ' + median(loads.map((l) => l.ms)).toFixed(0) + ' ms (goal: at most 1000)');
  console.log('the same with the CPU slowed 4x (ms, five runs): ' + slow.map((l) => l.ms.toFixed(0)).join(' ') +
    '; median ' + median(slow.map((l) => l.ms)).toFixed(0) + ' ms (goal: at most 1000)');
  const files = fs.readdirSync(site);
  const size = files.reduce((sum, f) => sum + fs.statSync(path.join(site, f)).size, 0);
  console.log(`the site: ${files.length} files, ${size} bytes (goal: under 1400000)`);
  console.log('transferred by a cold load of ?program=rootmod: ' + last.bytes + ' bytes (goal: at most 1048576)');
  for (const [u, n] of Object.entries(last.files)) console.log('  ' + String(n).padStart(8) + '  ' + u);
  console.log('rootmod for p = 576460752340123649 (ms, five runs): ' + roots.map((t) => t.toFixed(1)).join(' ') +
    '; median ' + median(roots).toFixed(1) + ' ms (goal: under 100)');
} finally {
  await browser.close();
  server.stop();
}
