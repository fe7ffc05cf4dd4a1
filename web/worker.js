// One run of a program, in a worker of its own, so that the page never
// waits for it: a long search or a sheet of a hundred exercises leaves the
// page free, and ending a run is ending its worker. page.js starts one for
// every run (or ahead of it) with the messages
//   { type: 'prepare', script, code, program } (or none: a worker named by the program)
//   { type: 'run', program, args, answers, columns, rows, terminal, tryIt }
// (script: the URL of the program's module script; code: its WebAssembly
// bytes; args: a command line, or null for the dialogue; answers: a link's
// answers, typed as the questions come; terminal: whether the page has its
// terminal, which answers the program's cursor query, or the worker does;
// tryIt: "Your turn", a tutor asking for the run's values)
// and sends { type: 'keys', bytes }
// as they are typed. The module's platform layer (common/platform/web/)
// talks to the host below, Module.tty, and the host to the page in
// messages: { type: 'write', bytes } for the terminal, 'stdout' for a
// command line's standard output, 'waiting', 'pausing', 'answered',
// 'fragment', 'document', 'taken', 'transcript', and a tutor's 'draft',
// 'verdict' and 'tally', as web/session.cpp tells them, and at the end
// { type: 'exit', code } or { type: 'failed', message }.
'use strict';

const encoder = new TextEncoder();
const post = (message, transfer) => self.postMessage(message, transfer || []);

const host = {
  program: '',
  columns: 80,
  rows: 25,
  outputIsTerminal: true,
  input: [],         // bytes typed and not yet read
  reader: null,      // the waiting read: { resolve, timer }
  link: [],          // the link's answers not yet typed
  waitingFor: 0,     // 1 a line, 2 a pause, 3 a tutor's question, 0 nothing
  tryIt: false,      // "Your turn"

  answersCursor: false,  // the page has no terminal yet: the first cursor query is answered here
  write(bytes) {
    if (this.answersCursor && bytes.length >= 4 && new TextDecoder().decode(bytes).includes('\x1b[6n')) {
      // The run starts at the top left of a fresh terminal, and the page's
      // terminal never changes its size, after which alone a program asks again.
      this.answersCursor = false;
      this.feed(encoder.encode('\x1b[1;1R'));
    }
    post({ type: this.outputIsTerminal ? 'write' : 'stdout', bytes }, [bytes.buffer]);
  },
  // Up to `max` bytes once at least one is there; none after timeoutMs
  // (negative: wait for ever). A line about to wait for its first key gets
  // the link's next answer, typed with its Enter.
  read(max, timeoutMs) {
    if (this.input.length === 0 && timeoutMs < 0 && this.waitingFor === 1 && this.link.length > 0) {
      this.type(this.link.shift() + '\r');
    }
    if (this.input.length > 0 || timeoutMs === 0) return Promise.resolve(this.take(max));
    if (this.waitingFor === 2) post({ type: 'pausing' });
    return new Promise((resolve) => {
      const reader = { resolve: () => resolve(this.take(max)), timer: null };
      if (timeoutMs > 0) {
        reader.timer = setTimeout(() => {
          this.reader = null;
          reader.resolve();
        }, timeoutMs);
      }
      this.reader = reader;
    });
  },
  // What is there, without waiting.
  take(max) {
    return Uint8Array.from(this.input.splice(0, max));
  },
  waiting(what, prompt, hint) {
    this.waitingFor = what;
    post({ type: 'waiting', what, prompt, hint });
  },
  fragment(section, html) { post({ type: 'fragment', section, html }); },
  document(html) { post({ type: 'document', html }); },
  taken(answer) { post({ type: 'taken', answer }); },
  answered(text) { post({ type: 'answered', text }); },
  transcript(text) { post({ type: 'transcript', text }); },
  draft(section, html) { post({ type: 'draft', section, html }); },
  verdict(kind, first, said) { post({ type: 'verdict', kind, first, said }); },
  tally(text) { post({ type: 'tally', text }); },

  feed(bytes) {
    for (const b of bytes) this.input.push(b);
    const reader = this.reader;
    if (reader) {
      this.reader = null;
      if (reader.timer !== null) clearTimeout(reader.timer);
      reader.resolve();
    }
  },
  type(text) {
    for (const b of encoder.encode(text)) this.input.push(b);
  },
};

// The program's module made ready ahead of its run (compiled and
// instantiated), for a run that starts the moment it is asked for.
let made = null;
const prepared = new Promise((resolve) => { made = resolve; });  // a run may be asked for before
function prepare(order) {
  importScripts(order.script);
  made(self['create_' + order.program]({
    tty: host,
    // Standard output through the C library: the terminal, or the command line's text.
    print: (text) => host.write(encoder.encode(text + (host.outputIsTerminal ? '\r\n' : '\n'))),
    printErr: (text) => post({ type: 'stderr', text }),
    wasmBinary: order.code,
  }));
}

// For a worker made from the site's own worker.js and named by a program
// (index.html's, for the program a link asks for): the program's files
// fetched here at its start, so that they need no turn of the page's
// thread, busy with the page meanwhile (even a message to the worker waits
// for one); sent back for the page to keep, and the program made ready.
async function fetchAndPrepare(order) {
  const got = (file, as) => fetch(file).then((r) => {
    if (!r.ok) throw new Error('cannot load ' + file + ': ' + r.status + ' ' + r.statusText);
    return r[as]();
  });
  let files;
  try {
    files = await Promise.all([got(order.program + '.js', 'blob'), got(order.program + '.wasm', 'arrayBuffer')]);
  } catch (error) {
    post({ type: 'unfetched', message: String(error) });
    return;
  }
  const [script, code] = files;
  post({ type: 'files', script, code });
  prepare({ script: URL.createObjectURL(script), code, program: order.program });
}

async function run(order) {
  Object.assign(host, { program: order.program, columns: order.columns, rows: order.rows,
    outputIsTerminal: order.args === null, link: [...order.answers], answersCursor: !order.terminal,
    tryIt: Boolean(order.tryIt) });
  const module = await prepared;
  const code = order.args === null
    ? await module.ccall('main', 'number', [], [], { async: true })
    : module.callMain(order.args);
  post({ type: 'exit', code });
}

// A run resumed after a wait goes on from a timer or a message, outside
// run()'s promise: what fails there fails the run the same way.
self.addEventListener('error', (event) => post({ type: 'failed', message: String(event.message) }));
self.addEventListener('unhandledrejection', (event) => post({ type: 'failed', message: String(event.reason) }));

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'keys') {
    host.feed(message.bytes);
  } else if (message.type === 'prepare') {
    try {
      prepare(message);
    } catch (error) {
      post({ type: 'failed', message: String(error) });
    }
  } else if (message.type === 'run') {
    run(message).catch((error) => post({ type: 'failed', message: String(error) }));
  }
};

// The worker's name, not its address: one from the service worker's cache
// has the address of the file kept, without a query.
if (self.name === 'mulwalk' || self.name === 'rootmod') {
  fetchAndPrepare({ program: self.name }).catch((error) => post({ type: 'failed', message: String(error) }));
}
