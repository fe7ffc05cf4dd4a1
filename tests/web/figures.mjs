// The page's speed in headless Chromium, measured and printed (a benchmark:
// it reports, it does not judge; each figure is printed beside its goal).
//   - first question, cold: from navigation to the first question shown
//     ("Enter a =" in the reading view's field, or at the terminal's
//     cursor, the reading view's noted by an observer of the page's
//     changes), each load in a fresh browser context with the cache off, on a
//     390x844 phone (the reading view, its default there) with the CPU
//     slowed four times (Emulation.setCPUThrottlingRate), median of seven;
//     the same at 1x, and on a desktop (the terminal view);
//   - bytes before it: every file the page had fetched by then, as gzip -9
//     would send it, and whether xterm.js was among them (or was fetched at
//     all while the reading view alone was shown);
//   - the site's size: every file of the built folder;
//   - rootmod's longest search (a = 2, p = 816649 * 933313 * 1049977): the
//     longest task of the page's main thread while it runs and how often a
//     10 ms timer ticked, and Ctrl-C (the terminal) or Stop (the reading
//     view) pressed halfway into it (half the quickest whole run from the
//     Enter after p): the time until the run has ended, and its exit code
//     (255 if the break ended it, 0 if the search had ended first);
//   - the Practice panel's sheet of 100 mulwalk exercises at d = 9: the time
//     from "Sheet" to its first exercises shown, to all 100 answers' headings,
//     and the elements of the page and its frame then; and Cancel pressed
//     halfway into its making (half the quickest time from "Sheet" until the
//     program has made it, which with the longest search is the longest the
//     page computes at one go, each under 300 ms on this machine): the time
//     until the panel says the sheet was not made, on the desktop and on the
//     phone.
// SITE names the site (default build-web/site). With the argument `start`
// it reports the first three alone (the first question, the bytes before
// it, the site's size); `start FOLDER...` compares the first question cold
// at 4x on the phone of SITE and of each other site folder, a load of each
// in turn for seven rounds, so that the machine's load, which changes from
// minute to minute on a shared machine, weighs on each alike.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { PHONE, ROOTMOD_PROMPTS, Tab, launch, site, startServer } from './support.mjs';

const LONG_SEARCH = '800281054193902849';
const DESKTOP = { width: 1000, height: 760 };
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const gzipped = (file) => zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;

// The first question, in whichever view the page shows.
function firstQuestion() {
  const field = document.getElementById('ask');
  const label = document.getElementById('question');
  if (field && !field.hidden && label && label.textContent === 'Enter a =') return performance.now();
  const t = window.numtheory && window.numtheory.term;
  if (!t || !t.buffer) return false;
  const b = t.buffer.active;
  const line = b.getLine(b.baseY + b.cursorY);
  return line && line.translateToString(true).trimEnd() === 'Enter a =' && b.cursorX === 10 && performance.now();
}

