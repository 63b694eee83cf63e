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

const item = (text, ...more) => { const li = document.createElement('li'); li.append(text, ...more); return li; };
function setSheet(sheet) {
  $('sheet-title').textContent = `Continued fractions: a worksheet (${sheet.difficulty}, seed ${sheet.seed})`;
  $('key-title').textContent = `Answers (${sheet.difficulty}, seed ${sheet.seed})`;
  $('questions').replaceChildren(...sheet.exercises.map((e) => {
    const li = item(e.question);
    li.dataset.kind = e.kind;
    return li;
  }));
  $('answers').replaceChildren(...sheet.exercises.map((e) => {
    const answer = document.createElement('span');
    answer.className = 'answer-text';
    answer.textContent = e.answer;
    if (!e.working.length) return item(answer);
    // Euclid's divisions under a fraction's expansion, a line each, as the command prints them.
    const working = document.createElement('ol');
    working.className = 'working';
    working.append(...e.working.map((line) => item(line)));
    return item(answer, working);
  }));
  $('sheet').hidden = $('key').hidden = false;
}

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
    statusLine.textContent = `Made in ${Math.round(performance.now() - started)} ms: ${r.lines[0].exercises.length} exercises.`;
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
