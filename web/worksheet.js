// The worksheet page: contfrac worksheet --json through /api/worksheet, set as a sheet of
// exercises and its answer key. Every answer is the command's; the choice lives in the query
// string, so that a link (or a reload) gives the same sheet.
import { stream } from './api.js';

const $ = (id) => document.getElementById(id);
const form = $('sheet-form'), errorBox = $('sheet-error'), statusLine = $('sheet-status');
const KINDS = ['period', 'pell', 'fraction', 'approx', 'equation'];
const DEFAULTS = { exercises: KINDS.join(','), difficulty: 'easy', count: '5', seed: '1' };

const boxes = () => [...document.querySelectorAll('input[name=exercise]')];
function stateFromForm() {
  return { exercises: boxes().filter((b) => b.checked).map((b) => b.value).join(','), difficulty: $('difficulty').value,
    count: $('count').value.trim(), seed: $('seed').value.trim() };
}
function stateFromUrl() {
  const p = new URLSearchParams(location.search), s = { ...DEFAULTS };
  for (const k of Object.keys(DEFAULTS)) if (p.has(k)) s[k] = p.get(k);
  return s;
}
function fill(s) {
  const chosen = s.exercises.split(',');
  for (const b of boxes()) b.checked = chosen.includes(b.value);
  $('difficulty').value = s.difficulty; $('count').value = s.count; $('seed').value = s.seed;
}

const item = (...kids) => { const li = document.createElement('li'); li.append(...kids); return li; };

// The command's LaTeX of an exercise typeset: its $…$ spans by KaTeX, the words between as
// they are. The text form stays in data-text, and is what a copy takes (below); without
// KaTeX, or where a span does not parse, the text form is shown.
function typeset(latex, text, { math = false } = {}) {
  const span = document.createElement('span');
  span.className = 'typeset';
  span.dataset.text = text;
  const spans = math ? ['', latex, ''] : latex.split('$');
  if (!window.katex || !latex || spans.length % 2 === 0) { span.textContent = text; return span; }
  try {
    spans.forEach((part, i) => {
      if (i % 2 === 0) { if (part) span.append(part); return; }
      const tex = document.createElement('span');
      window.katex.render(part, tex, { displayMode: false, throwOnError: true, output: 'htmlAndMathml' });
      span.append(tex);
    });
  } catch {
    span.replaceChildren(text);
  }
  return span;
}

function setSheet(sheet) {
  $('sheet-title').textContent = `Continued fractions: a worksheet (${sheet.difficulty}, seed ${sheet.seed})`;
  $('key-title').textContent = `Answers (${sheet.difficulty}, seed ${sheet.seed})`;
  $('questions').replaceChildren(...sheet.exercises.map((e) => {
    const li = item(typeset(e.question_latex, e.question));
    li.dataset.kind = e.kind;
    return li;
  }));
  $('answers').replaceChildren(...sheet.exercises.map((e) => {
    const answer = typeset(e.answer_latex, e.answer);
    answer.classList.add('answer-text');
    if (!e.working.length) return item(answer);
    // Euclid's divisions under a fraction's expansion, a line each: aligned rows of LaTeX,
    // each set on its own line.
    const working = document.createElement('ol');
    working.className = 'working';
    working.append(...e.working.map((line, i) => item(typeset((e.working_latex[i] ?? '').replace(/&/g, ''), line, { math: true }))));
    return item(answer, working);
  }));
  $('sheet').hidden = $('key').hidden = false;
}

// A copy of the sheet or the key takes the text form of each exercise, answer and line of
// working it touches, one a line, where the typeset mathematics would copy as its glyphs.
document.addEventListener('copy', (ev) => {
  const selection = document.getSelection();
  if (!selection || selection.isCollapsed || !ev.clipboardData) return;
  const range = selection.getRangeAt(0);
  const touched = [...document.querySelectorAll('.worksheet .typeset')].filter((t) => range.intersectsNode(t));
  if (!touched.length) return;
  ev.clipboardData.setData('text/plain', touched.map((t) => t.dataset.text).join('\n'));
  ev.preventDefault();
});

let current = null;
async function make(s) {
  if (current) current.abort();
  current = new AbortController();
  const signal = current.signal;
  errorBox.textContent = '';
  if (!s.exercises) { errorBox.textContent = 'Choose at least one kind of exercise.'; return; }
  statusLine.textContent = 'Drawing the sheet…';
  const started = performance.now();
  try {
    const r = await stream('worksheet', [], { exercises: s.exercises, difficulty: s.difficulty, count: s.count, seed: s.seed }, { signal });
    if (signal.aborted) return;
    if (!r.lines[0]) throw new Error(r.trailer ?? 'no sheet came back');
    setSheet(r.lines[0]);
    document.title = `contfrac — worksheet, seed ${r.lines[0].seed}`;
    statusLine.textContent = `Made in ${Math.round(performance.now() - started)} ms: ${r.lines[0].exercises.length} exercise${r.lines[0].exercises.length === 1 ? '' : 's'}.`;
  } catch (e) {
    if (signal.aborted) return;
    statusLine.textContent = '';
    errorBox.textContent = e.message;
    $('sheet').hidden = $('key').hidden = true;
  }
}

function urlOf(s) {
  const p = new URLSearchParams();
  for (const [k, v] of Object.entries(s)) if (v !== DEFAULTS[k]) p.set(k, v);
  return `${location.pathname}${[...p].length ? `?${p}` : ''}`;
}
form.addEventListener('submit', (ev) => {
  ev.preventDefault();
  const s = stateFromForm();
  if (urlOf(s) !== location.pathname + location.search) history.pushState(null, '', urlOf(s));
  make(s);
});
$('new-seed').addEventListener('click', () => {
  // A seed of the page's own choosing; the command draws the same sheet of it every time.
  $('seed').value = String(Math.floor(Math.random() * 2 ** 32));
  form.requestSubmit();
});
$('print').addEventListener('click', () => window.print());
window.addEventListener('popstate', () => { const s = stateFromUrl(); fill(s); make(s); });
const start = stateFromUrl();
fill(start);
make(start);
