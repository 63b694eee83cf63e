// DOM pieces: elements, long numbers shown by their ends, tables, typeset math.
import { saveBlob } from './figure.js';
import { digits } from './exact.js';

export function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (v === undefined || v === null || v === false) continue;
    if (k === 'class') e.className = v;
    else if (k === 'text') e.textContent = v;
    else e.setAttribute(k, v === true ? '' : v);
  }
  for (const c of children.flat()) if (c !== null && c !== undefined) e.append(c instanceof Node ? c : String(c));
  return e;
}

// A number of any size: whole up to SHOWN digits; beyond, its first and last digits, its
// digit count, and buttons to copy it or download it whole. The whole string stays in a
// closure, never in the DOM.
const SHOWN = 60, END = 16;
// Downloads are named after what they hold: the page names the question (sqrt991) and each
// number adds its own name (sqrt991-p12.txt), or gives its whole name (pell-61-x-minus1).
let filePrefix = '';
export const nameFiles = (stem) => { filePrefix = stem ? `${stem}-` : ''; };
export const fileStem = (text) => String(text).toLowerCase().replace(/[()\[\]]+/g, '').replace(/[^a-z0-9.+]+/g, '-')
  .replace(/^-+|-+$/g, '').slice(0, 60) || 'contfrac';
export function bigView(value, name = 'number', file = filePrefix + name) {
  const s = String(value);
  const n = digits(s);
  if (s.length <= SHOWN) return whole(el('span', { class: 'num' }, s), s);
  const head = s.slice(0, END), tail = s.slice(-END);
  const copy = copyButton('copy', `copy the ${n} digits of ${name}`, () => s);
  const save = el('button', { type: 'button', class: 'small', 'aria-label': `download the ${n} digits of ${name}` }, 'download');
  save.addEventListener('click', () => saveBlob(new Blob([s + '\n'], { type: 'text/plain' }), `${file}.txt`));
  return whole(el('span', { class: 'big', title: `${n} digits` },
    el('span', { class: 'digits' }, `${head}…${tail}`), el('span', { class: 'count' }, `(${n.toLocaleString('en')} digits)`), copy, save), s);
}

// A button that puts text() on the clipboard and says so for a moment.
export function copyButton(label, aria, text) {
  const b = el('button', { type: 'button', class: 'small', 'aria-label': aria }, label);
  b.addEventListener('click', async () => {
    try { await navigator.clipboard.writeText(text()); b.textContent = 'copied'; } catch { b.textContent = 'copy refused'; }
    setTimeout(() => { b.textContent = label; }, 1500);
  });
  return b;
}

// The whole string of a number shown by its ends, for the copies of a table: kept beside its
// element, out of the DOM.
const wholeOf = new WeakMap();
function whole(e, s) { wholeOf.set(e, s); return e; }
// A cell's text as copied: each number whole, the buttons left out.
function cellText(node) {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent;
  if (wholeOf.has(node)) return wholeOf.get(node);
  if (node.nodeName === 'BUTTON') return '';
  return [...node.childNodes].map(cellText).join('');
}

