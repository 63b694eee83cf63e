// The page: one input, the kind of question beside it, the answers and their pictures.
// The state lives in the query string: a link reproduces the page, Back steps back.
import { stream, ApiError, limitOf } from './api.js';
import { big, abs, log10Abs, convergentsOf, errorBoundDen, CF_KINDS, unroll, against, semiconvergentsOf, scientific, quadraticExpression, digits, certainError, ratio } from './exact.js';
import { el, bigView, table, math, nestedTex, section, shortTex, nameFiles, fileStem, chooseConvergent } from './views.js';
import * as pictures from './pictures.js';
import { saveBlob } from './figure.js';
import { practise } from './student.js';
import { renderDiophantine } from './diophantine.js';

const $ = (id) => document.getElementById(id);
const form = $('ask'), kindBox = $('kind'), input = $('q'), errorBox = $('q-error');
const answers = $('answers'), pictureArea = $('pictures'), statusLine = $('status'), cancelButton = $('cancel');

const KINDS = {
  number: { label: 'Number or expression', hint: 'an expression such as sqrt(61), pi, e^2, (1+sqrt(5))/2, 3.14159, or a fraction 156/728', placeholder: 'sqrt(61)' },
  sqrt: { label: 'N, or a range A..B', hint: 'a non-negative integer of any size, or a range such as 2..1000 (at most 100 000 radicands) for the periods', placeholder: '61' },
  equation: { label: 'N, k', hint: 'N and k of x² − N·y² = k, such as 7, 2 (k may be a range such as -5..5)', placeholder: '7, 2' },
  approx: { label: 'Number to approximate', hint: 'a real number: pi, sqrt(2), 0.333, 355/113, log(2) …', placeholder: 'pi' },
  root: { label: 'Polynomial in x', hint: 'a polynomial with integer coefficients, such as x^3-2 or 2x^2-3x-1', placeholder: 'x^3-2' },
  diophantine: { label: 'Equation in x and y', hint: 'a quadratic equation in integers x and y, both sides, such as x^2 - 2y^2 = 7, x^2 + 3xy - y^2 + 2x = 7 or 2x + 3y = 5', placeholder: 'x^2 - 2y^2 = 7' },
  value: { label: 'Written expansion', hint: 'terms with the period in parentheses, such as [2; (1, 1, 1, 4)] or [1; 2, 3], or ended by a rule in k, such as [2; (1, 2k, 1) for k >= 1]', placeholder: '[2; (1, 1, 1, 4)]' },
};
const OPTION_OF = { cf: ['number', 'sqrt', 'root', 'value'], terms: ['number', 'root'], solutions: ['sqrt', 'equation', 'diophantine'], maxden: ['approx'] };
const DEFAULTS = { kind: 'number', q: '', cf: 'regular', terms: '20', solutions: '3', maxden: '1000' };
// What each kind of continued fraction is, said under the options when it is chosen.
const CF_TEXT = {
  regular: 'x = a₀ + 1/(a₁ + 1/(a₂ + …)): each term the integer part of its complete quotient, every term after a₀ positive.',
  nearest: 'The nearest-integer continued fraction x = a₀ + 1/(a₁ + 1/(a₂ + …)): each term the integer nearest its complete quotient (a tie goes up), signed, |aₖ| ≥ 2 after a₀.',
  backward: 'The backward continued fraction x = a₀ − 1/(a₁ − 1/(a₂ − …)): each term the ceiling of its complete quotient, aₖ ≥ 2 after a₀.',
};
// The pictures that read regular terms alone: the nested intervals of the number line, the
// lattice's polygons, Euclid's squares and the statistics of Gauss–Kuzmin and Khinchin.
const REGULAR_PICTURES = 'The number line, the lattice, Euclid\'s rectangle and the statistics of the terms read regular terms alone: choose regular to see them.';
const MAX_BACKWARD_RADICANDS = 10000;
// The terms asked for past those shown: with them x is known within about 1/q² of a
// convergent EXTRA_TERMS further on, far closer than the smallest error listed (each term
// multiplies q by φ at least), so that the error of every row has its leading digits.
const EXTRA_TERMS = 20;
const APPROX_ROWS = 400, MAX_STEPS = 1000, MAX_PERIOD = 100000, MAX_DIGITS = 1000000, MAX_TERMS = 500, STATISTICS_TERMS = 3000, MAX_RADICANDS = 100000, TABLE_ROWS = 60;

// ---- state and URL ----
function stateFromUrl() {
  const p = new URLSearchParams(location.search);
  const s = { ...DEFAULTS };
  for (const k of Object.keys(DEFAULTS)) if (p.has(k)) s[k] = p.get(k);
  if (!KINDS[s.kind]) s.kind = 'number';
  if (!CF_KINDS.includes(s.cf)) s.cf = 'regular';
  return s;
}
function stateFromForm() {
  return { kind: kindBox.value, q: input.value.trim(), cf: $('cf').value, terms: $('terms').value, solutions: $('solutions').value, maxden: $('maxden').value.trim() };
}
function urlOf(s) {
  const p = new URLSearchParams({ kind: s.kind, q: s.q });
  for (const [opt, kinds] of Object.entries(OPTION_OF)) if (kinds.includes(s.kind) && s[opt] !== DEFAULTS[opt]) p.set(opt, s[opt]);
  return `?${p}`;
}
function fill(s) {
  kindBox.value = s.kind; input.value = s.q; $('cf').value = s.cf;
  $('terms').value = s.terms; $('solutions').value = s.solutions; $('maxden').value = s.maxden;
  showKind();
  showTermsNote();
  showSolutionsNote();
}
function showKind() {
  const k = KINDS[kindBox.value];
  $('q-label').textContent = k.label;
  $('q-hint').textContent = k.hint;
  input.placeholder = k.placeholder;
  for (const opt of document.querySelectorAll('.opt')) opt.hidden = !opt.dataset.for.split(' ').includes(kindBox.value);
  showSolutionsNote();
  const cf = cfOf(stateFromForm());
  $('cf-hint').textContent = cf === 'regular' ? '' : CF_TEXT[cf];
  if (kindBox.value === 'sqrt' && cf === 'backward') $('q-hint').textContent = k.hint.replace('100 000 radicands', `${MAX_BACKWARD_RADICANDS.toLocaleString('en').replace(',', ' ')} radicands, backward periods being longer`);
}
// The kind of continued fraction a question asks for: regular where it has no kinds.
const cfOf = (s) => (OPTION_OF.cf.includes(s.kind) ? s.cf : 'regular');
// The option that passes it to the command: none for regular, whose requests stay as they were.
const kindOption = (s) => (cfOf(s) === 'regular' ? {} : { kind: cfOf(s) });

let current = null; // the AbortController of the answer in progress
// What a limit stopped in the answer shown, and what of it is shown, for the status line.
let stoppedBy = null;
function clear() {
  if (current) current.abort();
  stoppedBy = null;
  current = new AbortController();
  errorBox.textContent = '';
  input.removeAttribute('aria-invalid');
  answers.replaceChildren();
  pictureArea.replaceChildren();
  chooseConvergent(null); // a new question, nothing chosen in it
  statusLine.textContent = '';
  return current.signal;
}
function refuse(message) {
  errorBox.textContent = message;
  input.setAttribute('aria-invalid', 'true');
}
// The question the downloads are named after, as a file name's stem: sqrt991, pi, 156-728.
let subject = 'contfrac';
function naming(question) { subject = fileStem(question); nameFiles(subject); }
const PICTURE_FILES = { 'picture-lattice': 'klein' };
function addPicture(box, stem = subject) {
  if (!box) return;
  for (const b of Array.isArray(box) ? box : [box]) {
    b.dataset.file = `${stem}-${PICTURE_FILES[b.id] ?? b.id.replace(/^picture-/, '')}`;
    pictureArea.append(b);
    if (b.start) b.start();
  }
}

// A request whose refusal is said beside the input. Resolves to null when refused; with keep,
// a stop by a limit before any answer resolves to no lines and the limit's message, so that
// what earlier requests brought can be shown with it. Its progress goes to the status line.
// With kept ({ terms: [] }), the terms of real --partial's lines are gathered in kept.terms,
// the work's last step in kept.last, and a Cancel after some resolves to { cancelled: true }.
async function ask(sub, args, options, signal, onLine, { keep = false, kept = null, head = 0 } = {}) {
  let last = null;
  const so = () => (kept?.terms.length ? `; ${termsWord(kept.terms.length)} certified so far` : '');
  const onProgress = (text) => { last = text; if (kept) kept.last = text; if (!signal.aborted) showProgress(text + so()); };
  const onPartial = kept ? (piece) => {
    kept.terms.push(...piece.terms);
    kept.piece = piece;
    if (!signal.aborted) showProgress((last ?? `a ball of ${piece.bits} bits`) + so());
  } : undefined;
  try {
    return await stream(sub, args, { ...options, progress: 1 }, { signal, onLine, onProgress, onPartial, head });
  } catch (e) {
    if (e.name === 'AbortError') {
      if (kept?.terms.length && signal === cancelled) return { lines: [], trailer: null, cancelled: true };
      throw e;
    }
    if (e instanceof ApiError) {
      const limit = e.status === 422 ? limitOf(e.message) : null;
      const at = last ? ` The work was at: ${last}.` : '';
      if (keep && limit) return { lines: [], trailer: `${e.message}${last ? `, the work at: ${last}` : ''}` };
      refuse(limit ? `Stopped by ${limit} before any answer: ${e.message}.${at}` : e.message);
    } else refuse(`No answer from the server: ${e.message}`);
    return null;
  }
}
// The sentence for a stream cut short by a limit; shown says, for the status line, what of
// the answer arrived before it.
function trailerNote(trailer, certified, shown = 'what was found before it is shown') {
  if (!trailer) return null;
  const limit = limitOf(trailer);
  stopped(limit, shown);
  return el('p', { class: 'warning', role: 'status' },
    `${limit ? `Stopped by ${limit}` : 'Stopped'}: ${trailer}. ${certified}`);
}

