// The page as an installed app: its manifest and icons, Chromium's
// installability check, a reload and a start from the home screen with the
// network off after one visit, and a new build's files replacing the old at
// the next visit. In the browser's default context (where an app can be
// installed), of a browser of its own.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { ROOTMOD_PROMPTS, Tab, onTab, shareBrowser, printMode, root, site, startServer, textRows } from './support.mjs';

const shared = shareBrowser();

async function withTab(url, query, body) {
  return onTab(await Tab.open(shared.browser, url, query, { context: shared.browser.defaultBrowserContext() }), body);
}

// Waits until the site's service worker controls the page.
function controlled(page) {
  return page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 15000 });
}

// A PNG's width and height, from its header.
function pngSize(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', `${file} is a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe('installable and offline', () => {
  test('the manifest, its icons made by the build, no installability error, the site under 1.25 MB', () => withTab(shared.server.url, '', async (tab) => {
    const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.json'), 'utf8'));
    assert.equal(manifest.display, 'standalone');
    assert.ok(manifest.name && manifest.short_name && manifest.theme_color && manifest.start_url);
    const icons = Object.fromEntries(manifest.icons.map((i) => [i.sizes, i.src]));
    for (const size of [192, 512]) {
      assert.deepEqual(pngSize(path.join(site, icons[`${size}x${size}`])), [size, size], `the ${size} px icon`);
    }
    await controlled(tab.page);
    const cdp = await tab.page.createCDPSession();
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'installability errors');
    const all = fs.readdirSync(site);
    const files = all.filter((f) => !/\.(gz|br)$/.test(f));
    const bytes = files.reduce((sum, f) => sum + fs.statSync(path.join(site, f)).size, 0);
    // Each program's module carries print mode, the documents and the
    // sheets for the Practice panel (about 0.73 MB of the two, the code that
    // never waits left out of Asyncify's and built for size): 1.23 MB in all.
    assert.ok(bytes < 1250000, `the site: ${bytes} bytes`);
    // Beside each file but the icons its gzip and brotli copies, the same bytes.
    const copied = files.filter((f) => !f.endsWith('.png'));
    assert.deepEqual(all.filter((f) => /\.(gz|br)$/.test(f)).sort(),
      copied.flatMap((f) => [f + '.br', f + '.gz']).sort(), 'the precompressed copies');
    for (const f of copied) {
      const bytesOf = (name) => fs.readFileSync(path.join(site, name));
      assert.ok(zlib.gunzipSync(bytesOf(f + '.gz')).equals(bytesOf(f)), f + '.gz');
      assert.ok(zlib.brotliDecompressSync(bytesOf(f + '.br')).equals(bytesOf(f)), f + '.br');
    }
    // The service worker keeps the files themselves, not their copies.
    const kept = JSON.parse(/const FILES = (\[.*\]);/.exec(fs.readFileSync(path.join(site, 'sw.js'), 'utf8'))[1]);
    assert.deepEqual(kept.sort(), ['./', ...files.filter((f) => f !== 'sw.js')].sort(), 'what the service worker keeps');
  }));

  test('after one visit: a reload and the home screen with the network off', () => withTab(shared.server.url, '?program=rootmod', async (tab) => {
    const page = tab.page;
    await tab.waitingAt(ROOTMOD_PROMPTS[0]);
    await controlled(page);
    const fetched = [];
    // The page's own copies (blob: URLs of the programs and the runs' worker) are no fetch.
    page.on('response', (r) => r.url().startsWith('blob:') || fetched.push({ url: r.url(), worker: r.fromServiceWorker() }));
    await tab.offline(true);
    try {
      // A reload of a link with the answers.
      await page.goto(shared.server.url + '?program=rootmod&answers=10,13');
      const v = await tab.ended();
      assert.deepEqual(v.all, textRows(printMode('rootmod', ['10', '13']).text), 'offline, from the link');
      // The app's start address, as the home screen opens it.
      await page.goto(new URL(JSON.parse(fs.readFileSync(path.join(site, 'manifest.json'))).start_url, shared.server.url).href);
      await page.waitForFunction(() => window.numtheory && window.numtheory.state.program === null);
      await page.click('#choice button[data-program="mulwalk"]');
      await tab.until((w) => w.screen[1] === 'where d =', 'mulwalk offline');
      assert.ok(fetched.length > 0 && fetched.every((f) => f.worker), 'everything from the service worker');
    } finally {
      await tab.offline(false);
    }
  }));

  test('a new build replaces the old files at the next visit', async () => {
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'site-'));
    fs.cpSync(site, copy, { recursive: true });
    const local = await startServer(copy);
    try {
      const buildOf = () => /const BUILD = "([0-9a-f]+)"/.exec(fs.readFileSync(path.join(copy, 'sw.js'), 'utf8'))[1];
      const cachesNow = (page) => page.evaluate(() => caches.keys());
      await withTab(local.url, '?program=rootmod', async (tab) => {
        await controlled(tab.page);
        const old = buildOf();
        assert.ok((await cachesNow(tab.page)).every((n) => n.endsWith(old)));
        // The next build: one file changed, the service worker made anew. The
        // changed file keeps its old modification time, as it does when a
        // build is deployed within the second of a visit (the server's
        // Last-Modified has whole seconds): it must be fetched all the same.
        const before = fs.statSync(path.join(copy, 'style.css')).mtime;
        fs.appendFileSync(path.join(copy, 'style.css'), '/* the next build */\n');
        fs.utimesSync(path.join(copy, 'style.css'), before, before);
        const made = spawnSync('node', [path.join(root, 'web', 'site.mjs'), copy], { encoding: 'utf8' });
        assert.equal(made.status, 0, made.stderr);
        const next = buildOf();
        assert.notEqual(next, old, 'a new build name');
        await tab.page.reload();
        await tab.page.waitForFunction(async (name) => {
          const names = await caches.keys();
          return names.length === 1 && names[0].endsWith(name);
        }, { timeout: 15000 }, next);
        await tab.offline(true);
        try {
          await tab.page.reload();
          await tab.waitingAt(ROOTMOD_PROMPTS[0]);
          const css = await tab.page.evaluate(() => fetch('style.css').then((r) => r.text()));
          assert.match(css, /the next build/, 'the new files, offline');
        } finally {
          await tab.offline(false);
        }
      });
    } finally {
      local.stop();
      fs.rmSync(copy, { recursive: true, force: true });
    }
  });
});
