// The page: one xterm.js terminal fixed at 80x25 and one program at a time in
// it, each run a fresh instance of that program's WebAssembly module in a
// worker of its own (worker.js), so that the page never waits for a run and
// ending a run is ending its worker. The module's platform layer talks to
// the worker's host, and that to a Host here (below), in messages: bytes out
// to the terminal, bytes in from its keyboard, what the program waits for (a
// typed line, a pause), each line it read, and at the end the plain text of
// the session for "Save text" and "Copy text". Everything else (escape
// sequences, key decoding, the screen model) is the program's own, as on a
// real terminal.
//
// The page starts without the terminal: xterm.js is fetched when the
// terminal view is first shown (at once where it is the default), and a
// run begun before that is played into it from the start. Only the chosen
// program is fetched before its first question; the other program, the
// Practice panel and the service worker come after it.
//
// Around the terminal: its font sized to the width there is (80 columns
// always), the touch keys, the themes, the screen reader mode, the link that
// types a run's answers (?program=NAME&answers=A,B,...), and the service
// worker (sw.js) that keeps the site for working offline.
//
// Beside it, the reading view: the same run as a document (the program's own
// HTML blocks, handed over as they are completed), at the reader's text size,
// with an input at each question, a Continue button at each pause and a Stop
// button, which type into the same run as the terminal's keys do. Its "Your
// turn" (and a link's try=1, and Practice's "Try it yourself") runs the
// example with a tutor: each value of the run is asked for in a field of its
// own before it is shown, the block being written shown around it, what the
// tutor says of the answer as live text.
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

  // Each program's script (which defines its module factory) and its code
  // are fetched once and kept, the script as a URL of its own for the
  // workers, so that "Run again" and a change of program need the network no
  // more.
  const loaded = {};
  // A program that could not be fetched: no network, and not kept yet.
  class Unfetched extends Error {
    constructor(name) {
      super(name + ' could not be fetched. The page needs the network once, to fetch each program; ' +
        'after that it works offline. It tries again when the network is back.');
    }
  }
  function fetched(file, name, as) {
    return fetch(file).then((r) => {
      if (!r.ok) throw new Error('cannot load ' + file + ': ' + r.status + ' ' + r.statusText);
      return r[as]();
    }, () => { throw new Unfetched(name); });
  }
  // The program a link asks for, begun by index.html, with its worker.
  const early = window.numtheoryEarly || null;
  if (early) {
    loaded[early.program] = early.ready.catch(() => { throw new Unfetched(early.program); });
    loaded[early.program].catch(() => { delete loaded[early.program]; });
  }
  function load(name) {
    if (!loaded[name]) {
      const script = fetched(name + '.js', name, 'blob').then((b) => URL.createObjectURL(b));
      loaded[name] = Promise.all([script, fetched(name + '.wasm', name, 'arrayBuffer')]);
      loaded[name].catch(() => { delete loaded[name]; });
    }
    return loaded[name];
  }

  // The workers' script, fetched once and kept as the programs are.
  let workerScript = null;
  function loadWorker() {
    if (!workerScript) {
      workerScript = fetched('worker.js', 'The page', 'blob').then((b) => URL.createObjectURL(b));
      workerScript.catch(() => { workerScript = null; });
    }
    return workerScript;
  }

  // A worker with `program` made ready in it: started as soon as the
  // workers' script is there, told the program's files once they are.
  class ProgramWorker {
    constructor(program, begun = null) {
      this.program = program;
      this.worker = null;
      if (begun) {  // index.html's, which fetches the program itself
        this.worker = begun.worker;
        this.started = Promise.resolve();
        this.prepared = loaded[program];
        this.fetching = true;
        return;
      }
      this.started = loadWorker().then((url) => { this.worker = new Worker(url); },
        () => { throw new Unfetched(program); });
      this.prepared = Promise.all([this.started, load(program)]).then(([, [script, code]]) => {
        this.worker.postMessage({ type: 'prepare', script, code, program });
      });
      this.prepared.catch(() => {});
    }
  }
  // One made ready ahead, for the next run of its program: for the program a
  // link asks for, from the page's first moment, and after each run for the
  // next (a Run again, a document from print mode) once it is idle.
  let spare = null;
  function workerFor(program) {
    const mine = spare && spare.program === program ? spare : new ProgramWorker(program);
    if (mine === spare) spare = null;
    return mine;
  }
  function spareFor(program) {
    if (!spare) spare = new ProgramWorker(program);
  }

  // A run's worker, told to run `program` (`args` its command line, or null
  // for the dialogue) once its files are there; `listen` hears its messages.
  // What is posted before that waits for it.
  class RunWorker {
    constructor(program, args, answers, listen, tryIt = false) {
      this.waiting = [];
      this.over = false;
      const made = workerFor(program);
      made.started.then(() => {
        this.worker = made.worker;
        if (this.over) this.worker.terminate();
        else this.worker.onmessage = (event) => listen(event.data);
      }, () => {});
      // The run is asked for as soon as the worker is there when it fetches
      // the program itself, else once it has been told the program's files.
      const sent = (made.fetching ? made.started : made.prepared).then(() => {
        if (this.over) return;
        this.terminal = term !== null;
        this.worker.postMessage({ type: 'run', program, args, answers, columns: 80, rows: 25, terminal: this.terminal,
          tryIt });
        for (const message of this.waiting) this.worker.postMessage(message);
        this.waiting = null;  // what comes now goes at once
      });
      this.ready = Promise.all([made.prepared, sent]);
    }
    post(message) {
      if (this.waiting === null) this.worker.postMessage(message);
      else if (!this.over) this.waiting.push(message);
    }
    terminate() {
      this.over = true;
      if (this.worker) this.worker.terminate();
    }
  }

  // The program run once with `args` as its command line (print mode, a
  // sheet), in a worker: { done, cancel }, done a promise of its standard
  // output, standard error and exit status; cancel() ends the run at once,
  // and done then fails with a Cancelled.
  class Cancelled extends Error {}
  function commandLine(program, args) {
    let cancel = () => {};
    const done = new Promise((resolve, reject) => {
      const chunks = [];
      const errors = [];
      const run = new RunWorker(program, args.map(String), [], (m) => {
        if (m.type === 'stdout') {
          chunks.push(m.bytes);
        } else if (m.type === 'stderr') {
          errors.push(m.text);
        } else if (m.type === 'exit' || m.type === 'failed') {
          run.terminate();
          if (m.type === 'failed') {
            reject(new Error(program + ' failed: ' + m.message));
            return;
          }
          const all = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
          let at = 0;
          for (const c of chunks) {
            all.set(c, at);
            at += c.length;
          }
          resolve({ text: new TextDecoder().decode(all), error: errors.join('\n'), status: m.code });
        }
      });
      run.ready.catch((error) => {
        run.terminate();
        reject(error);
      });
      cancel = () => {
        run.terminate();
        reject(new Cancelled('cancelled'));
      };
    });
    return { done, cancel: () => cancel() };
  }

  // The program a link asks for starts loading at once, into a worker made
  // ready for it, beside the rest of the page's setup.
  const asked = new URLSearchParams(location.search).get('program');
  if (early && early.program === asked) spare = new ProgramWorker(asked, early);
  else if (programs.includes(asked)) spareFor(asked);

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
  let terminalTheme = theme();

  // The terminal, once the terminal view has been shown: xterm.js and its
  // style sheet fetched, the terminal made with the theme and text size of
  // now (so that it is laid out once), and the run going on played into it
  // from its start.
  let term = null;
  let terminalMade = null;
  let replaying = false;  // what the terminal answers to the run played into it is not typed
  function loadFile(tag, attributes) {
    return new Promise((resolve, reject) => {
      const element = Object.assign(document.createElement(tag), attributes);
      element.onload = resolve;
      element.onerror = () => reject(new Error('The terminal could not be fetched. The page needs the network ' +
        'once, to fetch it; after that it works offline.'));
      if (tag === 'link') document.head.insertBefore(element, document.querySelector('link[href="style.css"]'));
      else document.head.appendChild(element);
    });
  }
  function showTerminal() {
    if (!terminalMade) {
      terminalMade = Promise.all([loadFile('link', { rel: 'stylesheet', href: 'xterm.css' }),
        loadFile('script', { src: 'xterm.js' })]).then(makeTerminal);
      terminalMade.catch((error) => {
        terminalMade = null;
        statusLine.textContent = error.message;
      });
    }
    return terminalMade;
  }
  function makeTerminal() {
    term = new Terminal({
      cols: 80,
      rows: 25,
      scrollback: 5000,
      cursorBlink: true,
      fontFamily,
      fontSize: Math.min(preferred, fittingSize()),
      theme: themes[terminalTheme],
      screenReaderMode: remembered.get('screenReader') === 'on',
    });
    term.open(terminalBox);
    term.onData((data) => !replaying && host && host.feed(data));
    term.onBinary((data) => !replaying && host && host.feed(data));
    term.attachCustomKeyEventHandler(terminalKey);
    fitText();
    if (host && host.log.length) {
      replaying = true;
      for (const bytes of host.log) term.write(bytes);
      term.write('', () => { replaying = false; });
    }
    if (!readingOn() && host && state.running && terminalBox.contains(document.activeElement) === false &&
      (document.activeElement === document.body || document.activeElement === null)) term.focus();
  }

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
  const readingButton = byId('reading-view');
  const readingBox = byId('reading');
  const documentBox = byId('document');
  const askForm = byId('ask');
  const questionLabel = byId('question');
  const hintText = byId('hint');
  const answerField = byId('answer');
  const goOnButton = byId('go-on');
  const stopButton = byId('stop');
  const draftBox = byId('draft');
  const saidText = byId('said');
  const yourTurnButton = byId('your-turn');
  const copyMarkdownButton = byId('copy-markdown');
  const copyLatexButton = byId('copy-latex');
  const saveHtmlButton = byId('save-html');

  // One run's connection to the terminal, its worker at the other end. A run
  // that has been left (another program chosen) is detached: its worker is
  // ended and anything it still sent goes nowhere, so an old run cannot
  // disturb the new one.
  class Host {
    constructor(program, answers, tryIt = false) {
      this.program = program;
      this.tryIt = tryIt;      // "Your turn": a tutor asks for the run's values
      this.firstTries = [];    // the first whole number given for each value, in order
      this.attached = true;
      this.log = [];           // the bytes written to the terminal, for a terminal made later
      this.plainText = null;   // the session's text, given by the program at its end
      this.answers = [];       // the lines the program has read
      this.taken = [];         // the answers as print mode takes them, given at the end
      this.waitingFor = 0;     // 1 a line, 2 a pause, 3 a value's question, 0 nothing
      this.question = null;    // the question asked now: {prompt, hint, step}
      this.section = -1;       // the document's section being shown
      this.made = null;        // at the end, its HTML document
      this.made_ = {};         // the other documents, made by print mode when asked for
      this.run = new RunWorker(program, null, answers, (m) => this.message(m), tryIt);
    }
    message(m) {
      if (!this.attached) return;
      switch (m.type) {
        case 'write': this.write(m.bytes); break;
        case 'pausing': pausing(this, true); break;
        case 'waiting': this.waiting(m.what, m.prompt, m.hint); break;
        case 'fragment': this.fragment(m.section, m.html); break;
        case 'document': this.made = m.html; break;
        case 'taken': this.taken.push(m.answer); break;
        case 'answered': this.answers.push(m.text); break;
        case 'transcript': this.plainText = m.text; break;
        case 'draft': if (this === host) showDraft(m.html); break;
        case 'verdict':
          this.firstTries.push(m.first);
          if (this === host) say(m.said);
          break;
        case 'tally': if (this === host) say(m.text); break;
        case 'stderr': console.warn(this.program + ': ' + m.text); break;
        case 'exit': this.ended(m.code); break;
        case 'failed': failed(this, new Error(m.message)); break;
        default: break;
      }
    }
    // Without a terminal when the run began the worker answers the program's
    // cursor query, and a terminal made since must not answer it again.
    write(bytes) {
      this.log.push(bytes);
      if (!term) return;
      if (this.run.terminal === false && new TextDecoder().decode(bytes).includes('\x1b[6n')) {
        this.run.terminal = null;
        replaying = true;
        term.write(bytes, () => { replaying = false; });
      } else {
        term.write(bytes);
      }
    }
    waiting(what, prompt, hint) {
      if (what === 2 && this === host) state.pauses += 1;
      this.waitingFor = what;
      this.question = (what === 1 || what === 3) && prompt ? { prompt, hint, step: what === 3 } : null;
      if (what !== 2) pausing(this, false);
      if (this === host) {
        if (what !== 3) showDraft('');
        // What the tutor said of the last answer stays until it says more.
        if (what === 3 && hint) say(hint);
        showAsk();
      }
      if ((what === 1 || what === 3) && prompt) firstQuestion();
    }
    // A block of the run's document, its HTML made by the program itself.
    fragment(section, html) {
      if (this === host) showDraft('');
      if (section !== this.section || !documentBox.lastElementChild) {
        this.section = section;
        documentBox.appendChild(document.createElement('section'));
      }
      documentBox.lastElementChild.insertAdjacentHTML('beforeend', html);
    }
    // xterm.js parses what it is given later; the end is shown once the
    // program's last text is on the terminal.
    ended(code) {
      this.run.terminate();
      const shown = term ? new Promise((resolve) => term.write('', resolve)) : Promise.resolve();
      shown.then(() => {
        if (this === host) ended(this.program, code);
      });
    }
    // Page side: keys from the terminal and the reading view, and the
    // terminal's answers to queries.
    feed(data) {
      if (!this.attached) return;
      this.run.post({ type: 'keys', bytes: encoder.encode(data) });
    }
    detach() {
      this.attached = false;
      this.run.terminate();
    }
  }

  // What the page is doing; the tests read it too.
  const state = { program: null, running: false, exitCode: null, runs: 0, failure: null, endedAt: null,
    pauses: 0, firstQuestionAt: null, tryIt: false };
  let host = null;
  let given = [];  // the answers the current run started with, for "Run again"

  function terminalKey(event) {
    // Ctrl-Break, where a keyboard has one, is Ctrl-C as in a terminal.
    if (event.type === 'keydown' && (event.key === 'Cancel' || (event.ctrlKey && event.key === 'Pause'))) {
      if (host) host.feed('\x03');
      return false;
    }
    // Tab moves the focus on through the page, as everywhere else on it: the
    // programs take no Tab in a line.
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) return false;
    // A phone keyboard's key (keydown 229) brings its text as an input
    // event, taken below; xterm.js would also read it from its text field.
    if (event.type === 'keydown' && event.keyCode === 229) return false;
    return true;
  }

  // Text that comes with no key of its own: a phone keyboard's characters
  // (keydown 229, then the text, then keyup), dictation, emoji and
  // handwriting keyboards, suggestions. xterm.js takes keys and input-method
  // compositions; every inserted text is taken here instead of there, in
  // both modes (xterm.js drops it in screen reader mode), and sent once:
  // not when a key of its own sent it already, nor while a composition is
  // open or being sent (xterm.js sends that from its text field, including
  // what was inserted just after it ended).
  let fromKey = false;  // a key other than 229 began this insertion
  let composition = null;  // the text of the open composition
  let settling = 0;  // compositions ended whose text xterm.js has still to send
  terminalBox.addEventListener('keydown', (event) => { fromKey = event.keyCode !== 229; }, true);
  terminalBox.addEventListener('keyup', () => { fromKey = false; }, true);
  terminalBox.addEventListener('compositionstart', () => { composition = ''; }, true);
  terminalBox.addEventListener('compositionupdate', (event) => { composition = event.data; }, true);
  // Heard after xterm.js's own handler, so that this timer runs after its.
  terminalBox.addEventListener('compositionend', () => {
    composition = null;
    settling += 1;
    setTimeout(() => { settling -= 1; }, 0);
  });
  terminalBox.addEventListener('input', (event) => {
    if (!term || event.target !== term.textarea) return;
    const keyed = fromKey;
    fromKey = false;
    const quiet = keyed || composition !== null || settling > 0 || event.isComposing;
    if (event.inputType === 'insertText' && event.data) {
      event.stopPropagation();
      if (!quiet && host) host.feed(event.data);
    } else if (event.inputType === 'deleteContentBackward' && !quiet && host) {
      host.feed('\x7f');
    }
  }, true);
  // An open composition is sent before a touch key's bytes: the focus
  // leaves the field for a moment, which makes the input method end it.
  function commitComposition() {
    if (composition === null || !term) return;
    const text = composition;
    // xterm.js empties its field as it loses the focus, so it sends nothing itself.
    term.textarea.blur();
    term.focus();
    composition = null;
    if (text && host) host.feed(text);
  }

  // The text size shown: the preferred one (A− and A+ set it), within what fits.
  let preferred = preferredSize();
  let fitting = COMFORTABLE;
  function fitText() {
    const width = room();
    fitting = fittingSize();
    followWidth();
    if (!term) {
      showSizeButtons(Math.min(preferred, fitting));
      return;
    }
    let size = Math.min(preferred, fitting);
    if (term.options.fontSize !== size) term.options.fontSize = size;
    // The cells round to device pixels: a step smaller until the screen is in the room.
    const cells = terminalBox.querySelector('.xterm-screen');
    for (let i = 0; i < 20 && cells && cells.getBoundingClientRect().width > width && size > 1; i++) {
      size = Math.round((size - 0.1) * 10) / 10;
      fitting = size;
      term.options.fontSize = size;
    }
    showSizeButtons(size);
  }
  function showSizeButtons(size) {
    if (readingOn()) return;  // A− and A+ size the reading view's text
    smallerButton.disabled = size <= Math.min(SMALLEST, fitting);
    largerButton.disabled = size >= fitting;
  }

  function resize(by) {
    if (readingOn()) {
      const at = SCALES.indexOf(readingScale());
      remembered.set('readingScale', SCALES[Math.max(0, Math.min(SCALES.length - 1, at + by))]);
      showReading();
      return;
    }
    const now = term ? term.options.fontSize : Math.min(preferred, fitting);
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
    if (terminalTheme !== name && term) term.options.theme = themes[name];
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
    if (term) term.options.screenReaderMode = on;
    readerButton.setAttribute('aria-pressed', String(on));
  }
  readerButton.addEventListener('click', () => {
    remembered.set('screenReader', remembered.get('screenReader') === 'on' ? 'off' : 'on');
    showReader();
  });

  const coarse = matchMedia('(pointer: coarse)');
  function touchKeysOn() {
    const kept = remembered.get('touchKeys');
    return kept ? kept === 'on' : coarse.matches;
  }
  function showTouchKeys() {
    const on = touchKeysOn();
    keysRow.hidden = !on || readingOn();
    touchButton.setAttribute('aria-pressed', String(on));
    keysAboveKeyboard();
  }
  coarse.addEventListener('change', showTouchKeys);

  // A phone's keyboard covers the bottom of the visual viewport, not of the
  // layout viewport: while it is up (the terminal has the focus and the
  // visible part ends well above the layout's bottom, the page not zoomed)
  // the touch keys stand just above it, and the page gets room below for
  // them.
  const visible = window.visualViewport;
  function keysAboveKeyboard() {
    if (!visible) return;
    const covered = document.documentElement.clientHeight - (visible.offsetTop + visible.height);
    const up = !keysRow.hidden && covered > 80 && Math.abs(visible.scale - 1) < 0.01 &&
      term !== null && document.activeElement === term.textarea;
    keysRow.classList.toggle('floating', up);
    keysRow.style.bottom = up ? covered + 'px' : '';
    document.body.style.paddingBottom = up ? keysRow.offsetHeight + 'px' : '';
  }
  if (visible) {
    visible.addEventListener('resize', keysAboveKeyboard);
    visible.addEventListener('scroll', keysAboveKeyboard);
    terminalBox.addEventListener('focusin', keysAboveKeyboard);
    terminalBox.addEventListener('focusout', () => setTimeout(keysAboveKeyboard, 0));
  }

  // The "View" button opens and closes the toggles where they are folded
  // away (on phones); Escape closes them and gives the focus back to it.
  const menuButton = byId('menu');
  const viewGroup = byId('view');
  function openView(open) {
    viewGroup.classList.toggle('open', open);
    menuButton.setAttribute('aria-expanded', String(open));
  }
  menuButton.addEventListener('click', () => openView(!viewGroup.classList.contains('open')));
  for (const where of [menuButton, viewGroup]) {
    where.addEventListener('keydown', (event) => {
      if (event.key !== 'Escape' || !viewGroup.classList.contains('open')) return;
      openView(false);
      menuButton.focus();
    });
  }
  touchButton.addEventListener('click', () => {
    remembered.set('touchKeys', touchKeysOn() ? 'off' : 'on');
    showTouchKeys();
  });

  // --- The reading view: a remembered toggle, on by default where the
  // terminal's text would be under 12 px: the default follows the width as
  // it changes (a phone turned), until the reader chooses. ---

  const TOO_SMALL = 12;  // px
  fitting = fittingSize();
  let readingSmall = fitting < TOO_SMALL;
  function readingOn() {
    const kept = remembered.get('readingView');
    return kept ? kept === 'on' : readingSmall;
  }
  function followWidth() {
    const small = fitting < TOO_SMALL;
    if (small === readingSmall) return;
    readingSmall = small;
    if (!remembered.get('readingView')) showReading();
  }
  // The reader's text size times one of these (A− and A+ step through them).
  const SCALES = [75, 90, 100, 110, 125, 150, 175, 200];
  function readingScale() {
    const kept = Number(remembered.get('readingScale'));
    return SCALES.includes(kept) ? kept : 100;
  }
  function showReading() {
    const on = readingOn();
    document.documentElement.classList.toggle('reading', on);
    readingBox.hidden = !on;
    terminalBox.hidden = on;
    readingButton.setAttribute('aria-pressed', String(on));
    readingBox.style.setProperty('--scale', readingScale() / 100);
    showTouchKeys();
    if (on) {
      const scale = readingScale();
      smallerButton.disabled = scale <= SCALES[0];
      largerButton.disabled = scale >= SCALES[SCALES.length - 1];
    } else {
      showTerminal().then(() => {
        fitText();
        term.refresh(0, term.rows - 1);
      }, () => {});
    }
    showAsk();
  }
  function toggleReading(on) {
    remembered.set('readingView', on ? 'on' : 'off');
    showReading();
    if (on) {
      if (host && (host.waitingFor === 1 || host.waitingFor === 3) && host.question) answerField.focus();
      else if (host && host.waitingFor === 2) goOnButton.focus();
    } else if (state.running) {
      showTerminal().then(() => term.focus(), () => {});
    }
  }
  readingButton.addEventListener('click', () => toggleReading(!readingOn()));
  byId('to-terminal').addEventListener('click', () => toggleReading(false));

  // The input of the question asked now, or Continue at a pause: shown once
  // a frame, so that a key typed at the terminal (the run waits for nothing
  // for a moment) moves nothing; the focus goes on from one to the next.
  let askPending = false;
  function showAsk() {
    if (askPending) return;
    askPending = true;
    requestAnimationFrame(() => {
      askPending = false;
      const had = readingBox.contains(document.activeElement) || document.activeElement === document.body ||
        document.activeElement === null;
      const live = host && state.running && readingOn();
      const question = live && (host.waitingFor === 1 || host.waitingFor === 3) ? host.question : null;
      const pause = live && host.waitingFor === 2;
      if (question) {
        questionLabel.textContent = question.prompt.trim();
        // A value's question: a whole number, its hint what the tutor says (live, above).
        hintText.textContent = question.hint && !question.step ? '(' + question.hint.trim() + ')' : '';
        answerField.inputMode = question.step ? 'numeric' : 'decimal';
        askForm.toggleAttribute('data-step', question.step);
      }
      askForm.hidden = !question;
      goOnButton.hidden = !pause;
      stopButton.hidden = !live;
      if (!had || !live) return;
      if (question) answerField.focus({ preventScroll: true });
      else if (pause) goOnButton.focus({ preventScroll: true });
      (question ? askForm : goOnButton).scrollIntoView({ block: 'nearest' });
    });
  }
  askForm.addEventListener('submit', (event) => {
    event.preventDefault();
    if (!host || !state.running || (host.waitingFor !== 1 && host.waitingFor !== 3)) return;
    // The answer's keys and Enter, as if typed at the terminal.
    host.feed(answerField.value.replace(/[\x00-\x1f\x7f]/g, '') + '\r');
    answerField.value = '';
  });
  for (const button of askForm.querySelectorAll('.insert')) {
    // A number pad may lack the minus sign and the exponent's E.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      const from = answerField.selectionStart ?? answerField.value.length;
      const to = answerField.selectionEnd ?? from;
      answerField.setRangeText(button.dataset.text, from, to, 'end');
      answerField.focus();
    });
  }
  goOnButton.addEventListener('click', () => {
    if (host && state.running && host.waitingFor === 2) host.feed('\r');
  });
  // Copied from the document, a selection is its text as it reads: a line a
  // paragraph or row, the cells of a row apart by tabs, and each formula on
  // its line, a raised exponent as 2^4 and a prime as a′ (the browser's own
  // copy of MathML gives a symbol a line).
  const BLOCKS = new Set(['P', 'DIV', 'SECTION', 'H1', 'H2', 'H3', 'LI', 'TR', 'TABLE', 'THEAD', 'TBODY', 'UL', 'OL']);
  const RELATIONS = new Set(['=', '≡', '<', '>', '≤', '≥', '≠']);
  function mathText(node) {
    if (node.nodeType === Node.TEXT_NODE) return node.data.trim();
    const name = node.localName;
    const parts = [...node.childNodes].map(mathText);
    if (name === 'mspace') return ' ';
    if (name === 'mo') {
      const o = node.textContent.trim();
      return RELATIONS.has(o) ? ' ' + o + ' ' : o;
    }
    if (name === 'msup' || name === 'msub') {
      const [base = '', script = ''] = parts;
      if (name === 'msup' && /^[′″]+$/.test(script)) return base + script;
      const raised = /^[\w.]+$/.test(script) ? script : '(' + script + ')';
      return base + (name === 'msup' ? '^' : '_') + raised;
    }
    return parts.join('');
  }
  function readingText(node) {
    if (node.nodeType === Node.TEXT_NODE) return node.data.replace(/\s+/g, ' ');
    if (node.nodeType !== Node.ELEMENT_NODE && node.nodeType !== Node.DOCUMENT_FRAGMENT_NODE) return '';
    if (node.localName === 'math') return mathText(node).replace(/ {2,}/g, ' ');
    if (node.localName === 'br') return '\n';
    const inner = [...node.childNodes].map(readingText);
    if (node.localName === 'tr') return inner.filter((t) => t.trim() !== '').map((t) => t.trim()).join('\t') + '\n';
    const text = inner.join('');
    return BLOCKS.has(node.nodeName) ? '\n' + text + '\n' : text;
  }
  documentBox.addEventListener('copy', (event) => {
    const selection = document.getSelection();
    if (!selection || selection.isCollapsed || !event.clipboardData) return;
    let text = '';
    for (let i = 0; i < selection.rangeCount; i++) text += readingText(selection.getRangeAt(i).cloneContents());
    text = text.split('\n').map((line) => line.replace(/ {2,}/g, ' ').replace(/^ +| +$/g, '')).join('\n')
      .replace(/\n{3,}/g, '\n\n').trim();
    event.clipboardData.setData('text/plain', text + '\n');
    event.preventDefault();
  });

  // Stop is the terminal's Ctrl-C: the run ends as a break ends it.
  stopButton.addEventListener('click', () => {
    if (host && state.running) host.feed('\x03');
  });

  // Each key sends exactly what the terminal sends for it.
  const keyBytes = { Enter: '\r', Backspace: '\x7f', Esc: '\x1b', 'Ctrl-C': '\x03', Continue: '\r' };
  for (const button of keyButtons) {
    // A pointer on a key leaves the focus where it was: on the terminal, with
    // the phone's keyboard up.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => {
      if (!host || !state.running) return;
      commitComposition();
      host.feed(keyBytes[button.dataset.key]);
    });
  }

  // Continue shows while a pause waits for a key.
  function pausing(who, on) {
    if (who === host) continueButton.hidden = !on;
  }

  // --- Loading and running. ---

  let note = '';  // what the page says of the link's answers, during the run and after it
  function show(text) {
    statusLine.textContent = text + note;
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
  function query(name, answers, tryIt = false) {
    return '?program=' + name + (answers.length ? '&answers=' + answers.map(encodeURIComponent).join(',') : '') +
      (tryIt ? '&try=1' : '');
  }
  // Whether a link asks for "Your turn": try=1 (or any value but 0).
  function linkTry(search) {
    const value = new URLSearchParams(search).get('try');
    return value !== null && value !== '0';
  }

  // The most answers a run of each program can use. rootmod asks two
  // questions; mulwalk asks four and asks each again after a refusal, of
  // which there are three kinds (not whole, too small, too large), so a
  // link that shows every refusal at every question uses 4 x (3 + 1) = 16.
  // More only repeat a refusal; 10 000 of them would run for minutes.
  const MOST_ANSWERS = { rootmod: 2, mulwalk: 16 };

  // Markdown and LaTeX are print mode's for the answers the run took, which
  // must answer every question and cannot show a break: a run ended by one,
  // or before its last question, has its HTML alone.
  const QUESTIONS = { rootmod: 2, mulwalk: 4 };
  function setActions(enabled) {
    for (const b of [saveButton, copyTextButton, copyLinkButton]) b.disabled = !enabled;
    const documents = enabled && host && host.made !== null;
    saveHtmlButton.disabled = !documents;
    const printable = documents && state.exitCode !== 255 && host.taken.length === QUESTIONS[host.program];
    // A judged run's documents are all print mode's, for its first tries.
    if (host && host.tryIt) saveHtmlButton.disabled = !printable;
    for (const b of [copyMarkdownButton, copyLatexButton]) b.disabled = !printable;
  }

  // `how` the address follows: 'push' a new history entry (a program
  // chosen), 'replace' this one, or 'keep' it (the address led here).
  async function start(name, answers = [], how = 'replace', tryIt = state.tryIt) {
    if (host) host.detach();
    state.tryIt = tryIt;
    yourTurnButton.setAttribute('aria-pressed', String(tryIt));
    say('');
    showDraft('');
    const most = MOST_ANSWERS[name];
    note = answers.length > most
      ? ` The link gives ${answers.length} answers; ${name} takes at most ${most}, so the rest are left out.`
      : '';
    answers = answers.slice(0, most);
    const mine = host = new Host(name, answers, tryIt);
    given = answers;
    state.program = name;
    state.running = true;
    state.exitCode = null;
    state.failure = null;
    state.runs += 1;
    againButton.disabled = true;
    setActions(false);
    continueButton.hidden = true;
    documentBox.replaceChildren();
    answerField.value = '';
    showAsk();
    for (const b of keyButtons) b.disabled = false;
    for (const b of choiceButtons) b.setAttribute('aria-pressed', String(b.dataset.program === name));
    const address = query(name, answers, tryIt);
    if (how === 'push' && address !== location.search) history.pushState(null, '', address);
    else if (how !== 'keep') history.replaceState(null, '', address);
    document.title = name;
    if (term) term.reset();
    if (!readingOn()) showTerminal().then(() => mine === host && term.focus(), () => {});
    show(name + ' is loading ...');
    try {
      await mine.run.ready;
      if (mine !== host) return;
      show(name + ' is running.');
      if (workerFailed) registerWorker();  // the network is there now
    } catch (error) {
      failed(mine, error);
    }
  }

  function failed(run, error) {
    if (run !== host) return;
    run.detach();
    state.running = false;
    state.failure = String(error);
    show(error instanceof Unfetched ? error.message : run.program + ' failed: ' + error.message);
    againButton.disabled = false;
    if (error instanceof Unfetched) retryWhenOnline(run);
  }

  // The Practice panel's script (practice.js), fetched once; the panel's
  // button fetches it when it comes first.
  let practiceLoaded = null;
  function loadPractice() {
    if (!practiceLoaded) {
      practiceLoaded = new Promise((resolve, reject) => {
        const tag = Object.assign(document.createElement('script'), { src: 'practice.js' });
        tag.onload = resolve;
        tag.onerror = () => reject(new Unfetched('The Practice panel'));
        document.body.appendChild(tag);
      });
      practiceLoaded.catch(() => { practiceLoaded = null; });
    }
    return practiceLoaded;
  }
  byId('practice-toggle').addEventListener('click', () => {
    if (window.numtheory.practice) return;  // its own button's handler
    loadPractice().then(() => window.numtheory.practice.open(true), (error) => show(error.message));
  });

  // What waits until the first question is shown, out of its way: the other
  // program (for working offline), the Practice panel and the service worker.
  let afterFirst = false;
  function firstQuestion() {
    if (afterFirst) return;
    afterFirst = true;
    state.firstQuestionAt = performance.now();
    requestAnimationFrame(() => setTimeout(() => {
      for (const other of programs) if (other !== state.program) load(other).catch(() => {});
      loadWorker().catch(() => {});
      loadPractice().catch(() => {});
      registerWorker();
    }, 100));
  }

  let endText = '';
  function ended(name, code) {
    state.endedAt = performance.now();
    setTimeout(() => spareFor(name), 500);  // for Run again, or the documents
    state.running = false;
    state.exitCode = code;
    const how = code === 255 ? ' (stopped with Ctrl-C)' : code >= 100 && code < 255 ? ' (run-time error)' : '';
    endText = name + ' ended with exit code ' + code + how + '.';
    show(endText);
    continueButton.hidden = true;
    for (const b of keyButtons) b.disabled = true;
    againButton.disabled = false;
    showDraft('');
    setActions(host.plainText !== null);
    showAsk();
    // The focus stays where it was, on the terminal, which takes no key now:
    // a key too many after the last pause leaves the example as it is.
    // "Run again" is the next stop of Tab.
  }

  // The text of the finished session, as the program's print mode writes it.
  function sessionText() {
    return host && !state.running ? host.plainText : null;
  }

  // The link that types this run's answers again.
  function runLink() {
    if (!host || state.running) return null;
    return location.origin + location.pathname + query(host.program, host.answers, host.tryIt);
  }

  // The finished run as a document: 'markdown', 'html' or 'latex', as print
  // mode's --format writes it (a promise): the HTML is the run's own, the
  // others print mode's for the answers it took, made when first asked for.
  function documentText(format) {
    const run = host;
    if (!run || state.running || !run.made) return Promise.resolve(null);
    if (format === 'html' && !run.tryIt) return Promise.resolve(run.made);
    if (!run.made_[format]) {
      // A judged run's: print mode's judge on the first tries, the same verdicts at the first try and count.
      const args = run.tryIt ? ['--try', '--format=' + format, '--', ...run.taken, ...run.firstTries]
        : ['--format=' + format, '--', ...run.taken];
      run.made_[format] = commandLine(run.program, args).done.then((r) => r.text);
      run.made_[format].catch(() => { delete run.made_[format]; });
    }
    return run.made_[format];
  }

  function save(text = sessionText(), type = 'text/plain', ending = '.txt') {
    if (text === null) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: type + ';charset=utf-8' }));
    link.download = state.program + ending;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  // Puts text on the clipboard; whether the browser let it.
  async function toClipboard(text) {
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
    return done;
  }

  async function copy(text, what) {
    text = await text;
    if (text === null) return;
    const done = await toClipboard(text);
    show(endText + (done ? ' ' + what + ' is on the clipboard.' : ' The browser did not let the page copy.'));
  }

  for (const b of choiceButtons) b.addEventListener('click', () => start(b.dataset.program, [], 'push'));
  againButton.addEventListener('click', () => state.program && start(state.program, given));
  saveButton.addEventListener('click', () => save());
  copyMarkdownButton.addEventListener('click', () => copy(documentText('markdown'), 'The Markdown'));
  copyLatexButton.addEventListener('click', () => copy(documentText('latex'), 'The LaTeX'));
  saveHtmlButton.addEventListener('click', () => documentText('html').then((html) => save(html, 'text/html', '.html')));
  copyTextButton.addEventListener('click', () => copy(sessionText(), 'The text'));
  copyLinkButton.addEventListener('click', () => copy(runLink(), 'The link'));

  // What the tutor says, as live text: the rule after a wrong answer, "It is
  // V." after a second one, "Right.", a refusal, and at the end the count.
  function say(text) {
    saidText.textContent = text;
  }
  // The blocks being written around the value asked for, as the program has
  // them now; none once they are written (or at any other wait).
  function showDraft(html) {
    draftBox.innerHTML = html;
    draftBox.hidden = html === '';
  }
  // "Your turn" runs the program afresh, with the same answers, with a tutor or without.
  yourTurnButton.addEventListener('click', () => {
    const on = !state.tryIt;
    state.tryIt = on;
    yourTurnButton.setAttribute('aria-pressed', String(on));
    if (state.program) start(state.program, given, 'replace', on);
  });

  window.numtheory = { get term() { return term; }, showTerminal, state, sessionText, documentText, runLink, start,
    readingOn, load, commandLine, Cancelled, toClipboard, answers: () => (host ? [...host.answers] : []) };

  showTheme();
  showReader();
  showTouchKeys();
  showReading();
  // The reading view needs no more measuring (a layout forced before the
  // first question): the terminal's size is fitted when it is made.
  if (!readingOn()) fitText();

  // Back and Forward go through the programs chosen on this page, each
  // address run anew as a link.
  window.addEventListener('popstate', () => {
    const name = new URLSearchParams(location.search).get('program');
    if (programs.includes(name)) {
      start(name, linkAnswers(location.search), 'keep', linkTry(location.search));
      return;
    }
    // The page without a program: nothing runs.
    if (host) host.detach();
    host = null;
    note = '';
    Object.assign(state, { program: null, running: false, exitCode: null, failure: null });
    if (term) term.reset();
    for (const b of choiceButtons) b.setAttribute('aria-pressed', 'false');
    for (const b of keyButtons) b.disabled = true;
    continueButton.hidden = true;
    documentBox.replaceChildren();
    showAsk();
    againButton.disabled = true;
    setActions(false);
    document.title = 'mulwalk and rootmod';
    show('Choose a program.');
  });

  if (programs.includes(asked)) {
    start(asked, linkAnswers(location.search), 'replace', linkTry(location.search));
  } else {
    choiceButtons[0].focus();
    window.addEventListener('load', () => setTimeout(firstQuestion, 1000));
  }

  // A run that could not fetch its program starts again once the network is
  // back: at the browser's word, or at the latest when a try finds it.
  let waitingRun = null;
  let retryTimer = null;
  function retryWhenOnline(run) {
    waitingRun = run;
    if (retryTimer === null) retryTimer = setTimeout(() => tryAgain(2000), 2000);
  }
  function tryAgain(delay) {
    retryTimer = null;
    const run = waitingRun;
    if (!run || run !== host || state.running) return;
    load(run.program).then(() => {
      if (run === host && waitingRun === run && !state.running) {
        waitingRun = null;
        start(run.program, given, 'keep', run.tryIt);
      }
    }, () => {
      if (waitingRun === run) retryTimer = setTimeout(() => tryAgain(Math.min(2 * delay, 60000)), delay);
    });
  }
  window.addEventListener('online', () => {
    if (retryTimer !== null) clearTimeout(retryTimer);
    tryAgain(2000);
    if (workerFailed) registerWorker();
  });

  // --- Offline: the service worker keeps the site's files. ---
  // A new build's worker installs beside the running one and takes over
  // once this page holds both programs, so that a page never mixes the files
  // of two builds; the next visit is the new build's.
  // It registers once the first question is shown, out of its way,
  // and, when it cannot (no network yet), again later: after 2 s, 4 s, ...
  // (at most a minute apart), when the browser is back online, and when a
  // program has been fetched.
  let worker = null;  // the registration once made
  let workerFailed = false;  // a try failed: try again
  let registering = false;
  let workerDelay = 2000;
  let workerTimer = null;
  function registerWorker() {
    if (!('serviceWorker' in navigator) || worker || registering) return;
    registering = true;
    if (workerTimer !== null) clearTimeout(workerTimer);
    workerTimer = null;
    navigator.serviceWorker.register('sw.js').then((registration) => {
      registering = false;
      workerFailed = false;
      worker = registration;
      const takeOver = (waiting) => {
        Promise.all(programs.map(load)).then(() => waiting.postMessage('take-over'), () => {});
      };
      const watch = (installing) => {
        if (!installing) return;
        installing.addEventListener('statechange', () => {
          if (installing.state === 'installed' && navigator.serviceWorker.controller) takeOver(installing);
        });
      };
      if (registration.waiting) takeOver(registration.waiting);
      // One found before the registration was told (its updatefound is past).
      watch(registration.installing);
      registration.addEventListener('updatefound', () => watch(registration.installing));
    }, (error) => {
      registering = false;
      workerFailed = true;
      console.warn('no offline copy yet: ' + error);
      workerTimer = setTimeout(registerWorker, workerDelay);
      workerDelay = Math.min(2 * workerDelay, 60000);
    });
  }
})();
