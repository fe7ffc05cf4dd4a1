// The notices of what the site's programs carry from the Emscripten
// package they are built with, for LICENSE.emscripten.txt (scripts/web.sh):
//   node web/licences.mjs COPYRIGHT MUSL-COPYRIGHT APACHE-2.0 > FILE
// COPYRIGHT is Debian's machine-readable copyright file of the emscripten
// package, MUSL-COPYRIGHT musl's own, APACHE-2.0 the licence's full text.
// The programs hold Emscripten's JavaScript runtime and, compiled in, musl
// (the C library), libc++ and libc++abi (the C++ library), compiler-rt and
// dlmalloc: their paragraphs of the copyright file are written out, with the
// licences they name, then musl's notice and the Apache licence whole.
import fs from 'node:fs';

const [copyright, musl, apache] = process.argv.slice(2);
if (!apache) {
  console.error('usage: node web/licences.mjs COPYRIGHT MUSL-COPYRIGHT APACHE-2.0');
  process.exit(2);
}
const paragraphs = fs.readFileSync(copyright, 'utf8').split(/\n\s*\n/);
const field = (paragraph, name) => {
  const m = new RegExp('^' + name + ':(.*(?:\\n[ \\t].*)*)', 'm').exec(paragraph);
  return m ? m[1].split('\n').map((l) => l.trim()).filter(Boolean) : null;
};

// The Files paragraphs of the parts the programs carry.
const wanted = ['*', 'system/lib/libc/musl/*', 'system/lib/compiler-rt/*', 'system/lib/dlmalloc.c'];
const chosen = paragraphs.filter((p) => {
  const files = field(p, 'Files');
  return files && files.some((f) => wanted.includes(f));
});
if (chosen.length !== wanted.length) {
  console.error(`licences.mjs: ${copyright} has ${chosen.length} of the ${wanted.length} paragraphs looked for`);
  process.exit(1);
}
// The licences they name ("A or B", "A and B"), given on their own.
const names = new Set(chosen.flatMap((p) => field(p, 'License')[0].replace(/[()]/g, '').split(/ or | and /)));
names.add('Apache-2.0 with LLVM exception');  // libc++ and libc++abi, as their sources say
const licences = paragraphs.filter((p) => !field(p, 'Files') && field(p, 'License') &&
  names.has(field(p, 'License')[0]));

process.stdout.write(`The programs of this site (mulwalk.js and mulwalk.wasm, rootmod.js and
rootmod.wasm) are built with Emscripten and hold its JavaScript runtime and,
compiled in, parts of the system libraries it comes with: musl (the C
library), libc++ and libc++abi (the C++ library, under the Apache License
2.0 with LLVM exceptions, as their sources say), compiler-rt and dlmalloc.
Their notices follow, as Debian's emscripten package states them in its
copyright file, then musl's own notice and the Apache License whole.

${chosen.join('\n\n')}

${licences.join('\n\n')}

----------------------------------------------------------------------------
musl's notice (system/lib/libc/musl/COPYRIGHT)

${fs.readFileSync(musl, 'utf8').trimEnd()}

----------------------------------------------------------------------------
The Apache License, Version 2.0

${fs.readFileSync(apache, 'utf8').trimEnd()}
`);
