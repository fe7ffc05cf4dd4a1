// The Practice panel: exercises and sheets as the programs' own --sheet makes
// them. Each is the program's WebAssembly module run in a worker with the
// command line `--sheet=N --digits=D --seed=S --format=F --page-url=URL`, its
// standard output taken as it is, so that a seed gives here exactly the sheet
// it gives from the command line (its links leading to this page), and the
// page goes on meanwhile.
//
// "New exercise" takes the exercises of a sheet of eight in turn (the sheet
// mixes the method's paths), states one with its answer key (closed until
// asked for), and "Step through" starts the program on the page with its
// answers, as the page's links do ("Try it yourself" with the student
// working each step: page.js's "Your turn"). "Sheet" makes a sheet of N
// exercises (with a Cancel while it is made) and shows it in parts: the
// problems, the answer key closed until asked for, and the worked
// solutions, each put in when it is opened, so that a sheet of a hundred
// long solutions stays light. Each part prints alone, or the whole sheet at
// once; "Save HTML" gives the whole sheet and "Copy LaTeX" the sheet in
// LaTeX.
//
// The sheets are read as documents, by their structure (the lists of
// problems and of the key, the links' answers), never by their words.
//
// It uses page.js through window.numtheory: commandLine(name, args) for a
// program's command line, start(name, answers) for a run on the page,
// readingOn() for the view in use and toClipboard(text).
'use strict';

