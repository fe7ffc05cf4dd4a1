// The last step of building the site (scripts/web.sh): node web/site.mjs SITE
//   - draws the app icons, icon-192.png and icon-512.png (a console with the
//     congruence sign and a cursor), as PNG files written here;
//   - leaves the comments out of the page's own scripts;
//   - writes SITE/sw.js from web/sw.js with this build's name, a hash of
//     every other file of the site, and the list of those files, so that each
//     build's service worker keeps its own cache and replaces the last one's;
//   - writes beside each file but the icons its gzip (FILE.gz, at level 9)
//     and brotli (FILE.br, at quality 11) copies, for a server that sends a
//     file's precompressed copy to a browser that takes it (nginx's
//     gzip_static and brotli_static, Apache's MultiViews); the service worker
//     keeps the files themselves. The same files give the same copies.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';
import { createRequire } from 'node:module';
import zlib from 'node:zlib';

const web = path.dirname(fileURLToPath(import.meta.url));
const site = process.argv[2];
if (!site || !fs.existsSync(site)) {
  console.error('usage: node web/site.mjs SITE-FOLDER');
  process.exit(2);
}

// --- PNG: 8-bit RGB, each row unfiltered, one zlib stream. ---

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
function png(size, pixel) {
  const raw = Buffer.alloc(size * (1 + size * 3));
  for (let y = 0; y < size; y++) {
    const row = y * (1 + size * 3);
    raw[row] = 0;  // no filter
    for (let x = 0; x < size; x++) raw.set(pixel(x, y), row + 1 + x * 3);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits, RGB, deflate, no filter kinds, no interlace
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The icon in a square of side 1: the page's colour around a black screen
// with a grey edge, on it the three bars of ≡ and a block cursor. Rounded
// corners would need a transparent background: launchers put their own mask.
const page = [0x20, 0x24, 0x28];
const edge = [0x70, 0x7a, 0x84];
const black = [0, 0, 0];
const glyph = [0xd0, 0xd0, 0xd0];
const cursor = [0x8c, 0xcf, 0xff];
const inside = (u, v, [x0, y0, x1, y1]) => u >= x0 && u < x1 && v >= y0 && v < y1;
function icon(size) {
  return png(size, (x, y) => {
    const u = (x + 0.5) / size;
    const v = (y + 0.5) / size;
    if (!inside(u, v, [0.1, 0.18, 0.9, 0.82])) return page;
    if (!inside(u, v, [0.125, 0.205, 0.875, 0.795])) return edge;
    for (const top of [0.33, 0.45, 0.57]) if (inside(u, v, [0.22, top, 0.56, top + 0.06])) return glyph;
    if (inside(u, v, [0.62, 0.57, 0.72, 0.63])) return cursor;
    return black;
  });
}
for (const size of [192, 512]) fs.writeFileSync(path.join(site, `icon-${size}.png`), icon(size));

// --- The page's own scripts, without their comments. ---

// The copies the site serves leave out the scripts' comments (a third of
// page.js as gzip sends it, before the first question); web/ keeps them.
// acorn (Debian's node-acorn, which emscripten depends on) finds them
// exactly; a comment alone on its lines goes with its lines.
const acornFolder = [...(process.env.NODE_PATH || '').split(':').filter(Boolean), '/usr/share/nodejs']
  .map((folder) => path.join(folder, 'acorn')).find((folder) => fs.existsSync(folder));
if (!acornFolder) {
  console.error('site.mjs: acorn is missing (Debian: apt-get install node-acorn)');
  process.exit(1);
}
const acorn = createRequire(import.meta.url)(acornFolder);
function withoutComments(text, name) {
  const comments = [];
  acorn.parse(text, { ecmaVersion: 'latest', sourceType: 'script', onComment: comments, locations: false });
  let out = '';
  let at = 0;
  for (const c of comments) {
    let from = c.start;
    let to = c.end;
    const lineStart = text.lastIndexOf('\n', from - 1) + 1;
    const lineEnd = text.indexOf('\n', to) === -1 ? text.length : text.indexOf('\n', to);
    if (/^[ \t]*$/.test(text.slice(Math.max(lineStart, at), from)) && /^[ \t]*$/.test(text.slice(to, lineEnd))) {
      // Alone on its lines: the lines go, their line break with them.
      from = Math.max(lineStart, at);
      to = Math.min(lineEnd + 1, text.length);
      out += text.slice(at, from);
    } else {
      // Beside code: a blank in its place, a line break for one that spans
      // lines (it ends a statement as a line break does).
      out += text.slice(at, from).replace(/[ \t]+$/, '') + (c.type === 'Block' && /\n/.test(c.value) ? '\n' : c.type === 'Line' ? '' : ' ');
    }
    at = to;
  }
  out += text.slice(at);
  new vm.Script(out, { filename: name });  // throws on a script the removal broke
  return out;
}
for (const f of ['page.js', 'worker.js', 'practice.js']) {
  const file = path.join(site, f);
  fs.writeFileSync(file, withoutComments(fs.readFileSync(file, 'utf8'), f));
}

// --- The service worker of this build. ---

const compressed = (f) => /\.(gz|br)$/.test(f);
for (const f of fs.readdirSync(site)) if (compressed(f)) fs.rmSync(path.join(site, f));
const files = fs.readdirSync(site).filter((f) => f !== 'sw.js' && fs.statSync(path.join(site, f)).isFile()).sort();
const hash = crypto.createHash('sha256');
for (const f of files) {
  hash.update(f + '\0');
  hash.update(fs.readFileSync(path.join(site, f)));
  hash.update('\0');
}
const build = hash.digest('hex').slice(0, 16);
const worker = fs.readFileSync(path.join(web, 'sw.js'), 'utf8')
  .replace("'@BUILD@'", JSON.stringify(build))
  .replace("'@FILES@'", JSON.stringify(['./', ...files]));
fs.writeFileSync(path.join(site, 'sw.js'), withoutComments(worker, 'sw.js'));

// --- The precompressed copies. ---

let copies = 0;
for (const f of [...files, 'sw.js']) {
  if (f.endsWith('.png')) continue;  // compressed already
  const bytes = fs.readFileSync(path.join(site, f));
  fs.writeFileSync(path.join(site, f + '.gz'), zlib.gzipSync(bytes, { level: 9 }));
  fs.writeFileSync(path.join(site, f + '.br'), zlib.brotliCompressSync(bytes, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }));
  copies += 2;
}
console.log(`site build ${build}: ${files.length + 1} files, ${copies} compressed copies`);