function stopped(limit, shown) { if (!stoppedBy) stoppedBy = { limit, shown }; }
// The number of things with the noun agreeing: 1 term, 2 terms, 1 class, 3 classes.
const counted = (n, one, many = `${one}s`) => `${typeof n === 'number' ? n.toLocaleString('en') : n} ${n === 1 ? one : many}`;
const were = (n) => (n === 1 ? 'was' : 'were');

// The work under way, as the command's progress line says it: "pi at 9967296 bits, try 1".
function showProgress(text) {
  statusLine.textContent = `Computing… ${text}`;
}

async function run(s) {
  const signal = clear();
  showTermsNote();
  showSolutionsNote();
  if (!s.q) return;
  const started = performance.now();
  statusLine.textContent = 'Computing…';
  cancelButton.hidden = false;
  try {
    await RENDER[s.kind](s, signal);
    // An answer cut short says what cut it: its time is then the limit's, not an answer's.
    const took = performance.now() - started;
    if (!signal.aborted) {
      statusLine.textContent = errorBox.textContent ? ''
        : stoppedBy ? `${stoppedBy.limit ? `Stopped by ${stoppedBy.limit}` : 'Stopped'} after ${(took / 1000).toFixed(1)} s: ${stoppedBy.shown}.`
        : `Answered in ${Math.round(took)} ms.`;
    }
  } catch (e) {
    if (e.name !== 'AbortError') { statusLine.textContent = ''; refuse(`The page failed: ${e.message}`); console.warn(e); }
  } finally {
    if (current && current.signal === signal) cancelButton.hidden = true;
  }
}
// Cancel ends the request, and with it the server's child: the server kills a computation
// whose client has gone.
let cancelled = null; // the signal Cancel ended, whose kept terms are still shown
cancelButton.addEventListener('click', () => {
  if (current) { cancelled = current.signal; current.abort(); }
  cancelButton.hidden = true;
  statusLine.textContent = 'Cancelled: the computation was ended.';
});

// ---- pieces shared by the kinds ----
const termCount = (s) => Math.min(MAX_TERMS, Math.max(1, parseInt(s.terms, 10) || 20));
// Beside a count's field: what is asked for when it is not what was typed.
const countNote = (typed, used, cap, why = '') => {
  const n = parseInt(typed, 10), asked = `${used} ${used === 1 ? 'is' : 'are'} asked for`;
  return typed === '' || (String(n) === typed && n === used) ? '' : n > cap ? `at most ${cap}${why}: ${asked}` : `not a count of 1 or more: ${asked}`;
};
function showTermsNote() {
  const typed = $('terms').value.trim();
  $('terms-note').textContent = countNote(typed, termCount({ terms: typed }), MAX_TERMS);
}
// The solutions asked for, each kind with its cap: an equation in x and y lists the members
// t = −J … J of every family, each checked and drawn, so J stays small.
const SOLUTIONS_CAP = { sqrt: 1000, equation: 1000, diophantine: 50 };
const solutionCount = (s) => Math.min(SOLUTIONS_CAP[s.kind] ?? 1000, Math.max(1, parseInt(s.solutions, 10) || 3));
function showSolutionsNote() {
  const typed = $('solutions').value.trim(), kind = kindBox.value;
  if (!SOLUTIONS_CAP[kind]) { $('solutions-note').textContent = ''; return; }
  $('solutions-note').textContent = countNote(typed, solutionCount({ kind, solutions: typed }), SOLUTIONS_CAP[kind],
    kind === 'diophantine' ? ' members of each family on either side of t = 0' : '');
}

// With upto, as a student sees it: the first upto terms, the rest still to be typed.
function expansionView(pre, period, upto = Infinity) {
  const box = el('p', { class: 'expansion' });
  if (upto < pre.length + (period?.length ? Infinity : 0)) {
    const [a0, ...rest] = (period?.length ? unroll(pre, period, upto) : pre.slice(0, upto)).map(String);
    box.append(`[${a0}; ${rest.map((t) => `${t}, `).join('')}…]`);
    return box;
  }
  const shown = (list, room) => list.slice(0, room).map((t) => (String(t).length > 30 ? `${String(t).slice(0, 8)}…(${digits(t)} digits)` : String(t)));
  const head = shown(pre, 300);
  const more = head.length > 1 || (period && period.length);
  box.append('[', head.length ? head[0] : '', more ? '; ' : '', head.slice(1).join(', '));
  if (period && period.length) {
    if (pre.length > 1) box.append(', ');
    const room = 300;
    box.append(el('span', { class: 'period', title: `the period, of length ${period.length}` }, `(${shown(period, room).join(', ')}${period.length > room ? `, … ${period.length - room} more` : ''})`));
  }
  box.append(pre.length > 300 ? `, … ${pre.length - 300} more]` : ']');
  if (pre.length + (period?.length ?? 0) > 300) {
    const b = el('button', { type: 'button', class: 'small' }, 'download all terms');
    b.addEventListener('click', () => saveBlob(new Blob([JSON.stringify({ terms: pre, period: period ?? [] }) + '\n'], { type: 'application/json' }), `${subject}-terms.json`));
    box.append(' ', b);
  }
  return box;
}

// The line as `real` prints a quadratic irrational: "label : 7, ( 1 4 … 14 )  T=11".
function realLine(label, pre, period) {
  const parts = [...pre.map(String)];
  let text = parts.join(', ');
  if (period.length) text += `${parts.length ? ', ' : ''}( ${period.map(String).join(' ')} )  T=${period.length}`;
  // Every term of the period, the last a_{pre + T − 1}: kept from a student until that row.
  const from = { 'data-from-k': String(pre.length + period.length - 1) };
  const line = el('p', { class: 'line', 'aria-label': 'as contfrac real prints it', ...(period.length <= 200 ? from : {}) }, `${label} : ${text}`);
  if (period.length <= 200) return line;
  return el('details', from, el('summary', {}, `The line as contfrac real prints it (T = ${period.length})`), line);
}

// The last line as `rational` prints it: "7 / 3 = 3 2 2".
function rationalLine({ num, den, terms }) {
  if (terms.length > 200) return null;
  return el('p', { class: 'line', 'aria-label': 'as contfrac rational prints it', 'data-from-k': String(terms.length - 1) }, `${num} / ${den} = ${terms.map(String).join(' ')}`);
}

// The convergents table: p/q, its error and side, from x within 1/D of a reference P/Q (D
// null: x is P/Q), each error printed by the digits it certainly has.
function convergentTable(terms, convs, rows, { exact, refName, kind }) {
  const view = rows.slice(0, TABLE_ROWS).map((r, k) => {
    const side = r.side === null ? '' : r.side === 0 ? 'equal' : r.side < 0 ? 'below' : 'above';
    return [String(k), bigView(terms[k], `a${k}`), bigView(convs[k][0], `p${k}`), bigView(convs[k][1], `q${k}`), r.text,
            el('span', { class: side === 'below' ? 'below' : side === 'above' ? 'above' : '' }, side)];
  });
  const note = exact ? 'Errors are exact: the number is the last convergent.'
    : `Errors are against ${refName}, in exact rational arithmetic: x lies within that bound of it, so each error is shown with the digits it certainly has (cut, not rounded), and each side where the bound decides it.`;
  const recurrence = kind === 'backward' ? ' Backward convergents: pₖ = aₖpₖ₋₁ − pₖ₋₂, qₖ = aₖqₖ₋₁ − qₖ₋₂.'
    : kind === 'nearest' ? ' Nearest convergents, pₖ = aₖpₖ₋₁ + pₖ₋₂ with signed terms: some of the regular ones.' : '';
  return [el('h3', {}, kind === 'regular' ? 'Convergents' : `Convergents of the ${kind} expansion`), el('p', { class: 'note' }, note, recurrence, rows.length > TABLE_ROWS ? ` The first ${TABLE_ROWS} of ${rows.length} are listed.` : ''),
    practise(table(['k', 'aₖ', 'pₖ', 'qₖ', '|x − pₖ/qₖ|', 'side'], view, { caption: 'the convergents pₖ/qₖ', rowKey: (k) => k }),
      { answers: view.map((_, k) => [String(k), String(terms[k]), String(convs[k][0]), String(convs[k][1])]), ask: [1, 2, 3], label: 'the convergents', onReveal: growLine })];
}