async function coldLoad(browser, url, device, slowdown) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport(device);
    await page.setCacheEnabled(false);
    const cdp = await page.createCDPSession();
    if (slowdown > 1) await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
    // The reading view's question noted the moment it is there, by an
    // observer of the page's changes rather than by polling, which would take
    // the page's own time (its thread is slowed as much).
    await page.evaluateOnNewDocument(() => {
      new MutationObserver((changes, observer) => {
        const field = document.getElementById('ask');
        const label = document.getElementById('question');
        if (field && !field.hidden && label && label.textContent === 'Enter a =') {
          window.firstQuestionAt = performance.now();
          observer.disconnect();
        }
      }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    await page.goto(url + '?program=rootmod');
    // performance.now() counts from the navigation's start.
    const ms = device === PHONE
      ? await page.waitForFunction(() => window.firstQuestionAt, { polling: 50, timeout: 20000 }).then((h) => h.jsonValue())
      : await page.waitForFunction(firstQuestion, { polling: 'raf', timeout: 20000 }).then((h) => h.jsonValue());
    const fetched = (before) => page.evaluate((t) => performance.getEntriesByType('resource')
      .filter((e) => e.responseEnd > 0 && e.responseEnd <= t).map((e) => new URL(e.name).pathname.slice(1)), before);
    // The program's own files, which its worker may fetch out of the page's
    // list, come before any question.
    const files = [...new Set(['index.html', ...await fetched(ms), 'rootmod.js', 'rootmod.wasm'])];
    await new Promise((r) => setTimeout(r, 2000));  // what comes after the first question
    const later = await fetched(1e9);
    return { ms, files, later };
  } finally {
    await context.close();
  }
}

// rootmod at its longest search, from the Enter after p: `stopAt` ms into it
// Ctrl-C (or Stop), or null to let it run. The page's main thread meanwhile:
// its longest task and the ticks of a 10 ms timer.
async function longSearch(browser, url, { device = DESKTOP, reading = 'off', stopAt = null } = {}) {
  const tab = await Tab.open(browser, url, '?program=rootmod&answers=2', { device, reading });
  try {
    await tab.page.waitForFunction(() => {
      const { state } = window.numtheory;
      return state.running && window.numtheory.answers().length === 1;
    }, { timeout: 20000 });
    await new Promise((r) => setTimeout(r, 300));  // the question for p shown
    return await tab.page.evaluate((p, stopAt) => new Promise((resolve) => {
      const { state } = window.numtheory;
      const tasks = [];
      const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration)));
      observer.observe({ type: 'longtask' });
      let ticks = 0;
      const ticker = setInterval(() => { ticks += 1; }, 10);
      const started = performance.now();
      let pressed = null;
      const term = window.numtheory.term;
      const type = (text) => {
        if (term && document.getElementById('terminal').offsetParent !== null) {
          term.input(text);
        } else if (text === '\x03') {
          document.getElementById('stop').click();
        } else {
          document.getElementById('answer').value = text.replace('\r', '');
          document.getElementById('submit').click();
        }
      };
      type(p + '\r');
      if (stopAt !== null) {
        setTimeout(() => {
          pressed = performance.now();
          type('\x03');
        }, stopAt);
      }
      const poll = () => {
        if (state.running) {
          setTimeout(poll, 5);
          return;
        }
        clearInterval(ticker);
        setTimeout(() => {
          observer.disconnect();
          const ended = state.endedAt;
          resolve({ ms: ended - started, longest: Math.max(0, ...tasks), ticks, code: state.exitCode,
            stop: pressed === null ? null : ended - (started + stopAt), late: pressed === null ? null : pressed - started });
        }, 100);
      };
      poll();
    }), LONG_SEARCH, stopAt);
  } finally {
    await tab.close();
  }
}

