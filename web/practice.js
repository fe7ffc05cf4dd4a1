// The Practice panel: exercises and sheets as the programs' own --sheet makes
// them. Each is the program's WebAssembly module run with the command line
// `--sheet=N --digits=D --seed=S --format=F`, its standard output taken as it
// is (a host with outputIsTerminal false), so that a seed gives here exactly
// the sheet it gives from the command line.
//
// "New exercise" takes the exercises of a sheet of eight in turn (the sheet
// mixes the method's paths), states one, and "Step through" starts the
// program on the page with its answers, as the page's links do. "Sheet"
// makes a sheet of N exercises with its answer key: shown here, to print or
// save as HTML, or to copy as LaTeX.
//
// It uses page.js through window.numtheory: load(name) for a program's
// module, start(name, answers) for a run on the terminal and toClipboard(text).
'use strict';

(function () {
  const page = window.numtheory;
  const byId = (id) => document.getElementById(id);
  const ROUND = 8;  // exercises drawn at once for "New exercise"
  const sizes = {
    rootmod: { min: 1, max: 18, preset: 4, label: (d) => d + (d === 1 ? ' digit' : ' digits') + ' of p' },
    mulwalk: { min: 1, max: 9, preset: 2, label: (d) => 'd = ' + d + ' (' + 2 * d + ' digits)' },
  };

  const toggle = byId('practice-toggle');
  const panel = byId('practice');
  const programChoice = byId('practice-program');
  const digitsChoice = byId('practice-digits');
  const seedField = byId('practice-seed');
  const countField = byId('practice-count');
  const newButton = byId('practice-new');
  const stepButton = byId('practice-step');
  const sheetButton = byId('practice-sheet');
  const exerciseBox = byId('practice-exercise');
  const problemLine = byId('practice-problem');
  const sourceLine = byId('practice-source');
  const keyText = byId('practice-key-text');
  const sheetBox = byId('practice-sheet-box');
  const sheetFrame = byId('practice-frame');
  const printButton = byId('practice-print');
  const saveButton = byId('practice-save');
  const latexButton = byId('practice-latex');
  const statusLine = byId('practice-status');
  const sheetStatusLine = byId('practice-sheet-status');

  // --- Running a program's command line. ---

  // The program run once with `args` as its command line: its standard
  // output, standard error and exit status.
  async function commandLine(program, args) {
    const [factory, code] = await page.load(program);
    const chunks = [];
    const errors = [];
    const host = {
      program,
      outputIsTerminal: false,
      columns: 80,
      rows: 25,
      write(bytes) { chunks.push(bytes); },
      // Print mode reads no keys; the dialogue never runs with arguments.
      read() { return Promise.resolve(new Uint8Array(0)); },
      take() { return new Uint8Array(0); },
    };
    const module = await factory({
      tty: host,
      print: (text) => chunks.push(new TextEncoder().encode(text + '\n')),
      printErr: (text) => errors.push(text),
      wasmBinary: code,
    });
    // The run holds the page until its end (a long sheet takes seconds):
    // what the panel says of it is shown first.
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
    const status = module.callMain(args.map(String));
    const all = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
    let at = 0;
    for (const c of chunks) {
      all.set(c, at);
      at += c.length;
    }
    return { text: new TextDecoder().decode(all), error: errors.join('\n'), status };
  }

  // A sheet's text in one format, or an Error that says why not.
  async function sheet(program, count, digits, seed, format) {
    const run = await commandLine(program,
      ['--sheet=' + count, '--digits=' + digits, '--seed=' + seed, '--format=' + format]);
    if (run.status !== 0) throw new Error(run.error.split('\n')[0] || program + ' ended with ' + run.status);
    return run.text;
  }

  // The exercises of a text sheet, in order: each its problem (the words of
  // its lines joined), its command line, its answers and the answer key's note.
  function exercisesOf(text) {
    const [questions, key] = text.split('\f\nAnswers\n');
    const found = [];
    for (const block of questions.split('\n\n')) {
      const m = /^(\d+)\. ([\s\S]*)\n {3,}(\S.*)\n {3,}\?program=\w+&answers=(.*)$/.exec(block);
      if (!m) continue;
      found.push({ problem: m[2].split(/\n +/).join(' '), command: m[3], answers: m[4].split(','), note: '' });
    }
    for (const m of (key || '').matchAll(/^(\d+)\. .*\n {3}(\S.*)$/gm)) {
      const e = found[Number(m[1]) - 1];
      if (e) e.note = m[2];
    }
    return found;
  }

  // --- The choices. ---

  function showDigits() {
    const size = sizes[programChoice.value];
    const kept = Number(digitsChoice.value) || size.preset;
    digitsChoice.replaceChildren();
    for (let d = size.min; d <= size.max; d++) digitsChoice.add(new Option(size.label(d), String(d)));
    digitsChoice.value = String(kept >= size.min && kept <= size.max ? kept : size.preset);
  }

  function drawnSeed() {
    const word = new Uint32Array(1);
    crypto.getRandomValues(word);
    return String(word[0] % 1000000000);
  }

  // The seed asked for, or a fresh one; null (with the reason shown) for one
  // that is not a whole number.
  function seedWanted(tell) {
    const typed = seedField.value.trim();
    if (typed === '') return drawnSeed();
    if (!/^\d{1,20}$/.test(typed)) {
      tell('The seed is a whole number, 0 to 18446744073709551615.');
      seedField.focus();
      return null;
    }
    return typed.replace(/^0+(?=\d)/, '');
  }

  // What the panel has to say, under the exercise or under the sheet's button.
  function say(text, line = statusLine) {
    line.textContent = text;
  }
  const sayOfSheet = (text) => say(text, sheetStatusLine);

  function busy(on) {
    for (const b of [newButton, sheetButton]) b.disabled = on;
  }

  // --- New exercise: the exercises of a sheet of ROUND, one at a time. ---

  let round = null;  // { program, digits, seed, exercises, next }
  let current = null;

  async function newExercise() {
    const program = programChoice.value;
    const digits = digitsChoice.value;
    const typed = seedField.value.trim().replace(/^0+(?=\d)/, '');
    const fresh = !round || round.program !== program || round.digits !== digits;
    const finished = round !== null && round.next >= round.exercises.length;
    const other = typed !== '' && (round === null || typed !== round.seed);
    if (fresh || finished || other) {
      // The seed typed makes the exercises once; after them a seed is drawn.
      const seed = typed !== '' && (fresh || other) ? seedWanted(say) : drawnSeed();
      if (seed === null) return;
      if (typed !== '' && seed !== typed) seedField.value = '';
      busy(true);
      say('Drawing exercises ...');
      try {
        const text = await sheet(program, ROUND, digits, seed, 'text');
        round = { program, digits, seed, exercises: exercisesOf(text), next: 0 };
      } catch (error) {
        say(String(error.message || error));
        return;
      } finally {
        busy(false);
      }
    }
    const number = round.next++;
    current = { program: round.program, ...round.exercises[number] };
    problemLine.replaceChildren(...unbroken(current.problem));
    const again = document.createElement('code');
    again.textContent = round.program + ' --sheet=' + ROUND + ' --digits=' + round.digits + ' --seed=' + round.seed;
    sourceLine.replaceChildren('Exercise ' + (number + 1) + ' of ' + round.exercises.length + ' of ', again);
    keyText.textContent = current.note || 'The worked example says all.';
    byId('practice-key').open = false;
    exerciseBox.hidden = false;
    stepButton.disabled = false;
    say('Work it on paper, then step through its worked example.');
  }

  // The text with each short bracket ("(mod 97)", "(d = 4)") in a span that
  // keeps it on one line.
  function unbroken(text) {
    return text.split(/(\([^()]{1,16}\))/).map((part, i) => {
      if (i % 2 === 0) return part;
      const span = document.createElement('span');
      span.className = 'unbroken';
      span.textContent = part;
      return span;
    });
  }

  function stepThrough() {
    if (!current) return;
    page.start(current.program, current.answers);
    byId('terminal').scrollIntoView({ block: 'nearest' });
    say('The worked example of ' + current.command + ' runs in the terminal: Enter goes on at each pause.');
  }

  // --- Sheet: N exercises and the answer key. ---

  let made = null;  // { program, count, digits, seed, html }

  async function makeSheet() {
    const count = Number(countField.value);
    if (!Number.isInteger(count) || count < 1 || count > 100) {
      sayOfSheet('A sheet has 1 to 100 exercises.');
      countField.focus();
      return;
    }
    const seed = seedWanted(sayOfSheet);
    if (seed === null) return;
    const program = programChoice.value;
    const digits = digitsChoice.value;
    busy(true);
    sayOfSheet('Making the sheet ...');
    try {
      const html = await sheet(program, count, digits, seed, 'html');
      made = { program, count, digits, seed, html };
    } catch (error) {
      sayOfSheet(String(error.message || error));
      return;
    } finally {
      busy(false);
    }
    sheetFrame.srcdoc = made.html;
    sheetBox.hidden = false;
    sayOfSheet('The sheet of ' + count + (count === 1 ? ' exercise' : ' exercises') + ', seed ' + seed +
      ', made again by ' + program + ' --sheet=' + count + ' --digits=' + digits + ' --seed=' + seed + '.');
  }

  function fileName(extension) {
    return made.program + '-sheet-' + made.count + '-' + made.digits + '-' + made.seed + '.' + extension;
  }

  function saveHtml() {
    if (!made) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([made.html], { type: 'text/html;charset=utf-8' }));
    link.download = fileName('html');
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  async function copyLatex() {
    if (!made) return;
    let latex;
    try {
      latex = await sheet(made.program, made.count, made.digits, made.seed, 'latex');
    } catch (error) {
      sayOfSheet(String(error.message || error));
      return;
    }
    made.latex = latex;
    const done = await page.toClipboard(latex);
    sayOfSheet(done ? 'The sheet in LaTeX is on the clipboard (pdflatex makes its PDF).'
      : 'The browser did not let the page copy.');
  }

  // A link of the sheet shown here starts its worked example on this page's
  // terminal, as "Step through" does, and leaves the sheet where it is.
  sheetFrame.addEventListener('load', () => {
    const sheetPage = sheetFrame.contentDocument;
    if (!sheetPage) return;
    sheetPage.addEventListener('click', (event) => {
      const link = event.target.closest && event.target.closest('a[href^="?program="]');
      if (!link) return;
      const asked = new URLSearchParams(link.getAttribute('href'));
      const program = asked.get('program');
      if (!sizes[program]) return;
      event.preventDefault();
      page.start(program, (asked.get('answers') || '').split(',').filter((a) => a !== ''));
      byId('terminal').scrollIntoView({ block: 'nearest' });
    });
  });

  function printSheet() {
    if (made && sheetFrame.contentWindow) sheetFrame.contentWindow.print();
  }

  // --- The panel. ---

  function showPanel(open) {
    panel.hidden = !open;
    toggle.setAttribute('aria-expanded', String(open));
    if (open) programChoice.focus();
  }

  toggle.addEventListener('click', () => showPanel(panel.hidden));
  programChoice.addEventListener('change', showDigits);
  newButton.addEventListener('click', newExercise);
  stepButton.addEventListener('click', stepThrough);
  sheetButton.addEventListener('click', makeSheet);
  printButton.addEventListener('click', printSheet);
  saveButton.addEventListener('click', saveHtml);
  latexButton.addEventListener('click', copyLatex);
  if (page.state.program) programChoice.value = page.state.program;
  showDigits();

  // For the tests: the same runs as the buttons make.
  page.practice = { sheet, exercisesOf, commandLine, current: () => current, made: () => made, open: showPanel };
})();