// Answers and pictures of an expansion of the kind: terms (all known), the period if any.
function renderExpansion({ title, label, pre, period, exact, certified, value, valueFull, extra = [], trailer, statistics, fraction, kind = 'regular', line = null, more = [], trailerText = null }) {
  naming(label);
  growers = {};
  // A period is unrolled only as far as the table and the pictures look.
  const n = Math.max(pre.length + 1, period.length ? Math.min(termCountHint, 120) : pre.length);
  const terms = period.length ? unroll(pre, period, n) : pre;
  const convs = convergentsOf(terms, kind);
  // x within 1/D of the reference P/Q: D null when x is P/Q, a rational's last convergent.
  let ref, refD = null, refName;
  if (exact && !period.length) ref = convs[convs.length - 1];
  else if (!period.length) {
    // The terms certified past those shown, asked for so that x is known far closer than the
    // smallest error listed: x lies within 1/D of the last of their convergents.
    const all = more.length ? convergentsOf([...pre, ...more], kind) : convs, m = all.length - 1;
    ref = all[m]; refD = errorBoundDen(all, m, kind);
    refName = `p${m}/q${m}, the convergent of the ${termsWord(m + 1)} certified (within ${scientific(1n, refD, 2)} of x)`;
  }
  if (period.length) {
    // Far enough that the reference is much closer than any convergent listed, 1/D with
    // D ≥ 10^6 q_n³: backward convergents creep along a run of twos, so the period may need
    // unrolling many times over.
    const qn = convs[convs.length - 1][1], target = 10n ** 6n * qn * qn * qn;
    let far = convergentsOf(unroll(pre, period, 2 * terms.length + 20), kind);
    while (errorBoundDen(far, far.length - 1, kind) < target && far.length < 50000) far = convergentsOf(unroll(pre, period, 2 * far.length), kind);
    ref = far[far.length - 1]; refD = errorBoundDen(far, far.length - 1, kind);
    refName = `the convergent of index ${far.length - 1} (within ${scientific(1n, refD, 2)} of x)`;
  }
  // Each convergent's error and side from that one exact comparison.
  const rows = against(convs, ref).map((r, k) => ({ ...r, k, ...certainError(r.p, r.q, ref, refD) }));
  const sides = rows.map((r) => r.side);
  const regular = kind === 'regular';
  const parts = [];
  if (value) parts.push(math(value, true, valueFull ?? value));
  if (!regular) parts.push(el('p', { class: 'note' }, CF_TEXT[kind]));
  if (period.length) parts.push(realLine(label, pre, period));
  if (line) parts.push(line);
  const expansion = expansionView(pre, period);
  parts.push(expansion);
  parts.push(el('p', { class: 'note' }, certified));
  if (trailer) parts.push(trailerNote(trailer, trailerText ?? `The ${termsWord(pre.length)} shown ${were(pre.length)} certified before it.`, `the ${termsWord(pre.length)} certified before it ${pre.length === 1 ? 'is' : 'are'} shown`));
  const nested = terms.length ? math(nestedTex(terms, !exact, kind)) : null;
  if (nested) parts.push(nested);
  if (convs.length) parts.push(...convergentTable(terms, convs, rows, { exact: exact && !period.length, refName, kind }));
  if (!regular && convs.length) parts.push(el('p', { class: 'note' }, REGULAR_PICTURES));
  const box = section(title, ...parts, ...extra);
  answers.append(box);
  // Student mode: the expansion and the nested fraction of the terms of the rows shown.
  let shownParts = [expansion, nested];
  box.grow = (count, all) => {
    const fresh = [all ? expansion : expansionView(pre, period, count),
      nested && (all ? nested : math(nestedTex(terms.slice(0, count), true, kind)))];
    shownParts.forEach((old, i) => {
      if (!old || old === fresh[i]) return;
      // The old formula's LaTeX button would copy it whole: it goes with it.
      if (old.nextElementSibling?.classList.contains('copy-tex')) old.nextElementSibling.remove();
      old.replaceWith(fresh[i]);
    });
    shownParts = fresh;
  };
  if (!convs.length) return;
  // Drawn: each convergent whose side is decided and that is not x itself.
  const plotted = rows.filter((r) => r.side !== null && r.side !== 0);
  const rational = exact && !period.length;
  if (regular) addPicture(pictures.numberLine(convs.slice(0, 12), { ref: rational || period.length || more.length || convs.length > 12 ? ref : null, label, sides, rational }));
  if (regular) growers['picture-number-line'] = (count) => pictures.numberLine(convs.slice(0, Math.min(count, 12)), { ref: rational || period.length || more.length || convs.length > 12 ? ref : null, label, sides, rational });
  const errors = { kind, label, rational, reference: rational ? 'exact errors' : `errors against ${refName.replace(/ \(.*/, '').replace(/, the convergent of .*/, '')}` };
  addPicture(pictures.errorPlot(plotted.slice(0, 200), errors));
  growers['picture-error'] = (count) => pictures.errorPlot(plotted.filter((r) => r.k < count).slice(0, 200), errors);
  if (!regular) return;
  const klein = (t) => pictures.lattice(t, { label, sides, semiconvergents: semiconvergentsOf(t.slice(0, 40)) });
  addPicture(klein(terms));
  growers['picture-lattice'] = (count) => klein(terms.slice(0, count));
  if (rational && convs.length) {
    const [p, q] = fraction ?? convs[convs.length - 1];
    addPicture(pictures.euclid(p, q, terms, { label }));
  }
  if (statistics) statistics().catch(() => { /* dropped for a newer question */ });
}
let termCountHint = 20;

// Student mode: the number line, the error plot and Klein's picture drawn again with the
// convergents of the rows shown so far (row k of each working table is the convergent c_k),
// whole again once every row is shown; a convergent chosen stays marked in them.
let growers = {};
function growLine(count, all, table) {
  table?.closest('section')?.grow?.(count, all);
  const chosen = document.querySelector('#answers [data-k].chosen, #pictures [data-k].chosen')?.dataset.k;
  for (const [id, grow] of Object.entries(growers)) {
    const old = document.getElementById(id);
    if (!old) continue;
    const fresh = grow(all ? Infinity : count);
    // Too few convergents make no picture (no interval, no polygon): it waits for more rows.
    if (!fresh) { old.hidden = true; continue; }
    fresh.dataset.file = old.dataset.file;
    old.replaceWith(fresh);
    if (fresh.start) fresh.start();
  }
  if (chosen !== undefined) chooseConvergent(chosen);
}

