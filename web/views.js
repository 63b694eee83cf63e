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
  if (s.length <= SHOWN) return el('span', { class: 'num' }, s);
  const head = s.slice(0, END), tail = s.slice(-END);
  const copy = el('button', { type: 'button', class: 'small', 'aria-label': `copy the ${n} digits of ${name}` }, 'copy');
  copy.addEventListener('click', async () => {
    try { await navigator.clipboard.writeText(s); copy.textContent = 'copied'; } catch { copy.textContent = 'copy refused'; }
    setTimeout(() => { copy.textContent = 'copy'; }, 1500);
  });
  const save = el('button', { type: 'button', class: 'small', 'aria-label': `download the ${n} digits of ${name}` }, 'download');
  save.addEventListener('click', () => saveBlob(new Blob([s + '\n'], { type: 'text/plain' }), `${file}.txt`));
  return el('span', { class: 'big', title: `${n} digits` },
    el('span', { class: 'digits' }, `${head}…${tail}`), el('span', { class: 'count' }, `(${n.toLocaleString('en')} digits)`), copy, save);
}

export function table(headers, rows, { caption, rowClass } = {}) {
  const t = el('table', {},
    caption ? el('caption', { class: 'note' }, caption) : null,
    el('thead', {}, el('tr', {}, headers.map((h) => el('th', { scope: 'col', class: h.left ? 'l' : null }, h.label ?? h)))));
  const body = el('tbody');
  rows.forEach((r, i) => body.append(el('tr', { class: rowClass ? rowClass(i) : null }, r.map((c, j) => el('td', { class: headers[j]?.left ? 'l' : null }, c)))));
  t.append(body);
  return scrolling(el('div', { class: 'table-wrap', tabindex: '0', role: 'region', 'aria-label': caption ?? 'table' }, t));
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

export function math(tex, display = true) {
  const box = el('div', { class: 'math' });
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
