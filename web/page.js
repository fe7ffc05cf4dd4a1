// The page: one xterm.js terminal fixed at 80x25 and one program at a time in
// it, each run a fresh instance of that program's WebAssembly module. The
// module's platform layer talks to a Host (below): bytes out to the terminal,
// bytes in from its keyboard with a deadline, what the program waits for (a
// typed line, a pause), each line it read, and at the end the plain text of
// the session for "Save text" and "Copy text". Everything else (escape
// sequences, key decoding, the screen model) is the program's own, as on a
// real terminal.
//
// Around the terminal: its font sized to the width there is (80 columns
// always), the touch keys, the themes, the screen reader mode, the link that
// types a run's answers (?program=NAME&answers=A,B,...), and the service
// worker (sw.js) that keeps the site for working offline.
'use strict';

(function () {
  const programs = ['mulwalk', 'rootmod'];
  const encoder = new TextEncoder();
  const byId = (id) => document.getElementById(id);

  // Settings kept between visits; a browser that keeps none still works.
  const remembered = {
    get(name) {
      try { return localStorage.getItem('numtheory.' + name); } catch (e) { return null; }
    },
    set(name, value) {
      try { localStorage.setItem('numtheory.' + name, String(value)); } catch (e) { /* not kept */ }
    },
  };

  const themes = {
    dark: { background: '#000000', foreground: '#c0c0c0', cursor: '#c0c0c0', cursorAccent: '#000000',
      selectionBackground: '#4a6a8a' },
    light: { background: '#ffffff', foreground: '#1a1a1a', cursor: '#1a1a1a', cursorAccent: '#ffffff',
      selectionBackground: '#b4d0ec' },
  };
  const pageColours = { dark: '#202428', light: '#f4f4ef' };
  const fontFamily = '"DejaVu Sans Mono", "Cascadia Mono", Consolas, "Liberation Mono", Menlo, "Roboto Mono", ' +
    '"Droid Sans Mono", monospace';
  const COMFORTABLE = 20;  // px: the text size where the width allows it
  const SMALLEST = 6;      // px: A− goes no lower (a narrower screen still gets its 80 columns)

  // Each program's script defines its module factory. Both it and the
  // program's code are fetched once and kept, so that "Run again" and a change
  // of program need the network no more.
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

  // The program a link asks for starts loading at once, beside the terminal's setup.
  const asked = new URLSearchParams(location.search).get('program');
  if (programs.includes(asked)) load(asked).catch(() => {});

  // --- The text size: 80 columns in the width there is. ---

  // A cell's width per pixel of font size, measured as xterm.js measures it.
  let advance = 0;
  function cellAdvance() {
    if (!advance) {
      const context = document.createElement('canvas').getContext('2d');
      context.font = '100px ' + fontFamily;
      advance = context.measureText('W').width / 100 || 0.6;
    }
    return advance;
  }

  const px = (value) => parseFloat(value) || 0;
  // The width the terminal's cells may take: the page's, less the margins.
  function room() {
    const body = getComputedStyle(document.body);
    const box = getComputedStyle(terminalBox);
    return document.documentElement.clientWidth - px(body.paddingLeft) - px(body.paddingRight) -
      px(box.paddingLeft) - px(box.paddingRight) - px(box.borderLeftWidth) - px(box.borderRightWidth);
  }

  function preferredSize() {
    const kept = Number(remembered.get('fontSize'));
    return kept >= 1 && kept <= 200 ? kept : COMFORTABLE;
  }
  function fittingSize() {
    return Math.floor((room() / (80 * cellAdvance())) * 10) / 10;
  }
  const terminalBox = byId('terminal');
  const lightSystem = matchMedia('(prefers-color-scheme: light)');
  // Theme and text size are known before the terminal is made, so that it
  // is laid out once.
  let terminalTheme = theme();
  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 5000,
    cursorBlink: true,
    fontFamily,
    fontSize: Math.min(preferredSize(), fittingSize()),
    theme: themes[terminalTheme],
  });
  term.open(terminalBox);

  const statusLine = byId('status');
  const againButton = byId('again');
  const saveButton = byId('save');
  const copyTextButton = byId('copy-text');
  const copyLinkButton = byId('copy-link');
  const choiceButtons = document.querySelectorAll('#choice button');
  const keysRow = byId('keys');
  const keyButtons = keysRow.querySelectorAll('button');
  const continueButton = byId('continue');
  const smallerButton = byId('smaller');
  const largerButton = byId('larger');
  const lightButton = byId('light');
  const readerButton = byId('reader');
  const touchButton = byId('touch');

  // One run's connection to the terminal. A run that has been left (another
  // program chosen) is detached: its pending read never completes and its
  // output goes nowhere, so an old instance cannot disturb the new one.
  class Host {
    constructor(program, answers) {
      this.program = program;
      this.columns = term.cols;
      this.rows = term.rows;
      this.input = [];         // bytes typed and not yet read
      this.reader = null;      // the waiting read: {resolve, timer}
      this.attached = true;
      this.plainText = null;   // the session's text, given by the program at its end
      this.link = [...answers];  // the link's answers not yet typed
      this.answers = [];       // the lines the program has read
      this.waitingFor = 0;     // 1 a line, 2 a pause, 0 nothing
    }
    // Program side.
    write(bytes) {
      if (this.attached) term.write(bytes);
    }
    writeLine(text) {  // standard output, which is the terminal here
      if (this.attached) term.write(encoder.encode(text + '\r\n'));
    }
    // Up to `max` bytes once at least one is there; none after timeoutMs
    // (negative: wait for ever). A line about to wait for its first key gets
    // the link's next answer, typed with its Enter.
    read(max, timeoutMs) {
      if (this.input.length === 0 && timeoutMs < 0 && this.waitingFor === 1 && this.link.length > 0) {
        this.type(this.link.shift() + '\r');
      }
      if (this.input.length > 0 || timeoutMs === 0) return Promise.resolve(this.take(max));
      if (this.waitingFor === 2) pausing(this, true);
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
    waiting(what) {
      this.waitingFor = what;
      if (what !== 2) pausing(this, false);
    }
    answered(text) {
      this.answers.push(text);
    }
    transcript(text) {
      this.plainText = text;
    }
    // Page side: keys from the terminal, and its answers to queries.
    feed(data) {
      if (!this.attached) return;
      this.type(data);
      const reader = this.reader;
      if (reader) {
        this.reader = null;
        if (reader.timer !== null) clearTimeout(reader.timer);
        reader.resolve();
      }
    }
    type(text) {
      for (const b of encoder.encode(text)) this.input.push(b);
    }
  }

  // What the page is doing; the tests read it too.
  const state = { program: null, running: false, exitCode: null, runs: 0, failure: null, endedAt: null };
  let host = null;
  let given = [];  // the answers the current run started with, for "Run again"

  term.onData((data) => host && host.feed(data));
  term.onBinary((data) => host && host.feed(data));
  term.attachCustomKeyEventHandler((event) => {
    // Ctrl-Break, where a keyboard has one, is Ctrl-C as in a terminal.
    if (event.type === 'keydown' && (event.key === 'Cancel' || (event.ctrlKey && event.key === 'Pause'))) {
      if (host) host.feed('\x03');
      return false;
    }
    // Tab moves the focus on through the page, as everywhere else on it: the
    // programs take no Tab in a line.
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) return false;
    return true;
  });

  // The text size shown: the preferred one (A− and A+ set it), within what fits.
  let preferred = preferredSize();
  let fitting = COMFORTABLE;
  function fitText() {
    const width = room();
    fitting = fittingSize();
    let size = Math.min(preferred, fitting);
    if (term.options.fontSize !== size) term.options.fontSize = size;
    // The cells round to device pixels: a step smaller until the screen is in the room.
    const cells = terminalBox.querySelector('.xterm-screen');
    for (let i = 0; i < 20 && cells && cells.getBoundingClientRect().width > width && size > 1; i++) {
      size = Math.round((size - 0.1) * 10) / 10;
      fitting = size;
      term.options.fontSize = size;
    }
    smallerButton.disabled = size <= Math.min(SMALLEST, fitting);
    largerButton.disabled = size >= fitting;
  }

  function resize(by) {
    const now = term.options.fontSize;
    preferred = by > 0 ? Math.min(fitting, now + by) : Math.max(Math.min(SMALLEST, now), now + by);
    remembered.set('fontSize', preferred);
    fitText();
  }

  let fitPending = false;
  function refit() {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(() => {
      fitPending = false;
      fitText();
    });
  }
  window.addEventListener('resize', refit);
  if (screen.orientation) screen.orientation.addEventListener('change', refit);
  smallerButton.addEventListener('click', () => resize(-1));
  largerButton.addEventListener('click', () => resize(1));

  // --- Theme, screen reader, touch keys: each a remembered toggle. ---

  function theme() {
    return remembered.get('theme') || (lightSystem.matches ? 'light' : 'dark');
  }
  function showTheme() {
    const name = theme();
    document.documentElement.dataset.theme = name;
    if (terminalTheme !== name) term.options.theme = themes[name];
    terminalTheme = name;
    lightButton.setAttribute('aria-pressed', String(name === 'light'));
    for (const meta of document.querySelectorAll('meta[name="theme-color"]')) meta.content = pageColours[name];
  }
  lightSystem.addEventListener('change', showTheme);
  lightButton.addEventListener('click', () => {
    remembered.set('theme', theme() === 'light' ? 'dark' : 'light');
    showTheme();
  });

  // xterm.js keeps its rows in the accessibility tree and announces new text.
  function showReader() {
    const on = remembered.get('screenReader') === 'on';
    term.options.screenReaderMode = on;
    readerButton.setAttribute('aria-pressed', String(on));
  }
  readerButton.addEventListener('click', () => {
    remembered.set('screenReader', term.options.screenReaderMode ? 'off' : 'on');
    showReader();
  });

  const coarse = matchMedia('(pointer: coarse)');
  function touchKeysOn() {
    const kept = remembered.get('touchKeys');
    return kept ? kept === 'on' : coarse.matches;
  }
  function showTouchKeys() {
    const on = touchKeysOn();
    keysRow.hidden = !on;
    touchButton.setAttribute('aria-pressed', String(on));
  }
  coarse.addEventListener('change', showTouchKeys);
  touchButton.addEventListener('click', () => {
    remembered.set('touchKeys', touchKeysOn() ? 'off' : 'on');
    showTouchKeys();
  });

  // Each key sends exactly what the terminal sends for it.
  const keyBytes = { Enter: '\r', Backspace: '\x7f', Esc: '\x1b', 'Ctrl-C': '\x03', Continue: '\r' };
  for (const button of keyButtons) {
    // A pointer on a key leaves the focus where it was: on the terminal, with
    // the phone's keyboard up.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      if (host && state.running) host.feed(keyBytes[button.dataset.key]);
    });
  }

  // Continue shows while a pause waits for a key.
  function pausing(who, on) {
    if (who === host) continueButton.hidden = !on;
  }

  // --- Loading and running. ---

  function show(text) {
    statusLine.textContent = text;
  }

  // A link's answers, split at the commas before each is decoded (so that
  // %2C is a comma within an answer). A link types characters only: its
  // line ends are the commas.
  function linkAnswers(query) {
    for (const part of query.replace(/^\?/, '').split('&')) {
      const eq = part.indexOf('=');
      if (eq < 0 || decode(part.slice(0, eq)) !== 'answers' || eq === part.length - 1) continue;
      return part.slice(eq + 1).split(',').map((a) => decode(a).replace(/[\x00-\x1f\x7f]/g, ''));
    }
    return [];
  }
  function decode(text) {
    try { return decodeURIComponent(text); } catch (e) { return text; }
  }
  function query(name, answers) {
    return '?program=' + name + (answers.length ? '&answers=' + answers.map(encodeURIComponent).join(',') : '');
  }

  function setActions(enabled) {
    for (const b of [saveButton, copyTextButton, copyLinkButton]) b.disabled = !enabled;
  }

  async function start(name, answers = []) {
    if (host) host.attached = false;
    const mine = host = new Host(name, answers);
    given = answers;
    state.program = name;
    state.running = true;
    state.exitCode = null;
    state.failure = null;
    state.runs += 1;
    againButton.disabled = true;
    setActions(false);
    continueButton.hidden = true;
    for (const b of keyButtons) b.disabled = false;
    for (const b of choiceButtons) b.setAttribute('aria-pressed', String(b.dataset.program === name));
    history.replaceState(null, '', query(name, answers));
    document.title = name;
    if (state.runs > 1) term.reset();  // the first run has the fresh terminal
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

  let endText = '';
  function ended(name, code) {
    state.endedAt = performance.now();
    state.running = false;
    state.exitCode = code;
    const how = code === 255 ? ' (stopped with Ctrl-C)' : code >= 100 && code < 255 ? ' (run-time error)' : '';
    endText = name + ' ended with exit code ' + code + how + '.';
    show(endText);
    continueButton.hidden = true;
    for (const b of keyButtons) b.disabled = true;
    againButton.disabled = false;
    setActions(host.plainText !== null);
    againButton.focus();
  }

  // The text of the finished session, as the program's print mode writes it.
  function sessionText() {
    return host && !state.running ? host.plainText : null;
  }

  // The link that types this run's answers again.
  function runLink() {
    if (!host || state.running) return null;
    return location.origin + location.pathname + query(host.program, host.answers);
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

  async function copy(text, what) {
    if (text === null) return;
    let done = false;
    try {
      await navigator.clipboard.writeText(text);
      done = true;
    } catch (e) {
      // No clipboard API (a page not served over https): a selected text field.
      const from = document.activeElement;
      const field = document.createElement('textarea');
      field.value = text;
      field.setAttribute('readonly', '');
      field.style.position = 'fixed';
      field.style.opacity = '0';
      document.body.appendChild(field);
      field.select();
      try { done = document.execCommand('copy'); } catch (e2) { done = false; }
      field.remove();
      if (from) from.focus();
    }
    show(endText + (done ? ' ' + what + ' is on the clipboard.' : ' The browser did not let the page copy.'));
  }

  for (const b of choiceButtons) b.addEventListener('click', () => start(b.dataset.program));
  againButton.addEventListener('click', () => state.program && start(state.program, given));
  saveButton.addEventListener('click', save);
  copyTextButton.addEventListener('click', () => copy(sessionText(), 'The text'));
  copyLinkButton.addEventListener('click', () => copy(runLink(), 'The link'));

  window.numtheory = { term, state, sessionText, runLink, start, load,
    answers: () => (host ? [...host.answers] : []) };

  showTheme();
  showReader();
  showTouchKeys();
  fitText();

  if (programs.includes(asked)) {
    start(asked, linkAnswers(location.search));
  } else {
    choiceButtons[0].focus();
  }

  // --- Offline: the service worker keeps the site's files. ---
  // A new build's worker installs beside the running one and takes over
  // once this page holds both programs, so that a page never mixes the files
  // of two builds; the next visit is the new build's.
  // It registers a moment after the load, out of the way of the first prompt.
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', () => setTimeout(() => {
      navigator.serviceWorker.register('sw.js').then((registration) => {
        const takeOver = (worker) => {
          Promise.all(programs.map(load)).then(() => worker.postMessage('take-over'), () => {});
        };
        if (registration.waiting) takeOver(registration.waiting);
        registration.addEventListener('updatefound', () => {
          const worker = registration.installing;
          if (!worker) return;
          worker.addEventListener('statechange', () => {
            if (worker.state === 'installed' && navigator.serviceWorker.controller) takeOver(worker);
          });
        });
      }, (error) => console.warn('no offline copy: ' + error));
    }, 1000));
  }
})();