// The Practice panel's sheet: 100 mulwalk exercises at d = 9; with
// `cancelAt`, Cancel pressed that many ms after "Sheet", and the time from
// the press until the panel has said so (null where the sheet was made
// before the press).
async function bigSheet(browser, url, { device = DESKTOP, cancelAt = null } = {}) {
  const tab = await Tab.open(browser, url, '', { device });
  try {
    const page = tab.page;
    await page.waitForFunction(() => window.numtheory && window.numtheory.practice);
    await page.click('#practice-toggle');
    await page.select('#practice-program', 'mulwalk');
    await page.select('#practice-digits', '9');
    await page.$eval('#practice-seed', (e) => { e.value = '2026'; });
    await page.$eval('#practice-count', (e) => { e.value = '100'; });
    if (cancelAt !== null) {
      return await page.evaluate((cancelAt) => new Promise((resolve) => {
        const cancel = document.getElementById('practice-cancel');
        const status = () => document.getElementById('practice-sheet-status').textContent;
        document.getElementById('practice-sheet').click();
        setTimeout(() => {
          if (cancel.hidden || !status().startsWith('Making')) {
            resolve({ cancelled: null });
            return;
          }
          const pressed = performance.now();
          cancel.click();
          const look = () => {
            if (!cancel.hidden || status().startsWith('Making')) {
              setTimeout(look, 2);
              return;
            }
            resolve({ cancelled: /^Cancelled/.test(status()) ? performance.now() - pressed : null });
          };
          look();
        }, cancelAt);
      }), cancelAt);
    }
    return await page.evaluate(() => new Promise((resolve) => {
      const frame = document.getElementById('practice-frame');
      const started = performance.now();
      const cancel = document.getElementById('practice-cancel');
      let first = null;
      let making = false;  // Cancel shown: the program makes it
      let made = null;
      const look = () => {
        const sheet = frame.contentDocument;
        const now = performance.now();
        if (!cancel.hidden) making = true;
        if (made === null && making && cancel.hidden) made = now - started;
        if (first === null && sheet && sheet.querySelector('ol li')) first = now - started;
        if (sheet && sheet.querySelectorAll('h3').length >= 100) {
          const nodes = document.getElementsByTagName('*').length + sheet.getElementsByTagName('*').length;
          resolve({ first, whole: now - started, nodes, made });
          return;
        }
        if (now - started > 120000) {
          resolve({ first, whole: null, nodes: null, made });
          return;
        }
        setTimeout(look, 10);
      };
      document.getElementById('practice-sheet').click();
      look();
    }));
  } finally {
    await tab.close();
  }
}

const ms = (x) => (x === null ? '-' : x.toFixed(0));
const bytesBefore = (folder, files) =>
  files.reduce((n, f) => n + (fs.existsSync(path.join(folder, f)) ? gzipped(path.join(folder, f)) : 0), 0);

async function compareStarts(folders) {
  const servers = [];
  for (const folder of folders) servers.push(await startServer(folder));
  const browser = await launch();
  try {
    const loads = folders.map(() => []);
    for (let round = 0; round < 7; round++) {
      for (let i = 0; i < folders.length; i++) loads[i].push(await coldLoad(browser, servers[i].url, PHONE, 4));
    }
    folders.forEach((folder, i) => {
      const times = loads[i].map((l) => l.ms);
      console.log(`${folder}: first question cold, 390x844 phone, CPU 4x slower, reading view (ms): ` +
        times.map(ms).join(' ') + '; median ' + ms(median(times)) + ' ms; bytes before it, as gzip -9 sends them: ' +
        bytesBefore(folder, loads[i].at(-1).files));
    });
  } finally {
    await browser.close();
    for (const s of servers) s.stop();
  }
}
if (process.argv[2] === 'start' && process.argv.length > 3) {
  await compareStarts([site, ...process.argv.slice(3).map((f) => path.resolve(f))]);
  process.exit(0);
}