// Text of the page as TeX inside an array: subscripts and powers, the minus sign, the dot of a
// product, √, and words as \text.
const SUB = '₀₁₂₃₄₅₆₇₈₉', SUP = { '²': '2', '³': '3', 'ⁿ': 'n' };
export function texOfText(t) {
  let out = '';
  for (const part of String(t).match(/[A-Za-z]{2,}(?: [A-Za-z]{2,})*|./gsu) ?? []) {
    if (part.length > 1) out += `\\text{${part}}`;
    else if (SUB.includes(part)) out += `_{${SUB.indexOf(part)}}`;
    else if (part === 'ₖ') out += '_{k}';
    else if (part === 'ₙ') out += '_{n}';
    else if (SUP[part]) out += `^{${SUP[part]}}`;
    else if (part === '−') out += '-';
    else if (part === '·') out += ' \\cdot ';
    else if (part === '√') out += '\\sqrt ';
    else if (part === '✓') out += '\\checkmark ';
    else if (part === '✗') out += '\\times ';
    else if (part === '…') out += '\\ldots ';
    else if (part === '⌊') out += '\\lfloor ';
    else if (part === '⌋') out += '\\rfloor ';
    else if (part === '|') out += '|';
    else if ('#$%&_{}'.includes(part)) out += `\\${part}`;
    else if (part === '\\') out += '\\backslash ';
    else out += part;
  }
  return out;
}
const csvField = (t) => (/[",\n]/.test(t) ? `"${t.replace(/"/g, '""')}"` : t);
// The rows a copy takes: those shown, not those student mode hides nor the row being typed.
const copiedRows = (t) => [...t.rows].filter((r) => !r.hidden && !r.classList.contains('student-hidden') && !r.classList.contains('student-row'));
// A table as CSV and as a LaTeX array, every number in full.
export function tableCsv(t) {
  return copiedRows(t).map((r) => [...r.cells].map((c) => csvField(cellText(c).trim())).join(',')).join('\n') + '\n';
}
export function tableTex(t) {
  const rows = copiedRows(t).map((r) => [...r.cells].map((c) => texOfText(cellText(c).trim())));
  const columns = Math.max(0, ...rows.map((r) => r.length));
  const lines = rows.map((r) => `${r.join(' & ')} \\\\`);
  if (t.tHead) lines.splice(t.tHead.rows.length, 0, '\\hline');
  return `\\begin{array}{${'r'.repeat(columns)}}\n${lines.join('\n')}\n\\end{array}\n`;
}

export function table(headers, rows, { caption, rowClass, file, rowKey } = {}) {
  const t = el('table', {},
    caption ? el('caption', { class: 'note' }, caption) : null,
    el('thead', {}, el('tr', {}, headers.map((h) => el('th', { scope: 'col', class: h.left ? 'l' : null }, h.label ?? h)))));
  const body = el('tbody');
  rows.forEach((r, i) => {
    // A row of convergent k is chosen by a click or Enter: rowKey(i) gives k, or null.
    const k = rowKey ? rowKey(i) : null, chosen = k !== null && k !== undefined;
    body.append(el('tr', { class: rowClass ? rowClass(i) : null, 'data-k': chosen ? k : null, tabindex: chosen ? '0' : null },
      r.map((c, j) => el('td', { class: headers[j]?.left ? 'l' : null }, c))));
  });
  t.append(body);
  const box = scrolling(el('div', { class: 'table-wrap', tabindex: '0', role: 'region', 'aria-label': caption ?? 'table' }, t));
  // Its copies: the LaTeX array on the clipboard, the CSV on the clipboard or as a file.
  const what = caption ?? 'the table', name = `${file ?? filePrefix + fileStem(String(caption ?? 'table').replace(/−/g, ' minus '))}.csv`;
  const save = el('button', { type: 'button', class: 'small', 'aria-label': `download ${what} as CSV` }, 'CSV file');
  save.addEventListener('click', () => saveBlob(new Blob([tableCsv(t)], { type: 'text/csv' }), name));
  box.prepend(el('p', { class: 'table-tools' }, copyButton('LaTeX', `copy ${what} as LaTeX`, () => tableTex(t)),
    copyButton('CSV', `copy ${what} as CSV`, () => tableCsv(t)), save));
  return box;
}

// A table wider than its box scrolls inside it, and a line above says so and names the
// columns beyond either edge, kept up to date as the box is resized or scrolled.
function scrolling(wrap) {
  const cue = el('p', { class: 'scroll-cue', hidden: true, 'aria-hidden': 'true' });
  const frame = el('div', { class: 'table-frame' }, wrap);
  edges(wrap, frame, () => {
    // The box's inside: a scroll bar hides the column it covers.
    const left = wrap.getBoundingClientRect().left + wrap.clientLeft, right = left + wrap.clientWidth;
    const cut = [...wrap.querySelectorAll('thead th')].filter((th) => {
      const r = th.getBoundingClientRect();
      return r.right > right + 1 || r.left < left - 1;
    }).map((th) => th.textContent || '#');
    cue.hidden = cut.length === 0;
    if (!cue.hidden) cue.textContent = `⇆ Scroll sideways: ${cut.length} column${cut.length === 1 ? '' : 's'} beyond the edge (${cut.join(', ')})`;
  });
  return el('div', { class: 'table-box' }, cue, frame);
}

// A box that scrolls sideways is shaded inside each edge with more beyond it (the classes
// more-left and more-right of the box or of its frame), as it is resized, its content grows,
// or it is scrolled.
function edges(box, frame = box, also = () => {}) {
  const update = () => {
    frame.classList.toggle('more-left', box.scrollLeft > 1);
    frame.classList.toggle('more-right', box.scrollLeft + box.clientWidth < box.scrollWidth - 1);
    also();
  };
  const watch = new ResizeObserver(update);
  watch.observe(box);
  if (box.firstElementChild) watch.observe(box.firstElementChild);
  box.addEventListener('scroll', update, { passive: true });
}

// One convergent chosen across the page: the rows and marks of convergent k carry data-k, and
// those of the chosen one the class "chosen" (a row also aria-current), in every table and
// picture.
let chosenK = null;
export function chooseConvergent(k) {
  chosenK = k === null ? null : String(k);
  markChosen(document);
}
function markChosen(root) {
  for (const e of root.querySelectorAll('[data-k]')) {
    const on = e.dataset.k === chosenK;
    e.classList.toggle('chosen', on);
    if (e.tagName === 'TR') { if (on) e.setAttribute('aria-current', 'true'); else e.removeAttribute('aria-current'); }
  }
}
document.addEventListener('click', (e) => {
  const t = e.target.closest && e.target.closest('[data-k]');
  if (t && !e.target.closest('button')) chooseConvergent(t.dataset.k);
});
document.addEventListener('keydown', (e) => {
  if ((e.key === 'Enter' || e.key === ' ') && e.target.matches && e.target.matches('tr[data-k]')) { e.preventDefault(); chooseConvergent(e.target.dataset.k); }
});

export function math(tex, display = true, full = tex) {
  const box = el('div', { class: 'math' });
  // Copied as its LaTeX, every number in full: a button after the formula.
  const copy = copyButton('LaTeX', 'copy the formula as LaTeX', () => full);
  copy.classList.add('copy-tex');
  queueMicrotask(() => { if (box.parentNode && !box.nextElementSibling?.classList.contains('copy-tex')) box.after(copy); });
  if (window.katex) {
    try { window.katex.render(tex, box, { displayMode: display, throwOnError: false, output: 'htmlAndMathml' }); edges(box); return box; } catch { /* fall back to the source */ }
  }
  box.textContent = tex;
  return box;
}

export const shortTex = (v) => { const s = String(v); return s.length > 14 ? `${s.slice(0, 6)}\\ldots${s.slice(-4)}` : s; };

// a0 + 1/(a1 + 1/(… + 1/a_m)) for the first few terms; for backward terms
// a0 − 1/(a1 − 1/(… − 1/a_m)).
export function nestedTex(terms, more, kind = 'regular') {
  const op = kind === 'backward' ? '-' : '+';
  const shown = terms.slice(0, 7).map(shortTex);
  let tex = shown.length ? shown[shown.length - 1] : '0';
  if (more || terms.length > shown.length) tex = `${tex} ${op} \\cfrac{1}{\\ddots}`;
  for (let i = shown.length - 2; i >= 0; i--) tex = `${shown[i]} ${op} \\cfrac{1}{${tex}}`;
  return tex;
}

export function section(title, ...children) {
  return el('section', { class: 'answer', 'aria-label': title }, el('h2', {}, title), ...children);
}
