// Drives the page in Debian's Chromium, headless, through puppeteer-core: a
// local static server for the built site, a browser, and a Tab for one page
// that types keys as a user does and reads xterm.js's buffer.
//
// Settings from the environment: SITE (the built site, default
// build-web/site), NATIVE (the x86-64 build for print-mode text, default
// build), CHROMIUM (default /usr/bin/chromium), SCREENS (where screenshots go,
// default build-web/screens).
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const require = createRequire(path.join(root, 'web', 'package.json'));
const puppeteer = require('puppeteer-core');

export const site = path.resolve(root, process.env.SITE || 'build-web/site');
export const native = path.resolve(root, process.env.NATIVE || 'build');
export const screens = path.resolve(root, process.env.SCREENS || 'build-web/screens');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
export const TIMEOUT = 15000;

// The screens the real-terminal tests expect, as the page must show them.
export const expected = JSON.parse(
  spawnSync('python3', [path.join(root, 'tests', 'web', 'expected.py')], { encoding: 'utf8' }).stdout);

// What the x86-64 program's print mode writes for the same answers.
// `format`: one of --format's names, or none for text.
export function printMode(program, answers, format = null) {
  const env = { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };
  const args = format ? ['--format=' + format, '--', ...answers] : answers;
  const run = spawnSync(path.join(native, program), args,
    { encoding: 'utf8', timeout: TIMEOUT, env, maxBuffer: 64 * 1024 * 1024 });
  if (run.error) throw run.error;
  return { text: run.stdout, code: run.status };
}

// The rows of a print-mode text as a terminal holds them: its pages one after
// the other (a clear sends the rows into the scrollback), no empty rows at the end.
export function textRows(text) {
  return trimEnd(text.split('\n').filter((row) => row !== '\f'));
}

// Python's http.server on a free port of 127.0.0.1, serving the site (or
// another folder).
export async function startServer(folder = site) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', folder],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const m = /port (\d+)/.exec(seen);
      if (m) resolve(Number(m[1]));
    });
    server.on('exit', (code) => reject(new Error('http.server ended with ' + code)));
    setTimeout(() => reject(new Error('http.server did not start')), TIMEOUT);
  });
  server.stderr.resume();  // its request log
  return { url: `http://127.0.0.1:${port}/`, stop: () => server.kill() };
}

