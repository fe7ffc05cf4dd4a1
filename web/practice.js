// The Practice panel: exercises and sheets as the programs' own --sheet makes
// them. Each is the program's WebAssembly module run in a worker with the
// command line `--sheet=N --digits=D --seed=S --format=F`, its standard
// output taken as it is, so that a seed gives here exactly the sheet it
// gives from the command line, and the page goes on meanwhile.
//
// "New exercise" takes the exercises of a sheet of eight in turn (the sheet
// mixes the method's paths), states one, and "Step through" starts the
// program on the page with its answers, as the page's links do ("Try it
// yourself" with the student working each step: page.js's "Your turn"). "Sheet"
// makes a sheet of N exercises with its answer key (with a Cancel while it
// is made): shown here with the problems and the key, each worked solution
// put in when it is opened, so that a sheet of a hundred long solutions
// stays light; printed or saved as HTML whole, or copied as LaTeX.
//
// It uses page.js through window.numtheory: commandLine(name, args) for a
// program's command line, start(name, answers) for a run on the terminal
// and toClipboard(text).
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
  const tryButton = byId('practice-try');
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
  // output, standard error and exit status. The run going on, to cancel.
  let running = null;
  async function commandLine(program, args) {
    const run = page.commandLine(program, args);
    running = run;
    try {
      return await run.done;
    } finally {
      if (running === run) running = null;
    }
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
    cancelButton.hidden = !on;
  }
  const cancelButton = byId('practice-cancel');
  cancelButton.addEventListener('click', () => {
    if (running) running.cancel();
  });
  const cancelled = (error) => error instanceof page.Cancelled;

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
        say(cancelled(error) ? 'Cancelled.' : String(error.message || error));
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
    stepButton.disabled = tryButton.disabled = false;
    say('Work it on paper, then step through its worked example, or try it yourself step by step.');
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

  function stepThrough(tryIt = false) {
    if (!current) return;
    page.start(current.program, current.answers, 'replace', tryIt);
    byId('terminal').scrollIntoView({ block: 'nearest' });
    say(tryIt ? 'Your turn at ' + current.command + ': each value is asked for before it is shown.'
      : 'The worked example of ' + current.command + ' runs in the terminal: Enter goes on at each pause.');
  }

  // --- Sheet: N exercises and the answer key. ---

  let made = null;  // { program, count, digits, seed, html, solutions }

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
    const started = performance.now();
    const what = 'Making the sheet of ' + count + (count === 1 ? ' exercise' : ' exercises') +
      ': choosing them and working each';
    sayOfSheet(what + ' ...');
    const ticking = setInterval(() => sayOfSheet(what + ', ' + Math.round((performance.now() - started) / 1000) +
      ' s ...'), 1000);
    try {
      const html = await sheet(program, count, digits, seed, 'html');
      made = { program, count, digits, seed, html, ...split(html) };
    } catch (error) {
      sayOfSheet(cancelled(error) ? 'Cancelled: no sheet made.' : String(error.message || error));
      return;
    } finally {
      clearInterval(ticking);
      busy(false);
    }
    sheetFrame.srcdoc = made.shown;
    sheetBox.hidden = false;
    sayOfSheet('The sheet of ' + count + (count === 1 ? ' exercise' : ' exercises') + ', seed ' + seed +
      ', made again by ' + program + ' --sheet=' + count + ' --digits=' + digits + ' --seed=' + seed +
      (made.solutions.length ? '. Each worked solution opens under its answer.' : '.'));
  }

  // The sheet as the frame shows it: the problems and the answer key, each
  // answer's worked solution (its sections) left out, in its place a
  // "Worked solution" to open, which puts it in. A sheet laid out otherwise
  // is shown whole.
  function split(html) {
    const key = html.indexOf('>Answers</h2>\n');
    const end = html.lastIndexOf('</main>');
    if (key < 0 || end < key) return { shown: html, solutions: [] };
    const from = key + '>Answers</h2>\n'.length;
    const solutions = [];
    const items = html.slice(from, end).split(/(?=<h3>)/).map((item) => {
      const m = /^(<h3>[\s\S]*?<\/h3>\n(?:<p><em>[\s\S]*?<\/em><\/p>\n)?)([\s\S]*)$/.exec(item);
      if (!m) return item;
      solutions.push(m[2]);
      return m[1] + '<details class="solution" data-solution="' + (solutions.length - 1) +
        '"><summary>Worked solution</summary></details>\n';
    });
    const style = '<style>.solution{margin:0 0 1rem}.solution summary{cursor:pointer}' +
      '@media print{.solution summary{display:none}}</style>\n';
    const head = html.slice(0, from).replace('</head>', style + '</head>');
    return { shown: head + items.join('') + html.slice(end), solutions };
  }

  // Puts a solution into its place in the frame, once.
  function fill(details) {
    if (details.dataset.filled || !made) return;
    details.dataset.filled = '1';
    details.insertAdjacentHTML('beforeend', made.solutions[Number(details.dataset.solution)] || '');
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
    busy(true);
    try {
      latex = await sheet(made.program, made.count, made.digits, made.seed, 'latex');
    } catch (error) {
      sayOfSheet(cancelled(error) ? 'Cancelled.' : String(error.message || error));
      return;
    } finally {
      busy(false);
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
    sheetPage.addEventListener('toggle', (event) => {
      if (event.target.matches && event.target.matches('details.solution') && event.target.open) fill(event.target);
    }, true);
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

  // Printed whole: every solution put in and opened first.
  function printSheet() {
    const sheetPage = sheetFrame.contentDocument;
    if (!made || !sheetPage) return;
    for (const details of sheetPage.querySelectorAll('details.solution')) {
      fill(details);
      details.open = true;
    }
    sheetFrame.contentWindow.print();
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
  stepButton.addEventListener('click', () => stepThrough(false));
  tryButton.addEventListener('click', () => stepThrough(true));
  sheetButton.addEventListener('click', makeSheet);
  printButton.addEventListener('click', printSheet);
  saveButton.addEventListener('click', saveHtml);
  latexButton.addEventListener('click', copyLatex);
  if (page.state.program) programChoice.value = page.state.program;
  showDigits();

  // For the tests: the same runs as the buttons make.
  page.practice = { sheet, exercisesOf, commandLine, current: () => current, made: () => made, open: showPanel };
})();