const server = await startServer();
const browser = await launch();
try {
  const runs = async (device, slowdown, n) => {
    const loads = [];
    for (let i = 0; i < n; i++) loads.push(await coldLoad(browser, server.url, device, slowdown));
    return loads;
  };
  const phoneSlow = await runs(PHONE, 4, 7);
  const phone = await runs(PHONE, 1, 5);
  const desk = await runs(DESKTOP, 1, 5);
  const line = (what, loads, goal) => console.log(`first question cold, ${what} (ms): ` +
    loads.map((l) => ms(l.ms)).join(' ') + '; median ' + ms(median(loads.map((l) => l.ms))) + ' ms' + goal);
  line('390x844 phone, CPU 4x slower, reading view', phoneSlow, ' (goal: at most 400)');
  line('390x844 phone, reading view', phone, '');
  line('desktop, terminal view', desk, '');
  const before = phoneSlow.at(-1);
  const bytes = bytesBefore(site, before.files);
  console.log(`bytes before the first question on the phone, as gzip -9 sends them: ${bytes} ` +
    `(${(bytes / 1024).toFixed(0)} KiB; goal: at most 180 KiB)`);
  for (const f of before.files) {
    const file = path.join(site, f);
    if (fs.existsSync(file)) console.log('  ' + String(gzipped(file)).padStart(8) + '  ' + f);
  }
  const xterm = (files) => files.some((f) => f.startsWith('xterm'));
  console.log(`xterm.js before the first question in the reading view: ${xterm(before.files) ? 'yes' : 'no'}; ` +
    `within 2 s after it: ${xterm(before.later) ? 'yes' : 'no'} (goal: no)`);
  console.log('fetched within 2 s of the first question: ' + before.later.join(' '));

  const files = fs.readdirSync(site);
  const size = (list) => list.reduce((sum, f) => sum + fs.statSync(path.join(site, f)).size, 0);
  const plain = files.filter((f) => !/\.(gz|br)$/.test(f));
  console.log(`the site: ${plain.length} files, ${size(plain)} bytes` +
    (plain.length < files.length ? `; with the precompressed copies ${files.length} files, ${size(files)} bytes` : ''));

  if (process.argv[2] !== 'start') {
    const whole = [];
    for (let i = 0; i < 3; i++) whole.push(await longSearch(browser, server.url));
    console.log('rootmod 2 ' + LONG_SEARCH + ', the longest search, desktop: run (ms) ' +
      whole.map((r) => ms(r.ms)).join(' ') + '; longest task of the page (ms) ' + whole.map((r) => ms(r.longest)).join(' ') +
      ' (goal: at most 100); 10 ms timer ticks ' + whole.map((r) => r.ticks).join(' '));
    const halfway = Math.round(Math.min(...whole.map((r) => r.ms)) / 2);
    const stops = [];
    for (let i = 0; i < 3; i++) stops.push(await longSearch(browser, server.url, { stopAt: halfway }));
    console.log(`Ctrl-C ${halfway} ms into the longest search, halfway (terminal view): ended after (ms) ` +
      stops.map((r) => ms(r.stop)).join(' ') + ' (goal: at most 200); exit codes ' + stops.map((r) => r.code).join(' ') +
      ' (255: ended by the break)');
    const taps = [];
    for (let i = 0; i < 3; i++) taps.push(await longSearch(browser, server.url, { device: PHONE, reading: 'on', stopAt: halfway }));
    console.log(`Stop ${halfway} ms into the longest search, halfway (reading view, phone): ended after (ms) ` +
      taps.map((r) => ms(r.stop)).join(' ') + ' (goal: at most 200); exit codes ' + taps.map((r) => r.code).join(' ') +
      ' (255: ended by the break)');

    const sheets = [];
    for (let i = 0; i < 2; i++) sheets.push(await bigSheet(browser, server.url));
    console.log('sheet of 100 mulwalk exercises at d = 9: first exercises (ms) ' + sheets.map((s) => ms(s.first)).join(' ') +
      ' (goal: at most 3000); whole (ms) ' + sheets.map((s) => ms(s.whole)).join(' ') +
      ' (goal: at most 5000); elements ' + sheets.map((s) => s.nodes).join(' ') + ' (goal: at most 60000)' +
      '; made by the program after (ms) ' + sheets.map((s) => ms(s.made)).join(' '));
    const making = Math.round(Math.min(...sheets.map((s) => s.made)) / 2);
    for (const [device, where] of [[DESKTOP, 'desktop'], [PHONE, 'phone']]) {
      const cancels = [];
      for (let i = 0; i < 3; i++) cancels.push(await bigSheet(browser, server.url, { device, cancelAt: making }));
      console.log(`Cancel ${making} ms into making the sheet of 100 mulwalk exercises at d = 9, halfway (Practice panel, ${where}): ` +
        'the panel said so after (ms) ' + cancels.map((c) => (c.cancelled === null ? 'made first' : ms(c.cancelled))).join(' ') +
        ' (goal: at most 200)');
    }
  }
} finally {
  await browser.close();
  server.stop();
}
