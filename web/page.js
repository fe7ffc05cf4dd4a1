// The page: one xterm.js terminal fixed at 80x25 and one program at a time in
// it, each run a fresh instance of that program's WebAssembly module. The
// module's platform layer talks to a Host (below): bytes out to the terminal,
// bytes in from its keyboard with a deadline, and at the end the plain text of
// the session for "Save text". Everything else (escape sequences, key
// decoding, the screen model) is the program's own, as on a real terminal.
'use strict';

(function () {
  const programs = ['mulwalk', 'rootmod'];
  const encoder = new TextEncoder();

  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 5000,
    cursorBlink: true,
    fontFamily: '"DejaVu Sans Mono", "Cascadia Mono", Consolas, "Liberation Mono", Menlo, monospace',
    fontSize: 16,
    theme: { background: '#000000', foreground: '#c0c0c0', cursor: '#c0c0c0' },
  });
  term.open(document.getElementById('terminal'));

  const statusLine = document.getElementById('status');
  const againButton = document.getElementById('again');
  const saveButton = document.getElementById('save');
  const choiceButtons = document.querySelectorAll('#choice button');

  // One run's connection to the terminal. A run that has been left (another
  // program chosen) is detached: its pending read never completes and its
  // output goes nowhere, so an old instance cannot disturb the new one.
  class Host {
    constructor(program) {
      this.program = program;
      this.columns = term.cols;
      this.rows = term.rows;
      this.input = [];       // bytes typed and not yet read
      this.reader = null;    // the waiting read: {resolve, timer}
      this.attached = true;
      this.plainText = null; // the session's text, given by the program at its end
    }
    // Program side.
    write(bytes) {
      if (this.attached) term.write(bytes);
    }
    writeLine(text) {  // standard output, which is the terminal here
      if (this.attached) term.write(encoder.encode(text + '\r\n'));
    }
    // Up to `max` bytes once at least one is there; none after timeoutMs
    // (negative: wait for ever).
    read(max, timeoutMs) {
      if (this.input.length > 0 || timeoutMs === 0) return Promise.resolve(this.take(max));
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
    }
    // What is there, without waiting.
    take(max) {
      return Uint8Array.from(this.input.splice(0, max));
    }
    transcript(text) {
      this.plainText = text;
    }
    // Page side: keys from the terminal, and its answers to queries.
    feed(data) {
      if (!this.attached) return;
      for (const b of encoder.encode(data)) this.input.push(b);
      const reader = this.reader;
      if (reader) {
        this.reader = null;
        if (reader.timer !== null) clearTimeout(reader.timer);
        reader.resolve();
      }
    }
  }

  // What the page is doing; the tests read it too.
  const state = { program: null, running: false, exitCode: null, runs: 0, failure: null, endedAt: null };
  let host = null;

  term.onData((data) => host && host.feed(data));
  term.onBinary((data) => host && host.feed(data));
  // Ctrl-Break, where a keyboard has one, is Ctrl-C as in a terminal.
  term.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keydown' && (event.key === 'Cancel' || (event.ctrlKey && event.key === 'Pause'))) {
      if (host) host.feed('\x03');
      return false;
    }
    return true;
  });

  // Each program's script defines its module factory. Both it and the
  // program's code are fetched once and kept, so that "Run again" and a change
  // of program need the network no more: the page works offline once loaded.
  const loaded = {};
  function load(name) {
    if (!loaded[name]) {
      const script = new Promise((resolve, reject) => {
        const tag = document.createElement('script');
        tag.src = name + '.js';
        tag.onload = () => resolve(window['create_' + name]);
        tag.onerror = () => reject(new Error('cannot load ' + tag.src));
        document.head.appendChild(tag);
      });
      const code = fetch(name + '.wasm').then((r) => {
        if (!r.ok) throw new Error('cannot load ' + name + '.wasm');
        return r.arrayBuffer();
      });
      loaded[name] = Promise.all([script, code]);
      loaded[name].catch(() => { delete loaded[name]; });
    }
    return loaded[name];
  }

  function show(text) {
    statusLine.textContent = text;
  }

  async function start(name) {
    if (host) host.attached = false;
    const mine = host = new Host(name);
    state.program = name;
    state.running = true;
    state.exitCode = null;
    state.failure = null;
    state.runs += 1;
    againButton.disabled = true;
    saveButton.disabled = true;
    for (const b of choiceButtons) b.setAttribute('aria-pressed', String(b.dataset.program === name));
    history.replaceState(null, '', '?program=' + name);
    document.title = name;
    term.reset();
    term.focus();
    show(name + ' is loading ...');
    try {
      const [factory, code] = await load(name);
      if (mine !== host) return;
      const module = await factory({
        tty: mine,
        print: (text) => mine.writeLine(text),
        printErr: (text) => console.warn(name + ': ' + text),
        wasmBinary: code,
      });
      if (mine !== host) return;
      show(name + ' is running.');
      // The other program too, in the background, for working offline.
      for (const other of programs) if (other !== name) setTimeout(() => load(other).catch(() => {}), 500);
      const exit = await module.ccall('main', 'number', [], [], { async: true });
      // xterm.js parses what it is given later; the end is shown once the
      // program's last text is on the terminal.
      await new Promise((resolve) => term.write('', resolve));
      if (mine !== host) return;
      ended(name, exit);
    } catch (error) {
      if (mine !== host) return;
      state.running = false;
      state.failure = String(error);
      show(name + ' failed: ' + error);
      againButton.disabled = false;
    }
  }

  function ended(name, code) {
    state.endedAt = performance.now();
    state.running = false;
    state.exitCode = code;
    const how = code === 255 ? ' (stopped with Ctrl-C)' : code >= 100 && code < 255 ? ' (run-time error)' : '';
    show(name + ' ended with exit code ' + code + how + '.');
    againButton.disabled = false;
    saveButton.disabled = host.plainText === null;
    againButton.focus();
  }

  // The text of the finished session, as the program's print mode writes it.
  function sessionText() {
    return host && !state.running ? host.plainText : null;
  }

  function save() {
    const text = sessionText();
    if (text === null) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
    link.download = state.program + '.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  for (const b of choiceButtons) b.addEventListener('click', () => start(b.dataset.program));
  againButton.addEventListener('click', () => state.program && start(state.program));
  saveButton.addEventListener('click', save);

  window.numtheory = { term, state, sessionText, start };

  const asked = new URLSearchParams(location.search).get('program');
  if (programs.includes(asked)) {
    start(asked);
  } else {
    choiceButtons[0].focus();
  }
})();