(function () {
  const page = window.numtheory;
  const byId = (id) => document.getElementById(id);
  const ROUND = 8;  // exercises drawn at once for "New exercise"
  const PARTS = ['problems', 'key', 'solutions'];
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

  // This page's own address, which the sheets' links lead to (none where
  // the page is no http or https address: its links stay relative).
  function pageAddress() {
    return /^https?:$/.test(location.protocol) ? location.origin + location.pathname : '';
  }

  // The command line of a sheet, as the page runs it.
  function sheetArgs(count, digits, seed, format) {
    const args = ['--sheet=' + count, '--digits=' + digits, '--seed=' + seed, '--format=' + format];
    if (pageAddress()) args.push('--page-url=' + pageAddress());
    return args;
  }

  // A sheet's text in one format, or an Error that says why not.
  async function sheet(program, count, digits, seed, format) {
    const run = await commandLine(program, sheetArgs(count, digits, seed, format));
    if (run.status !== 0) throw new Error(run.error.split('\n')[0] || program + ' ended with ' + run.status);
    return run.text;
  }

  // The program and answers a link of a sheet names, or null.
  function linkRun(href) {
    let url;
    try {
      url = new URL(href, location.href);
    } catch (e) {
      return null;
    }
    const here = new URL(location.href);
    if (href.startsWith('?')) url = new URL(href, here.origin + here.pathname);
    if (url.origin + url.pathname !== here.origin + here.pathname) return null;
    const program = url.searchParams.get('program');
    if (!sizes[program]) return null;
    return { program, answers: (url.searchParams.get('answers') || '').split(',').filter((a) => a !== '') };
  }

  // The exercises of an HTML sheet, in order, from its structure: the list
  // of the problems and the list of the key, whose items name each
  // exercise's command line and link. Each: its problem and its key item as
  // HTML (their mathematics MathML), its command line and its answers.
  function exercisesOf(html) {
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const [problems, key] = doc.querySelectorAll('ol.items');
    if (!problems || !key) return [];
    const keyItems = [...key.children];
    return [...problems.children].map((li, i) => {
      const item = keyItems[i];
      const ref = item && item.querySelector('.ref');
      const run = ref && ref.querySelector('a') ? linkRun(ref.querySelector('a').getAttribute('href')) : null;
      return {
        problem: li.querySelector('p').innerHTML,
        key: item ? item.querySelector('p').innerHTML : '',
        command: ref && ref.querySelector('code') ? ref.querySelector('code').textContent : '',
        answers: run ? run.answers : [],
      };
    });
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
        const html = await sheet(program, ROUND, digits, seed, 'html');
        round = { program, digits, seed, exercises: exercisesOf(html), next: 0 };
      } catch (error) {
        say(cancelled(error) ? 'Cancelled.' : String(error.message || error));
        return;
      } finally {
        busy(false);
      }
    }
    const number = round.next++;
    current = { program: round.program, ...round.exercises[number] };
    problemLine.innerHTML = current.problem;
    const again = document.createElement('code');
    again.textContent = round.program + ' --sheet=' + ROUND + ' --digits=' + round.digits + ' --seed=' + round.seed;
    sourceLine.replaceChildren('Exercise ' + (number + 1) + ' of ' + round.exercises.length + ' of ', again);
    keyText.innerHTML = current.key;
    byId('practice-key').open = false;
    exerciseBox.hidden = false;
    stepButton.disabled = tryButton.disabled = false;
    say('Work it on paper, then step through its worked example, or try it yourself step by step.');
  }

  // Starts the run of `answers` on the page and brings it into view, the
  // focus where it goes on: in the reading view the field of the question
  // it asks or Continue at a pause (once the run shows either), else the
  // terminal. Says how it goes on, in the words of the view in use. With
  // `tryIt` the student works each step ("Your turn"); a sheet's link shows
  // the worked example, whatever the page's switch.
  function startRun(program, answers, command, tryIt = false) {
    page.start(program, answers, 'replace', tryIt);
    const reading = page.readingOn();
    if (reading) {
      const field = byId('answer'), goOn = byId('go-on'), ask = byId('ask');
      const started = performance.now();
      const look = () => {
        if (!page.state.running && page.state.exitCode !== null) {
          byId('reading').scrollIntoView({ block: 'start' });
          byId('again').focus({ preventScroll: true });
          return;
        }
        const target = !ask.hidden ? field : !goOn.hidden ? goOn : null;
        if (target) {
          target.focus({ preventScroll: true });
          (target === field ? ask : goOn).scrollIntoView({ block: 'center' });
        } else if (performance.now() - started < 10000) {
          requestAnimationFrame(look);
        }
      };
      requestAnimationFrame(look);
    } else {
      byId('terminal').scrollIntoView({ block: 'nearest' });
    }
    const pauses = program === 'mulwalk';
    if (tryIt) say('Your turn at ' + command + ': each value is asked for before it is shown.');
    else say('The worked example of ' + command + (reading
      ? (pauses ? ' runs above: Continue goes on at each pause.' : ' is shown above.')
      : (pauses ? ' runs in the terminal: Enter goes on at each pause.' : ' is shown in the terminal.')));
  }

  function stepThrough(tryIt) {
    if (current) startRun(current.program, current.answers, current.command, tryIt);
  }

  // --- Sheet: N exercises, shown in parts. ---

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
      made = { program, count, digits, seed, html, ...inParts(html) };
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
      '. The answer key and the worked solutions open when asked for.');
  }

  // The style the frame adds to the sheet: the page's theme (the sheet
  // follows the system's otherwise), its parts opened by their headings,
  // and the print of one part alone.
  const frameStyle = `<style>
:root{background:Canvas;color:CanvasText}
details.part>summary{cursor:pointer}details.part>summary>h2{display:inline}
details.part>summary::-webkit-details-marker{display:none}details.part>summary::before{content:"\\25B8  "}
details.part[open]>summary::before{content:"\\25BE  "}
.worked>summary{cursor:pointer;margin:0 0 .9rem}
@media print{details.part>summary::before{content:none}details.part>summary>h2{display:block}.worked>summary{display:none}
:root[data-print]:not([data-print="all"]) hr.page-break{display:none}
${PARTS.map((p) => `:root[data-print="${p}"] .part:not([data-part="${p}"])`).join(',')}{display:none}}
</style>
`;

  // The sheet as the frame shows it, from the markers its HTML holds (its
  // parts' headings, the breaks between them, each solution's section):
  // the problems; the key and the solutions each in a part closed until
  // asked for; each solution's worked example left out, in its place a
  // "Worked solution" to open, which puts it in. A sheet laid out otherwise
  // is shown whole.
  function inParts(html) {
    const end = html.lastIndexOf('</main>');
    const top = html.indexOf('</h1>\n') + '</h1>\n'.length;
    const heading = (name) => html.indexOf('<h2>' + name + '</h2>\n');
    const keyAt = heading('Answer key'), solutionsAt = heading('Worked solutions');
    if (end < 0 || top < '</h1>\n'.length || keyAt < 0 || solutionsAt < keyAt) return { shown: html, solutions: [] };
    const breakBefore = (at) => html.lastIndexOf('<hr class="page-break">', at);
    const problemsEnd = breakBefore(keyAt), keyEnd = breakBefore(solutionsAt);
    const part = (name, from, to, summary) => (summary
      ? `<details class="part" data-part="${name}"><summary>${summary}</summary>\n${html.slice(from, to)}</details>\n`
      : `<div class="part" data-part="${name}">\n${html.slice(from, to)}</div>\n`);
    const solutions = [];
    const items = html.slice(solutionsAt + '<h2>Worked solutions</h2>\n'.length, end)
      .split(/(?=<section class="solution">)/).map((item) => {
        // Its heading and link, then the run's body, then its own end.
        const m = /^(<section class="solution">\n<h3>[\s\S]*?<\/h3>\n(?:<p class="ref">[\s\S]*?<\/p>\n)?)([\s\S]*)<\/section>\n$/.exec(item);
        if (!m) return item;
        solutions.push(m[2]);
        return m[1] + '<details class="worked" data-solution="' + (solutions.length - 1) +
          '"><summary>Worked solution</summary></details>\n</section>\n';
      });
    const head = html.slice(0, top).replace('</head>', frameStyle + '</head>');
    const shown = head +
      part('problems', top, problemsEnd) +
      `<details class="part" data-part="key"><summary><h2>Answer key</h2></summary>\n` +
      html.slice(problemsEnd, keyAt) + html.slice(keyAt + '<h2>Answer key</h2>\n'.length, keyEnd) + '</details>\n' +
      `<details class="part" data-part="solutions"><summary><h2>Worked solutions</h2></summary>\n` +
      html.slice(keyEnd, solutionsAt) + items.join('') + '</details>\n' + html.slice(end);
    return { shown, solutions };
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

  // The frame's sheet in the page's theme, now and whenever it changes.
  function showTheme() {
    const sheetPage = sheetFrame.contentDocument;
    if (sheetPage && sheetPage.documentElement) {
      sheetPage.documentElement.style.colorScheme = document.documentElement.dataset.theme || 'light dark';
    }
  }
  new MutationObserver(showTheme).observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });

  // A link of the sheet shown here starts its worked example on this page,
  // as "Step through" does, and leaves the sheet where it is.
  sheetFrame.addEventListener('load', () => {
    const sheetPage = sheetFrame.contentDocument;
    if (!sheetPage) return;
    showTheme();
    sheetPage.addEventListener('toggle', (event) => {
      if (event.target.matches && event.target.matches('details.worked') && event.target.open) fill(event.target);
    }, true);
    sheetPage.addEventListener('click', (event) => {
      const link = event.target.closest && event.target.closest('a[href]');
      const run = link && linkRun(link.getAttribute('href'));
      if (!run) return;
      event.preventDefault();
      startRun(run.program, run.answers, run.program + ' ' + run.answers.join(' '));
    });
  });

  // Printed alone, a part, or the whole sheet: what is printed opened (every
  // solution put in) first, the rest left out of the print.
  function preparePrint(which) {
    const sheetPage = sheetFrame.contentDocument;
    if (!made || !sheetPage) return false;
    for (const details of sheetPage.querySelectorAll('details')) {
      const part = details.closest('.part');
      if (which !== 'all' && part && part.dataset.part !== which) continue;
      if (details.matches('.worked')) fill(details);
      details.open = true;
    }
    sheetPage.documentElement.dataset.print = which;
    return true;
  }
  function printSheet(which) {
    if (preparePrint(which)) sheetFrame.contentWindow.print();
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
  for (const which of [...PARTS, 'all']) byId('practice-print-' + which).addEventListener('click', () => printSheet(which));
  saveButton.addEventListener('click', saveHtml);
  latexButton.addEventListener('click', copyLatex);
  if (page.state.program) programChoice.value = page.state.program;
  showDigits();

  // For the tests: the same runs as the buttons make.
  page.practice = {
    sheet, sheetArgs, exercisesOf, inParts, preparePrint, commandLine, current: () => current, made: () => made,
    open: showPanel,
  };
})();