// A server of the site whose network can be cut: while `offline` every
// request fails as with no network (the connection dropped), the service
// worker's too, which the browser's offline emulation leaves alone.
export async function startCuttableServer(folder = site) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
    '.wasm': 'application/wasm', '.png': 'image/png' };
  const server = http.createServer((request, response) => {
    if (server.offline) {
      request.socket.destroy();
      return;
    }
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(folder, name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  server.offline = false;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    cut: (offline) => { server.offline = offline; },
    stop: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

// The site's server and a browser that the tests of one file share: started
// before them, closed after them. `shared.server` and `shared.browser` are
// there while the tests run.
export function shareBrowser() {
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await startServer();
    shared.browser = await launch();
  });
  after(async () => {
    if (shared.browser) await shared.browser.close();
    if (shared.server) shared.server.stop();
  });
  return shared;
}

// Runs the body on a tab just opened and holds that the page logged no
// error; the tab is closed whatever the end.
export async function onTab(tab, body) {
  try {
    await body(tab);
    assert.deepEqual(tab.errors, [], 'errors on the page');
  } finally {
    await tab.close();
  }
}

// Chromium's sandbox refuses to run as root; anyone else keeps it.
export function launch() {
  const args = ['--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, args });
}

// A row list without its empty rows at the end.
export function trimEnd(rows) {
  const r = [...rows];
  while (r.length && r[r.length - 1] === '') r.pop();
  return r;
}

// The screens the page is tried on, as Chromium's device emulation has them.
export const DEVICES = [
  { name: 'phone-360x640', width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
  { name: 'phone-390x844', width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 },
  { name: 'phone-landscape-844x390', width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 },
  { name: 'tablet-768x1024', width: 768, height: 1024, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
  { name: 'desktop-1280x800', width: 1280, height: 800, isMobile: false, hasTouch: false, deviceScaleFactor: 1 },
];
export const PHONE = DEVICES[1];
const DESK = { width: 1000, height: 760 };

// One page of the site in its own browser context (nothing cached or shared),
// or in `context` when given (which close() then leaves open). `device`:
// the screen to emulate (default a desktop window); `theme`: the page's
// theme as the system would ask for it (prefers-color-scheme); `reading`:
// the reading view 'on', 'off' (default: the tests of the terminal have the
// terminal on any screen) or null for the page's own default, unless the
// page has a setting of its own by then.
export class Tab {
  static async open(browser, url, query = '', { device = DESK, theme = null, context = null, reading = 'off' } = {}) {
    const own = !context;
    const ctx = context || await browser.createBrowserContext();
    const page = await ctx.newPage();
    await page.setViewport(device);
    if (theme) await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: theme }]);
    if (reading) {
      await page.evaluateOnNewDocument((value) => {
        try {
          if (localStorage.getItem('numtheory.readingView') === null) localStorage.setItem('numtheory.readingView', value);
        } catch (e) { /* a page that keeps nothing */ }
      }, reading);
    }
    const tab = new Tab(ctx, page, own);
    page.on('pageerror', (e) => tab.errors.push(String(e)));
    await page.goto(url + query);
    return tab;
  }

  constructor(context, page, own = true) {
    this.context = context;
    this.page = page;
    this.own = own;
    this.errors = [];
  }

  close() {
    return this.own ? this.context.close() : this.page.close();
  }

  // The network cut (or back) for the page, as with no network: on the
  // page's own connection, which the runs' workers (fetching nothing) need not
  // share (puppeteer's setOfflineMode tries theirs too, which refuse it).
  async offline(on) {
    if (!this.cdp) this.cdp = await this.page.createCDPSession();
    await this.cdp.send('Network.emulateNetworkConditions',
      { offline: on, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  }

  // Scrollback and screen, trailing blanks and empty rows at the end removed;
  // the 25 screen rows; the cursor (1-based); the page's state.
  view() {
    return this.page.evaluate(() => {
      const { term, state } = window.numtheory;
      const status = document.getElementById('status').textContent;
      // The terminal is made when its view is first shown.
      if (!term) return { all: [], screen: Array(25).fill(''), column: 0, row: 0, state: { ...state }, status };
      const b = term.buffer.active;
      const all = [];
      for (let i = 0; i < b.length; i++) all.push(b.getLine(i).translateToString(true).trimEnd());
      const screen = all.slice(b.baseY, b.baseY + term.rows);
      while (screen.length < term.rows) screen.push('');
      return { all, screen, column: b.cursorX + 1, row: b.cursorY + 1, state: { ...state }, status };
    }).then((v) => ({ ...v, all: trimEnd(v.all) }));
  }

  // Polls the view until `check` holds; on a timeout fails showing the view.
  async until(check, what, timeout = TIMEOUT) {
    const deadline = Date.now() + timeout;
    let v;
    for (;;) {
      v = await this.view();
      if (check(v)) return v;
      if (this.errors.length) throw new Error('page error: ' + this.errors.join('; '));
      if (Date.now() > deadline) {
        throw new Error(`timed out waiting for ${what}; the terminal shows (cursor at ${v.column}, ${v.row}):\n` +
          v.all.map((r) => '  |' + r).join('\n') + `\nstate ${JSON.stringify(v.state)}, status "${v.status}"`);
      }
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  // The cursor stands just after `text`, which ends its row.
  waitingAt(text) {
    return this.until((v) => v.screen[v.row - 1] === text.trimEnd() && v.column === text.length + 1,
      `the question "${text}"`);
  }

  ended() {
    return this.until((v) => !v.state.running && v.state.exitCode !== null, 'the program to end');
  }

  // Keys as a user types them, into whatever has the focus.
  async typeLine(text) {
    await this.page.keyboard.type(text);
    await this.page.keyboard.press('Enter');
  }

  async press(key, modifier) {
    if (modifier) await this.page.keyboard.down(modifier);
    await this.page.keyboard.press(key);
    if (modifier) await this.page.keyboard.up(modifier);
  }

  async answer(prompts, answers) {
    for (let i = 0; i < prompts.length; i++) {
      await this.waitingAt(prompts[i]);
      await this.typeLine(answers[i]);
    }
  }

  // Clicks "Save text" (or the button `selector` names) and gives the file it downloads.
  async savedText(selector = '#save') {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'saved-'));
    try {
      const cdp = await this.page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', {
        behavior: 'allow', downloadPath: dir, browserContextId: this.context.id,
      });
      await this.page.click(selector);
      const deadline = Date.now() + TIMEOUT;
      for (;;) {
        const done = fs.readdirSync(dir).filter((f) => !f.endsWith('.crdownload'));
        if (done.length === 1) {
          // A download is renamed to its name when complete.
          return { name: done[0], text: fs.readFileSync(path.join(dir, done[0]), 'utf8') };
        }
        if (Date.now() > deadline) throw new Error('no download from ' + selector);
        await new Promise((r) => setTimeout(r, 20));
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  async screenshot(name, fullPage = false) {
    fs.mkdirSync(screens, { recursive: true });
    const file = path.join(screens, name + '.png');
    await this.page.screenshot({ path: file, fullPage });
    return file;
  }

  // axe-core's violations on the page as it is now (axe comes from npm, as
  // web/package-lock.json pins it), each as "rule: target ...".
  // `frame`: a frame of the page to check instead (axe-core runs in it).
  async axeViolations(frame = this.page) {
    if (!await frame.evaluate(() => 'axe' in window)) {
      await frame.addScriptTag({ path: require.resolve('axe-core/axe.min.js') });
    }
    return frame.evaluate(async () => {
      const result = await window.axe.run(document);
      return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')}: ${n.failureSummary}`));
    });
  }

  // What the page put on the clipboard (the context lets it read and write there).
  async allowClipboard(origin) {
    await this.context.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  }
  clipboard() {
    return this.page.evaluate(() => navigator.clipboard.readText());
  }

  // Taps one of the touch keys under the terminal by its name.
  async tapKey(name) {
    const key = await this.page.$(`#keys button[data-key="${name}"]`);
    if (!key) throw new Error('no touch key ' + name);
    await key.tap();
  }
}

export const ROOTMOD_PROMPTS = ['Enter a = ', 'Enter p = '];
export const MULWALK_PROMPTS = ['where d = ', '  a = ', '  b = ', '    m = '];
export const PAUSE_TEXT = expected.pause_text;