// A period too long to run through within the time limit (pell --regulator stopped, its
// trailer): sqrt writes the period term by term, and the page keeps the first terms that
// arrive, reading no further than PERIOD_HEAD bytes, the line cut off there.
const PERIOD_HEAD = 4096;
async function periodCut(n, trailer, signal) {
  const r = await ask('sqrt', [n], {}, signal, null, { keep: true, head: PERIOD_HEAD });
  if (!r) return;
  const limit = limitOf(trailer) ?? 'a limit';
  const why = `The period of √${n} was not found within ${limit}: ${trailer}.`;
  // {"n":N,"root":R,"terms":[a1,a2,…, a number past 2^53 in quotes: the last term may be cut
  // in its digits, and is dropped.
  // (Should the period come whole on this second request, its terms are taken as they are.)
  const whole = r.lines[0];
  const m = whole ? [null, String(whole.root), `${whole.terms.join(',')},`] : (r.piece ?? '').match(/^\{"n":"?\d+"?,"root":"?(\d+)"?,"terms":\[((?:"?\d+"?,)*)/);
  const terms = m ? m[2].split(',').filter(Boolean).map((t) => t.replace(/"/g, '')).slice(0, MAX_TERMS) : [];
  stopped(limit, m ? `the first ${termsWord(terms.length + 1)} of √${n}, before its period ends, ${terms.length ? 'are' : 'is'} shown` : 'nothing of the period arrived');
  if (!m) {
    answers.append(section(`√${n}`, math(`\\sqrt{${shortTex(n)}}`, true, `\\sqrt{${n}}`),
      el('p', { class: 'warning', role: 'status' }, `${why} Nothing of the period arrived before the limit${r.trailer ? ` (${r.trailer})` : ''}: contfrac sqrt ${n} writes each term as it finds it, and none came.`)));
    topographLeftOut(`the period of √${n} was not found within ${limit}.`);
    return;
  }
  const note = el('p', { class: 'warning', role: 'status' },
    `${why} pell runs through the period term by term, and its end, where the solution of Pell's equation lies, was not reached. The period is cut off: the first ${termsWord(terms.length)} of it are shown, as contfrac sqrt ${n} wrote them, with a₀ = ⌊√${n}⌋ = ${m[1]}.`);
  termCountHint = terms.length + 1;
  renderExpansion({ title: `√${n}`, label: `sqrt(${n})`, pre: [m[1], ...terms], period: [], exact: false, line: note,
    value: `\\sqrt{${shortTex(n)}}`, valueFull: `\\sqrt{${n}}`,
    certified: `${termsWord(terms.length + 1)} of √${n}, exact: computed with integers through the complete quotients (√${n} + P)/Q; the period goes on past them.` });
  topographLeftOut(`it follows one period of the river, and the period of √${n} was not found within ${limit}.`);
}

// Where Conway's topograph would be, the one line that says why it is not drawn.
function topographLeftOut(why) {
  pictureArea.append(el('figure', { class: 'picture wide left-out', id: 'picture-topograph' },
    el('figcaption', {}, el('strong', {}, "Conway's topograph "), `is not drawn: ${why}`)));
}

// Pell's solutions with x² − N·y² worked out beside each (on a worker when long).
let worker = null, jobs = 0;
const waiting = new Map();
function square(x, y, n) {
  if (digits(x) + digits(y) < 4000) return Promise.resolve(String(big(x) * big(x) - big(n) * big(y) * big(y)));
  if (!worker) {
    worker = new Worker('/check.worker.js');
    worker.onmessage = ({ data }) => { waiting.get(data.id)(data.value); waiting.delete(data.id); };
  }
  const id = ++jobs;
  return new Promise((resolve) => { waiting.set(id, resolve); worker.postMessage({ id, x: String(x), y: String(y), n: String(n) }); });
}
// Each number's file is named by the equation and the solution: pell-61-x-minus1.txt for x of
// the first solution of x² − 61·y² = −1, pell-61-y3-plus1.txt for y of the third of +1.
// keyOf(i): the index k of the convergent pₖ/qₖ that solution i is, for √N's solutions.
function solutionTable(n, list, want, name, which = '', keyOf = null) {
  const stem = `pell-${n}${which ? `-${which}` : ''}`, k = big(want), rhs = k < 0n ? `minus${-k}` : `plus${k}`;
  const rows = list.map(({ x, y }, i) => {
    const check = el('span', { class: 'num' }, '…');
    square(x, y, n).then((v) => {
      const ok = v === String(want);
      check.textContent = `${v} ${ok ? '✓' : '✗'}`;
      check.className = ok ? 'ok' : 'bad';
    });
    const index = i ? String(i + 1) : '';
    return [String(i + 1), bigView(x, `x${i + 1}`, `${stem}-x${index}-${rhs}`), bigView(y, `y${i + 1}`, `${stem}-y${index}-${rhs}`), check];
  });
  const box = table(['', 'x', 'y', `x² − ${n}·y²`], rows, { caption: name, file: `${stem}-${rhs}`, rowKey: keyOf });
  // In student mode the table waits whole, caption and all, for the row of its first solution.
  if (keyOf && list.length) box.dataset.fromK = String(keyOf(0));
  return box;
}

// ---- the kinds ----
const RENDER = {
  async diophantine(s, signal) {
    naming(s.q);
    const count = solutionCount(s);
    const r = await ask('diophantine', [s.q], { steps: 1, solutions: count }, signal);
    if (r && r.lines.length) renderDiophantine(r.lines[0], count, { answers, addPicture });
  },
  async number(s, signal) {
    const q = s.q;
    termCountHint = termCount(s);
    if (/^\s*[-+]?\d+\s*\/\s*[-+]?\d+\s*$/.test(q)) {
      const kind = cfOf(s);
      const r = await ask('rational', [q.replace(/\s+/g, '')], kindOption(s), signal);
      if (!r) return;
      for (const line of r.lines) {
        // Euclid's divisions beside the terms, for the regular kind and a fraction short enough
        // that its lines (about digits² of them) stay small.
        const worked = kind === 'regular' && line.terms.length <= MAX_STEPS && String(line.num).length + String(line.den).length <= 2000
          ? await ask('rational', [line.input], { steps: 1 }, signal) : null;
        renderExpansion({ title: `${line.num}/${line.den}`, label: line.input, pre: line.terms, period: [], exact: true, kind,
          certified: `A rational number: its ${kind === 'regular' ? '' : `${kind} `}expansion is finite, ${termsWord(line.terms.length)}${kind === 'regular' ? " by Euclid's algorithm" : ''}, all exact.`,
          value: `\\frac{${shortTex(line.num)}}{${shortTex(line.den)}}`, valueFull: `\\frac{${line.num}}{${line.den}}`, fraction: [line.num, line.den], line: rationalLine(line),
          extra: worked && worked.lines[0] ? [euclidTable(worked.lines[0])] : [] });
      }
      return;
    }
    await renderReal(q, q, s, signal);
  },

  async sqrt(s, signal) {
    const kind = cfOf(s);
    const m = s.q.replace(/\s+/g, '').match(/^(\d+)(?:\.\.(\d+))?$/);
    if (!m) {
      // Let the command say what is wrong with it.
      await ask('sqrt', [s.q], kindOption(s), signal);
      return;
    }
    if (m[2] !== undefined) {
      const [a, b] = [big(m[1]), big(m[2])];
      if (b < a) { await ask('sqrt', [s.q], kindOption(s), signal); return; }
      // A backward period runs to about the sum of the regular terms: fewer radicands then.
      const most = kind === 'backward' ? MAX_BACKWARD_RADICANDS : MAX_RADICANDS;
      if (b - a + 1n > BigInt(most)) { refuse(`At most ${most.toLocaleString('en')} radicands at once${kind === 'backward' ? ' for backward periods' : ''}: ${a}..${b} has ${b - a + 1n}.`); return; }
      await periods(Number(a), Number(b), signal, null, kind);
      return;
    }
    const n = m[1];
    termCountHint = 0;
    // The sizes first, without a digit of the solution: the period T and the digits of x.
    const sizes = await ask('pell', [n], { regulator: 1 }, signal, null, { keep: true });
    if (!sizes) return;
    if (!sizes.lines.length) { await periodCut(n, sizes.trailer, signal); return; }
    const size = sizes.lines[0];
    if (size.period > MAX_PERIOD) {
      const box = section(`√${n}`, math(`\\sqrt{${shortTex(n)}}`, true, `\\sqrt{${n}}`),
        el('p', {}, `The period of √${n} has T = ${size.period.toLocaleString('en')} terms; the smallest solution of x² − ${n}·y² = 1 has ${size.digits.x.toLocaleString('en')} digits in x and ${size.digits.y.toLocaleString('en')} in y; the regulator is ${size.period % 2 === 1 ? `R = ln ε = ${size.regulator}, ε the unit of norm −1 at the end of the first period, whose square is x + y√${n}: ln(x + y√${n}) = 2R` : `R = ln(x + y√${n}) = ${size.regulator}`}.`),
        el('p', { class: 'note' }, `A period over ${MAX_PERIOD.toLocaleString('en')} terms is not shown whole here: contfrac sqrt ${n} and contfrac pell ${n} write it.`));
      answers.append(box);
      const longRiver = () => topographLeftOut(`the period has T = ${size.period.toLocaleString('en')} terms, and the topograph is drawn from the working of √${n}, shown for periods up to ${MAX_STEPS.toLocaleString('en')}.`);
      // The solution itself, however long the period, when it is within the digits shown.
      if (size.digits.x <= MAX_DIGITS) {
        const pell = await ask('pell', [n], { solutions: solutionCount(s), negative: 1 }, signal);
        if (!pell) return;
        const p = pell.lines[0];
        const keys = pellKeys(size.period);
        box.append(el('h3', {}, `Pell's equation x² − ${n}·y² = 1`), solutionTable(n, p.solutions, 1, `solutions of x² − ${n}·y² = 1`, '', keys.plus));
        if (p.negative && p.negative.length) box.append(el('h3', {}, `x² − ${n}·y² = −1`), solutionTable(n, p.negative, -1, `solutions of x² − ${n}·y² = −1`, '', keys.minus));
        else if (p.negative) box.append(el('p', { class: 'note' }, `x² − ${n}·y² = −1 has no solution: the period is even.`));
        if (pell.trailer) box.append(trailerNote(pell.trailer, `${counted(p.solutions.length, 'solution')} ${were(p.solutions.length)} found before it.`, 'the solutions found before it are shown'));
      }
      // The command reads another kind's terms of √N off the whole regular period: past
      // this length that is more work and memory than a question gets.
      if (kind !== 'regular') {
        box.append(el('p', { class: 'note' }, `The ${kind} terms of √${n} are read off its regular period, too long here: choose regular for its first terms, or run contfrac real 'sqrt(${n})' --kind ${kind} --terms 60.`));
        longRiver();
        return;
      }
      await renderReal(`sqrt(${n})`, `sqrt(${n})`, { ...s, terms: '60' }, signal, { irrational: true });
      longRiver();
      return;
    }
    const regularRoot = await ask('sqrt', [n], {}, signal);
    if (!regularRoot) return;
    const regularLine = regularRoot.lines[0];
    let line = regularLine;
    if (kind !== 'regular') {
      // The backward period reads each regular term a_i at odd i as a run of a_i − 1 twos, so
      // over the regular period (twice when T is odd) it has about Σ (a_i − 1) + T/2 terms.
      const t = regularLine.terms, T = t.length;
      let count = 0n;
      for (let i = 0; i < (T % 2 ? 2 * T : T); i++) count += i % 2 === 0 ? big(t[i % T]) - 1n : 1n;
      if (kind === 'backward' && count > BigInt(MAX_PERIOD)) {
        answers.append(section(`√${n}, backward`, math(`\\sqrt{${shortTex(n)}}`), el('p', { class: 'note' }, CF_TEXT.backward),
          el('p', {}, `The backward period of √${n} runs to about ${count.toLocaleString('en')} terms (the regular one has T = ${T}): more than the ${MAX_PERIOD.toLocaleString('en')} shown here. contfrac sqrt ${n} --kind backward writes it.`)));
        return;
      }
      const kindRoot = await ask('sqrt', [n], kindOption(s), signal);
      if (!kindRoot) return;
      line = kindRoot.lines[0];
    }
    // The working holds a convergent per step: asked for only when the period is short.
    const [steps, pell, powers] = await Promise.all([
      kind === 'regular' && line.period <= MAX_STEPS ? ask('sqrt', [n], { steps: 1 }, signal) : null,
      size.period && size.digits.x <= MAX_DIGITS ? ask('pell', [n], { solutions: solutionCount(s), negative: 1 }, signal) : null,
      size.period && size.digits.x <= MAX_DIGITS ? ask('pell', [n], { steps: 1, solutions: powerCount(size) }, signal) : null]);
    const extra = [];
    if (steps) extra.push(stepsTable(steps.lines[0]));
    else if (kind !== 'regular' && line.period) extra.push(el('h3', {}, `The working of √${n}`), el('p', { class: 'note' }, 'The working step by step is that of the regular expansion: choose regular to see it.'));
    else if (line.period > MAX_STEPS) extra.push(el('h3', {}, `The working of √${n}`), el('p', { class: 'note' }, `Shown for periods up to ${MAX_STEPS}; this one has T = ${line.period}. The command gives it all: contfrac sqrt ${n} --steps.`));
    if (size.period === 0) extra.push(el('h3', {}, "Pell's equation"), el('p', {}, `${n} is a square: x² − ${n}·y² = 1 has no solution with y > 0.`));
    else if (!pell) {
      extra.push(el('h3', {}, `Pell's equation x² − ${n}·y² = 1`),
        el('p', {}, `The smallest solution has ${size.digits.x.toLocaleString('en')} digits in x and ${size.digits.y.toLocaleString('en')} in y (R = ${size.regulator}): more than the ${MAX_DIGITS.toLocaleString('en')} this page asks for.`));
    }
    if (pell) {
      const p = pell.lines[0], keys = pellKeys(p.period);
      extra.push(el('h3', {}, `Pell's equation x² − ${n}·y² = 1`),
        el('p', { class: 'note' }, `From the convergent at the end of the ${p.period % 2 === 0 ? 'first period (T even)' : 'second period (T odd)'}${kind === 'regular' ? '' : ` of the regular expansion, T = ${p.period}`}; each next one is the fundamental solution's power.`),
        solutionTable(n, p.solutions, 1, `solutions of x² − ${n}·y² = 1`, '', keys.plus));
      if (p.negative && p.negative.length) extra.push(el('h3', {}, `x² − ${n}·y² = −1`), solutionTable(n, p.negative, -1, `solutions of x² − ${n}·y² = −1`, '', keys.minus));
      else if (p.negative) extra.push(el('p', { class: 'note' }, `x² − ${n}·y² = −1 has no solution: the ${kind === 'regular' ? '' : 'regular '}period is even.`));
      if (pell.trailer) extra.push(trailerNote(pell.trailer, `${counted(p.solutions.length, 'solution')} ${were(p.solutions.length)} found before it.`, 'the solutions found before it are shown'));
    }
    if (powers && powers.lines[0]) extra.push(powersView(powers.lines[0]));
    const pre = line.preperiod ?? [line.root];
    termCountHint = Math.max(24, pre.length + 2 * line.period + 1);
    const what = kind === 'regular' ? 'a periodic expansion' : `a periodic ${kind} expansion`;
    const how = kind === 'regular' ? 'computed with integers through the complete quotients' : 'read off the regular period, computed with integers through the complete quotients';
    renderExpansion({ title: kind === 'regular' ? `√${n}` : `√${n}, ${kind}`, label: `sqrt(${n})`, pre, period: line.terms, exact: true, kind,
      certified: line.period ? `Exact: ${what} of period T = ${line.period}, ${how} (√${n} + P)/Q.` : `${n} is a perfect square: √${n} = ${line.root}.`,
      value: `\\sqrt{${shortTex(n)}}`, valueFull: `\\sqrt{${n}}`, extra });
    // Conway's topograph along one period of the river, from the working's P, Q and norms.
    if (steps && line.period) {
      addPicture(pictures.topograph(steps.lines[0].steps, { n, period: line.period }));
      growers['picture-topograph'] = (count) => pictures.topograph(steps.lines[0].steps, { n, period: line.period, upto: count });
    }
    else if (!line.period) topographLeftOut(`${n} is a square: x² − ${n}·y² = (x − ${line.root}y)(x + ${line.root}y) is 0 at (${line.root}, 1), and its topograph has no river, the line between its positive and negative values that the picture follows.`);
    else if (kind !== 'regular') topographLeftOut(`it is drawn from the working of the regular expansion of √${n}: choose regular to see it.`);
    else topographLeftOut(`the period has T = ${line.period.toLocaleString('en')} terms, and the topograph is drawn from the working of √${n}, shown for periods up to ${MAX_STEPS.toLocaleString('en')}.`);
    termCountHint = 20;
    const N = Number(n);
    if (Number.isSafeInteger(N) && N <= 10 ** 7) {
      const lo = Math.max(2, N <= 1000 ? 2 : N - 500), hi = N <= 1000 ? 1000 : N + 500;
      await periods(lo, hi, signal, N, kind);
    }
  },

  async equation(s, signal) {
    const parts = s.q.split(/[\s,;]+/).filter(Boolean);
    if (parts.length !== 2) { refuse('Write N and k, as in 7, 2 (for x² − 7·y² = 2).'); return; }
    const r = await ask('pell', [parts[0]], { equals: parts[1], solutions: solutionCount(s) }, signal);
    if (!r) return;
    for (const line of r.lines) {
      const kids = [];
      if (!line.fundamental.length) kids.push(el('p', {}, `No integer solution: x² − ${line.n}·y² = ${line.k} has none.`));
      else {
        kids.push(el('p', { class: 'note' }, `${counted(line.fundamental.length, 'class', 'classes')} of solutions; every solution is a fundamental one times a power of the fundamental unit of x² − ${line.n}·y² = 1.`),
          el('h3', {}, 'Fundamental solutions'), solutionTable(line.n, line.fundamental, line.k, 'one solution of each class', 'fundamental'),
          el('h3', {}, 'Smallest solutions'), solutionTable(line.n, line.solutions, line.k, 'the smallest positive solutions'));
      }
      answers.append(section(`x² − ${line.n}·y² = ${line.k}`, ...kids));
    }
    // The command skips k = 0 inside a range (N, never a square here, makes x² = N·y² hold
    // for x = y = 0 alone, √N being irrational): said, not left to be missed.
    const range = parts[1].match(/^([-+]?\d+)\.\.([-+]?\d+)$/);
    if (range && big(range[1]) <= 0n && big(range[2]) >= 0n) {
      answers.prepend(el('p', { class: 'note', role: 'note' }, `k = 0 is left out of ${parts[1]}: x² − ${parts[0]}·y² = 0 would ask for x/y = √${parts[0]}, which is irrational, so only x = y = 0 solves it. The other ${counted(r.lines.length, 'value')} of k ${r.lines.length === 1 ? 'is' : 'are'} answered below.`));
    }
    if (r.trailer) answers.append(trailerNote(r.trailer, `${counted(r.lines.length, 'value')} of k ${were(r.lines.length)} answered before it.`, 'the values of k answered before it are shown'));
  },

  async approx(s, signal) {
    naming(s.q);
    const r = await ask('approx', [s.q], { 'max-denominator': s.maxden || undefined, all: 1 }, signal);
    if (!r) return;
    // Each line names the index of its convergent and its side of x, as the command decides
    // them. The terms come back from the convergents: a_k = (q_k − q_{k−2}) / q_{k−1}, a_0 = p_0.
    // The first line is c1 when a1 = 1: c0 = ⌊x⌋ is then no best approximation, and it is
    // c1 − 1, since q1 = a1 = 1; it lies below x, as x is not ⌊x⌋.
    const convs = [], sides = [], semis = [];
    for (const line of r.lines) {
      if (line.kind === 'convergent') { convs[line.index] = [big(line.num), big(line.den)]; sides[line.index] = SIDE[line.side]; }
      else semis.push({ k: line.index, p: big(line.num), q: big(line.den), side: SIDE[line.side] });
    }
    if (!convs[0] && convs[1]) { convs[0] = [convs[1][0] - 1n, 1n]; sides[0] = -1; }
    const terms = convs.map(([p, q], k) => (k === 0 ? p : k === 1 ? q : (q - convs[k - 2][1]) / convs[k - 1][1]));
    const index = r.lines.map((line) => line.index);
    // A large term brings as many semiconvergents: the table keeps the first and the last.
    const shown = r.lines.length <= APPROX_ROWS ? r.lines.map((_, i) => i)
      : [...r.lines.keys()].filter((i) => i < APPROX_ROWS / 2 || i >= r.lines.length - APPROX_ROWS / 2);
    const rows = shown.map((i) => {
      const line = r.lines[i], k = index[i], isConv = line.kind === 'convergent';
      const side = line.side;
      return [bigView(line.num, 'p', `${subject}-best${i + 1}-p`), bigView(line.den, 'q', `${subject}-best${i + 1}-q`), isConv ? `convergent c${k}` : `semiconvergent (toward c${k})`, line.error,
              el('span', { class: side }, side)];
    });
    const best = r.lines[r.lines.length - 1];
    const kids = [el('p', {}, 'The nearest fraction with denominator at most ', bigView(s.maxden || '10^6', 'D'), ': ', bigView(best.num, 'p'), ' / ', bigView(best.den, 'q'), ` (${best.kind}, error ${best.error}).`),
      el('p', { class: 'note' }, 'Every best approximation up to the bound, in order of denominator: the convergents, and between them the semiconvergents that are closer than every fraction with a smaller denominator. Errors are the command\'s, from certified bounds.'),
      table(['p', 'q', { label: 'kind', left: true }, '|x − p/q|', 'side'], rows, { caption: 'best approximations', rowClass: (i) => (r.lines[shown[i]].kind === 'convergent' ? 'conv' : 'semi'), rowKey: (i) => (r.lines[shown[i]].kind === 'convergent' ? index[shown[i]] : null) })];
    if (shown.length < r.lines.length) {
      const all = el('button', { type: 'button', class: 'small' }, 'download all');
      all.addEventListener('click', () => saveBlob(new Blob([r.lines.map((l) => JSON.stringify(l)).join('\n') + '\n'], { type: 'application/x-ndjson' }), `${subject}-best-approximations.jsonl`));
      kids.push(el('p', { class: 'note' }, `The first and last ${APPROX_ROWS / 2} of ${r.lines.length.toLocaleString('en')} best approximations are listed. `, all));
    }
    if (r.trailer) kids.push(trailerNote(r.trailer, `${counted(r.lines.length, 'approximation')} ${were(r.lines.length)} found before it.`, 'the approximations found before it are shown'));
    answers.append(section(`Best approximations of ${s.q}`, ...kids));
    // Every convergent in the picture, and of the semiconvergents as many as it can hold.
    const stride = Math.max(1, Math.ceil((r.lines.length - convs.length) / 1500));
    let semiSeen = 0;
    const errorRows = r.lines.flatMap((line, i) => {
      const semi = line.kind !== 'convergent';
      if (semi && semiSeen++ % stride !== 0) return [];
      return [{ q: line.den, log10Error: log10Of(line.error), semi, k: index[i], side: SIDE[line.side] }];
    });
    // x is drawn only when it is the last convergent: otherwise the pictures end at the
    // bound, and the last convergent stands for x.
    const reached = sides[convs.length - 1] === 0;
    addPicture(pictures.numberLine(convs.slice(0, 12), { ref: reached ? convs[convs.length - 1] : null, label: s.q, sides, rational: reached }));
    addPicture(pictures.errorPlot(errorRows, { label: s.q, rational: reached, bounded: true, reference: 'errors as the command certifies them; semiconvergents in grey' }));
    // x from the last line, its side and its certified error: far within a pixel.
    const x = ratio(best.num, best.den) - SIDE[best.side] * Number(best.error);
    addPicture(pictures.lattice(terms, { label: s.q, semiconvergents: semis, sides, bounded: !reached, x }));
  },

  async root(s, signal) {
    termCountHint = termCount(s);
    const kind = cfOf(s);
    const T = termCount(s);
    // Without --terms a quadratic irrational root comes back as its exact period, the others as
    // their first 10 terms: only then ask again, for T of them and more to measure the errors.
    let r = await ask('root', [s.q], kindOption(s), signal);
    if (!r) return;
    if (r.lines.some((line) => line.period === undefined)) {
      const more = await ask('root', [s.q], { terms: T + EXTRA_TERMS, ...kindOption(s) }, signal);
      if (!more) return;
      r = { ...more, lines: more.lines.map((line, i) => (r.lines[i]?.period !== undefined ? r.lines[i] : line)) };
    }
    if (!r.lines.length) { answers.append(section(`Roots of ${s.q}`, el('p', {}, 'No real root.'))); return; }
    r.lines.forEach((line, i) => {
      const quadratic = line.period !== undefined;
      const before = pictureArea.childElementCount;
      renderExpansion({ title: `Root ${line.root} of ${line.input}${kind === 'regular' ? '' : `, ${kind}`}`, label: `root ${line.root} of ${line.input}`,
        pre: quadratic ? line.preperiod : line.terms.slice(0, T), more: quadratic ? [] : line.terms.slice(T), period: quadratic ? line.period : [], exact: quadratic, kind,
        certified: quadratic ? `Exact: a quadratic irrational of ℚ(√${line.value.d}); its ${kind === 'regular' ? '' : `${kind} `}expansion is periodic, of period T = ${line.period.length}.` : `${counted(Math.min(T, line.terms.length), `${kind === 'regular' ? '' : `${kind} `}term`)} certified by ball arithmetic on the isolated root${line.terms.length > T ? `; ${line.terms.length - T} more ${were(line.terms.length - T)} certified to measure the errors` : ''}.`,
        value: line.value ? `x = ${quadraticTex(line.value)}` : null, trailer: i === r.lines.length - 1 ? r.trailer : null });
      // The pictures of the first root only: the others would repeat them.
      if (i > 0) while (pictureArea.childElementCount > before) pictureArea.lastChild.remove();
    });
  },

  async value(s, signal) {
    const kind = cfOf(s);
    const r = await ask('value', [s.q], kindOption(s), signal);
    if (!r) return;
    if (r.lines[0].decimal !== undefined) {
      // A rule: no closed form, its digits certified by two consecutive convergents.
      const line = r.lines[0];
      answers.append(section(`The value of ${line.input}`, el('p', { class: 'expansion' }, line.decimal),
        el('p', { class: 'note' }, `Certified: ${line.digits} decimals, cut (not rounded), shared by two consecutive convergents, between which the value lies; its terms, as the rule writes them, follow.`)));
      await renderReal(line.input, line.input, { ...s, terms: DEFAULTS.terms }, signal);
      return;
    }
    const v = r.lines[0].value;
    const expr = big(v.b) === 0n ? `${v.p}/${v.q}` : quadraticExpression(v);
    const read = kind === 'regular' ? '' : `, read as a ${kind} continued fraction`;
    answers.append(section(`The value of ${r.lines[0].input}${read}`, math(`x = ${quadraticTex(v)}`),
      el('p', { class: 'note' }, `Exact: ${big(v.b) === 0n ? 'a rational number' : `a quadratic irrational of ℚ(√${v.d})`}; its ${kind === 'regular' ? '' : `${kind} `}expansion, in the form the command writes it, follows.`)));
    termCountHint = 20;
    // The terms option is not this question's (nor in its URL): its default, so that a link
    // reproduces the answer.
    const t = { ...s, terms: DEFAULTS.terms };
    if (big(v.b) === 0n) await RENDER.number({ ...t, q: `${v.p}/${v.q}` }, signal);
    else await renderReal(expr, expr, t, signal);
  },
};

const SIDE = { below: -1, equal: 0, above: 1 };

// log10 of the command's decimal "m.mmmmmme-E", whatever E: never through Number(m·10^E).
function log10Of(text) {
  const [m, e = '0'] = String(text).split(/e/i);
  return Number(m) === 0 ? -Infinity : Math.log10(Number(m)) + Number(e);
}

function quadraticTex({ p, b, d, q }) {
  const P = big(p), B = big(b), Q = big(q);
  let top = B === 0n ? `${P}` : `${P === 0n ? '' : P}${B < 0n ? '-' : P === 0n ? '' : '+'}${abs(B) === 1n ? '' : abs(B)}\\sqrt{${d}}`;
  return Q === 1n ? top : `\\frac{${top}}{${Q}}`;
}

// A real number no term of which could be certified: said plainly, with the command's words.
function uncertified(input, trailer) {
  stopped(limitOf(trailer), 'no term could be certified');
  answers.append(section(input, el('p', { class: 'warning', role: 'status' }, `No term of ${input} could be certified.`),
    el('p', {}, `Not even its integer part is sure: at the highest precision the command tries, every enclosing ball of ${input} still holds an integer (or, further on, a point where the next term would change). The value may be rational, written as an expression that does not show it: an enclosure, however narrow, can never tell a rational number from the reals around it.`),
    el('p', { class: 'note' }, `The command says: ${trailer}.`)));
}

async function renderReal(q, label, s, signal, { irrational = false } = {}) {
  const T = termCount(s);
  const kind = cfOf(s), kinded = kind === 'regular' ? '' : `${kind} `;
  termCountHint = T;
  // Without --terms a quadratic irrational comes back as its period, a rational whole, and
  // anything else as its first 10 terms: then T and more are asked for.
  // Regular terms come with the terms of each ball that falls short, kept for a stop.
  const keeping = () => (irrational || kind !== 'regular' ? null : { terms: [] });
  const partial = irrational || kind !== 'regular' ? {} : { partial: 1 };
  let kept = keeping();
  let r = irrational ? { lines: [{ terms: [] }], trailer: null } : await ask('real', [q], { ...kindOption(s), ...partial }, signal, null, { kept });
  if (!r) return;
  if (!r.lines.length && kept?.terms.length) { renderKept(q, r, kept, 10); return; }
  let line = r.lines[0];
  if (!line) return;
  if (!irrational && !line.terms?.length && line.period === undefined && r.trailer) { uncertified(line.input, r.trailer); return; }
  let rational = !irrational && line.period === undefined && !r.trailer && line.terms.length !== 10;
  let first = null; // the 10 terms of the first answer, kept if the second is stopped
  if (line.period === undefined && !rational && !r.trailer) {
    first = line;
    kept = keeping();
    const again = await ask('real', [q], { terms: T + EXTRA_TERMS, ...kindOption(s), ...partial }, signal, null, { keep: !irrational, kept });
    if (!again) return;
    if (!again.lines.length && kept?.terms.length > first.terms.length) { renderKept(q, again, kept, T + EXTRA_TERMS); return; }
    if (again.cancelled) again.trailer = 'cancelled';
    if (again.lines[0]) { r = again; line = again.lines[0]; rational = !r.trailer && line.terms.length < T + EXTRA_TERMS; } else r = { lines: [first], trailer: again.trailer };
  }
  if (line.period !== undefined) {
    termCountHint = Math.max(T, line.preperiod.length + 2 * line.period.length + 1);
    renderExpansion({ title: line.input, label: line.input, pre: line.preperiod, period: line.period, exact: true, kind,
      certified: `Exact: a quadratic irrational, found over ℚ(√${line.value.d}); its ${kinded}expansion is periodic, of period T = ${line.period.length}.`,
      value: `x = ${quadraticTex(line.value)}` });
    return;
  }
  // Shown: T terms, or all of a rational's; the rest only measure the errors.
  const shown = rational ? line.terms : line.terms.slice(0, T), more = rational ? [] : line.terms.slice(T);
  const statistics = rational || r.trailer || kind !== 'regular' ? null : () => termStatistics(q, label, signal);
  const stoppedEarly = r.trailer && first && r.lines[0] === first;
  renderExpansion({ title: line.input, label: line.input, pre: shown, more, period: [], exact: rational, kind,
    certified: rational ? `A rational number: its ${kinded}expansion ends after ${termsWord(line.terms.length)}, all exact.`
      : `${counted(shown.length, `${kinded}term`)} certified: each ${kind === 'regular' ? 'is shared by' : 'is read off regular terms that'} both ends of an enclosing ball of ${line.input}${kind === 'regular' ? '' : ' share'}.${more.length ? ` ${more.length} more ${were(more.length)} certified to measure the errors.` : ''}`,
    trailer: r.trailer, trailerText: stoppedEarly ? `The ${termsWord(shown.length)} of the first answer, certified before it, ${shown.length === 1 ? 'is' : 'are'} shown; ${T + EXTRA_TERMS} were asked for.` : null, statistics });
}

// A real stopped before its answer, by a limit or by Cancel: the terms its balls had certified
// (real --partial), and the step the work was at.
function renderKept(q, r, kept, asked) {
  const label = q.replace(/\s+/g, ''), n = kept.terms.length;
  const step = kept.last ?? `a ball of ${kept.piece.bits} bits, try ${kept.piece.try}, had certified them`;
  const stop = r.cancelled ? 'Cancelled before the answer' : `Stopped by ${limitOf(r.trailer) ?? 'a limit'} before the answer: ${r.trailer}`;
  if (!r.cancelled) stopped(limitOf(r.trailer), `the ${termsWord(n)} certified before it ${n === 1 ? 'is' : 'are'} shown`);
  const note = el('p', { class: 'warning', role: 'status' }, `${stop}. The work was at: ${step}. The ${termsWord(n)} shown ${n === 1 ? 'was' : 'were'} certified before it, by the balls that fell short of the ${asked} asked for.`);
  renderExpansion({ title: label, label, pre: kept.terms, period: [], exact: false, line: note,
    certified: `${termsWord(n)} certified: each is shared by both ends of an enclosing ball of ${label}.` });
}
const termsWord = (n) => `${n} term${n === 1 ? '' : 's'}`;

// Picture 6 wants many terms: a request of its own, for the terms alone.
async function termStatistics(q, label, signal) {
  const stem = subject;
  const slot = el('p', { class: 'note' }, `Computing ${STATISTICS_TERMS} terms for the statistics of the terms…`);
  pictureArea.append(slot);
  try {
    const r = await stream('real', [q], { terms: STATISTICS_TERMS, 'only-terms': 1 }, { signal });
    slot.remove();
    if (r.lines[0]) addPicture(pictures.termStatistics(r.lines[0].terms, { label }), stem);
    if (r.trailer) pictureArea.append(el('p', { class: 'warning' }, `Terms statistics: ${r.trailer}`));
  } catch (e) {
    if (e.name === 'AbortError') throw e;
    slot.textContent = `No statistics of the terms: ${e.message}`;
  }
}

// How many powers of the fundamental unit are written out: six while they stay short, so that
// an odd period shows three of each sign, else two.
const powerCount = (size) => (size.digits.x <= 400 ? 6 : 2);
// Which convergent of √N each solution is: εⁿ is p_{nT−1}/q_{nT−1}, ε the unit at the end of
// the first period; the i-th solution of +1 (from 0) is ε^{i+1}, or ε^{2(i+1)} when T is odd
// and ε has norm −1, whose odd powers ε^{2i+1} solve −1.
const pellKeys = (T) => ({ plus: (i) => (T % 2 ? 2 * (i + 1) : i + 1) * T - 1, minus: (i) => (2 * i + 1) * T - 1 });

// The powers of the fundamental unit ε = x₁ + y₁√N, as pell --steps gives them: the
// recurrence of xₙ and yₙ for this N, and which equation each power solves.
function powersView(line) {
  const n = String(line.n), x1 = String(line.unit.x), y1 = String(line.unit.y), nu = line.unit.norm;
  const unit = (f) => `${f(x1)} + ${y1 === '1' ? '' : f(y1)}\\sqrt{${n}}`;
  const formula = (f) => `\\varepsilon = ${unit(f)}, \\quad (${unit(f)})^n = x_n + y_n\\sqrt{${n}}`;
  const recurrence = (f) => `\\begin{aligned} x_{n+1} &= ${f(x1)}\\,x_n + ${n}\\cdot ${f(y1)}\\,y_n, & y_{n+1} &= ${f(y1)}\\,x_n + ${f(x1)}\\,y_n,\\\\ x_{n+1} &= 2\\cdot ${f(x1)}\\,x_n ${nu < 0 ? '+' : '-'} x_{n-1}, & y_{n+1} &= 2\\cdot ${f(x1)}\\,y_n ${nu < 0 ? '+' : '-'} y_{n-1} \\end{aligned}`;
  const rows = line.powers.map((pw) => [String(pw.n), bigView(pw.x, `x${pw.n}`, `pell-${n}-power${pw.n}-x`), bigView(pw.y, `y${pw.n}`, `pell-${n}-power${pw.n}-y`),
    `x² − ${n}·y² = ${pw.norm < 0 ? '−1' : '1'}`]);
  const odd = nu < 0, T = line.period;
  // ε is c_{T−1}: all of it kept from a student until that row, its powers row by row.
  return el('div', { class: 'powers', 'data-from-k': String(T - 1) }, el('h3', {}, `Powers of the fundamental unit of ℤ[√${n}]`),
    el('p', {}, `The fundamental unit is ε = x₁ + y₁√${n} = `, bigView(x1, 'x1', `pell-${n}-unit-x`), ' + ', bigView(y1, 'y1', `pell-${n}-unit-y`), `·√${n}, of norm x₁² − ${n}·y₁² = ${odd ? '−1' : '1'}. Its powers εⁿ = xₙ + yₙ√${n} are all the units above 1:`),
    math(formula(shortTex), true, formula(String)),
    el('p', { class: 'note' }, `Multiplying by ε gives the first pair of lines; ε + ε̄ = 2x₁ and εε̄ = ${odd ? '−1' : '1'} give the second, a recurrence of each alone.`),
    math(recurrence(shortTex), true, recurrence(String)),
    el('p', { class: 'note' }, odd
      ? `T = ${line.period} is odd: ε solves x² − ${n}·y² = −1, its odd powers ε, ε³, ε⁵, … are the solutions of −1 and its even powers ε², ε⁴, … those of +1, ε² the fundamental one.`
      : `T = ${line.period} is even: ε is the fundamental solution of x² − ${n}·y² = 1, every solution is one of its powers, and x² − ${n}·y² = −1 has none.`),
    table(['n', 'xₙ', 'yₙ', { label: 'solves', left: true }], rows, { caption: `powers of the fundamental unit of ℤ[√${n}]`, file: `pell-${n}-powers`, rowClass: (i) => (line.powers[i].norm < 0 ? 'minus' : null), rowKey: (i) => line.powers[i].n * T - 1 }));
}

function stepsTable(line) {
  const named = (v, what, k) => bigView(v, what, `sqrt${line.n}-step${k}-${what}`);
  const rows = line.steps.slice(0, 500).map((st) => [String(st.k), named(st.P, 'P', st.k), named(st.Q, 'Q', st.k), named(st.a, 'a', st.k), named(st.p, 'p', st.k), named(st.q, 'q', st.k), named(st.norm, 'norm', st.k)]);
  return el('div', {}, el('h3', {}, `The working of √${line.n}`),
    el('p', { class: 'note' }, `Complete quotients xₖ = (√${line.n} + Pₖ)/Qₖ, their integer parts aₖ, the convergents pₖ/qₖ and pₖ² − ${line.n}·qₖ²; the period ends where aₖ = 2a₀.${line.steps.length > 500 ? ` The first 500 of ${line.steps.length} steps.` : ''}`),
    practise(table(['k', 'Pₖ', 'Qₖ', 'aₖ', 'pₖ', 'qₖ', `pₖ² − ${line.n}·qₖ²`], rows, { caption: `one period of √${line.n}, step by step`, rowKey: (i) => line.steps[i].k }),
      { answers: line.steps.slice(0, 500).map((st) => [st.k, st.P, st.Q, st.a, st.p, st.q, st.norm].map(String)), ask: [1, 2, 3, 4, 5, 6], label: `the working of √${line.n}`, onReveal: growLine }));
}

// Euclid's divisions of a fraction, a line each: 355 = 3·113 + 16, and the convergent it gives.
function euclidTable(line) {
  const rows = line.steps.map((st) => [String(st.k),
    el('span', {}, bigView(st.dividend, 'dividend'), ' = ', bigView(st.a, 'a'), '·', bigView(st.divisor, 'divisor'),
      String(st.remainder).startsWith('-') ? ' − ' : ' + ', bigView(String(st.remainder).replace(/^-/, ''), 'remainder')),
    bigView(st.a, 'a'), bigView(st.p, 'p'), bigView(st.q, 'q')]);
  const last = line.steps[line.steps.length - 1];
  return el('div', {}, el('h3', {}, `The working of ${line.num}/${line.den}`),
    el('p', { class: 'note' }, `Euclid's algorithm: each dividend = aₖ·divisor + remainder with 0 ≤ remainder < divisor, then the divisor is divided by the remainder; the quotients aₖ are the terms, the last divisor ${last.divisor} is the gcd, and pₖ/qₖ are the convergents.`),
    practise(table(['k', { label: 'division', left: true }, 'aₖ', 'pₖ', 'qₖ'], rows, { caption: `Euclid's divisions of ${line.num}/${line.den}`, rowKey: (i) => line.steps[i].k }),
      { answers: line.steps.map((st) => [st.k, '', st.a, st.p, st.q].map(String)), ask: [2, 3, 4], label: `Euclid's divisions of ${line.num}/${line.den}`, onReveal: growLine,
        // The row being typed shows its division with the quotient and remainder left out.
        given: (i, j) => (j === 0 ? String(line.steps[i].k) : j === 1 ? `${line.steps[i].dividend} = ?·${line.steps[i].divisor} + ?` : '') }));
}

// Picture 5: periods over a range, streamed into the chart as the lines arrive.
async function periods(lo, hi, signal, mark, kind = 'regular') {
  const box = pictures.periodChart([lo, hi], kind);
  if (mark === null) box.classList.add('wide');
  addPicture(box, `sqrt${lo}-${hi}`);
  const chart = box.chart();
  const points = chart.data.datasets[0].data;
  let scheduled = false, longest = null;
  const redraw = () => { scheduled = false; chart.update('none'); };
  const r = await ask('sqrt', [`${lo}..${hi}`], kind === 'regular' ? {} : { kind }, signal, (line) => {
    points.push({ x: Number(line.n), y: line.period });
    if (points.length === 20000) chart.data.datasets[0].pointRadius = 0.7;
    if (!longest || line.period > longest.period) longest = line;
    if (!scheduled) { scheduled = true; requestAnimationFrame(redraw); }
  });
  if (!r) return;
  if (mark !== null) chart.data.datasets.push({ label: `N = ${mark}`, data: [points.find((p) => p.x === mark)].filter(Boolean), pointRadius: 6, backgroundColor: '#b3261e' });
  chart.update('none');
  const caption = box.querySelector('figcaption');
  caption.append(` ${counted(r.lines.length, 'radicand')}; the longest period is T = ${longest?.period} at N = ${longest?.n}.`);
  if (r.trailer) {
    caption.append(el('span', { class: 'warning' }, ` Stopped: ${r.trailer}.`));
    stopped(limitOf(r.trailer), `the periods found before it are shown`);
  }
  // The periods as a CSV beside the chart's PNG, and for a range asked for, as a table.
  const file = `sqrt${lo}-${hi}-periods.csv`;
  const csv = () => saveBlob(new Blob([`N,floor_sqrt_N,T,period\n${r.lines.map((l) => `${l.n},${l.root},${l.period},${l.terms.join(' ')}`).join('\n')}\n`], { type: 'text/csv' }), file);
  const button = () => {
    const b = el('button', { type: 'button', class: 'small', 'aria-label': `CSV of the periods of √N for N = ${lo} … ${hi}` }, 'CSV');
    b.addEventListener('click', csv);
    return b;
  };
  box.querySelector('.downloads').append(button());
  if (mark !== null) return;
  const shown = r.lines.slice(0, PERIOD_ROWS);
  const termsOf = (l) => (l.period === 0 ? 'a square' : `(${l.terms.slice(0, 12).join(', ')}${l.period > 12 ? `, … ${l.period - 12} more` : ''})`);
  answers.append(section(`Periods of √N${kind === 'regular' ? '' : `, ${kind}`}, N = ${lo} … ${hi}`,
    el('p', { class: 'note' }, `The period T of √N for each N, ⌊√N⌋ and the terms of the period${kind === 'regular' ? '' : ` of the ${kind} expansion`}.${r.lines.length > shown.length ? ` The first ${PERIOD_ROWS.toLocaleString('en')} of ${r.lines.length.toLocaleString('en')} are listed; the CSV holds them all.` : ''} `, button()),
    table(['N', '⌊√N⌋', 'T', { label: 'period', left: true }], shown.map((l) => [String(l.n), String(l.root), String(l.period), termsOf(l)]),
      { caption: `periods of √N for N = ${lo} … ${hi}` })));
}
const PERIOD_ROWS = 1000;

// ---- wiring ----
form.addEventListener('submit', (e) => {
  e.preventDefault();
  const s = stateFromForm();
  if (!s.q) {
    clear();
    refuse(`Nothing to answer: the box is empty. Type a question, such as ${KINDS[s.kind].placeholder}.`);
    input.focus();
    return;
  }
  const url = urlOf(s);
  if (url !== location.search) history.pushState(null, '', url);
  run(s);
});
// A kind picked with the pointer sends the focus on to the input; the arrow keys step through
// the kinds and leave it on the select, where the next step is taken.
let kindKeyed = false;
kindBox.addEventListener('keydown', () => { kindKeyed = true; });
kindBox.addEventListener('pointerdown', () => { kindKeyed = false; });
kindBox.addEventListener('change', () => { showKind(); if (!kindKeyed) input.focus(); });
$('terms').addEventListener('input', showTermsNote);
$('solutions').addEventListener('input', showSolutionsNote);
// Another kind of continued fraction answers the question at once, as a new step of history.
$('cf').addEventListener('change', () => { showKind(); if (input.value.trim()) form.requestSubmit(); });
window.addEventListener('popstate', () => { const s = stateFromUrl(); fill(s); run(s); });
document.getElementById('examples').addEventListener('click', (e) => {
  const a = e.target.closest('a');
  if (!a || e.ctrlKey || e.metaKey || e.shiftKey) return;
  e.preventDefault();
  history.pushState(null, '', a.getAttribute('href'));
  const s = stateFromUrl(); fill(s); run(s);
});
const about = $('about'), aboutToggle = $('about-toggle');
aboutToggle.addEventListener('click', async () => {
  about.hidden = !about.hidden;
  aboutToggle.setAttribute('aria-expanded', String(!about.hidden));
  if (!about.hidden) {
    for (const pre of about.querySelectorAll('pre[data-src]')) {
      if (pre.dataset.loaded) continue;
      pre.dataset.loaded = '1';
      try { const r = await fetch(pre.dataset.src); pre.textContent = r.ok ? await r.text() : `(${r.status})`; } catch (e) { pre.textContent = String(e); }
    }
  }
});

const initial = stateFromUrl();
fill(initial);
if (initial.q) run(initial);
else input.focus();
