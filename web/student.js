// Student mode of a working table: the rows from a chosen k on are hidden, and the student
// types row k back, entry by entry. Each entry is checked as it is typed against the row the
// command gave (the table's own answers: nothing is worked out again here); a row filled in
// right is revealed and the next one asked for, and onReveal(count, all) lets the pictures grow
// to the rows shown so far. The rows of the other tables from the first one hidden are hidden
// with them, and so is anything of the answers marked data-from-k: what gives away the
// convergent c_k and those after it (a Pell solution, a period written out).
import { el } from './views.js';

// Equal as integers are written: spaces dropped, a typed minus sign (−) read as '-'.
const normal = (text) => String(text).replace(/\s+/g, '').replace(/[−–]/g, '-');

// box: the element table() returns; answers[i][j]: the text of row i's column j; ask: the
// columns the student types; given(i, j): what a cell of the row being typed shows meanwhile
// (the index k, or what the earlier rows already say); label: the table's name.
export function practise(box, { answers, ask, given = (i, j) => (j === 0 ? String(i) : ''), label = 'table', onReveal = () => {} }) {
  const rows = answers.length;
  if (rows < 2) return box;
  const body = box.querySelector('tbody'), headers = [...box.querySelectorAll('thead th')].map((th) => th.textContent);
  const from = el('input', { type: 'number', min: '1', max: String(rows - 1), value: String(Math.min(2, rows - 1)), class: 'student-from', 'aria-label': `hide the rows of ${label} from row` });
  const hide = el('button', { type: 'button', class: 'small student-hide' }, 'hide the rows');
  const show = el('button', { type: 'button', class: 'small student-show', hidden: true }, 'show them all');
  const said = el('span', { class: 'student-status', 'aria-live': 'polite' });
  const bar = el('div', { class: 'student-bar' }, el('span', { class: 'student-title' }, 'Student mode:'), ' from row k = ', from, ' ', hide, ' ', show, ' ', said);
  let asking = null; // the row being typed, before the first row still hidden
  let revealed = rows;
  const wrapper = el('div', { class: 'student' }, bar, box);

  // Forgotten before it is taken away: its focused entry's change fires on the way out.
  const stopAsking = () => { const row = asking; asking = null; if (row) row.remove(); };
  const setRevealed = (count) => {
    revealed = count;
    [...body.rows].filter((r) => !r.classList.contains('student-row')).forEach((r, i) => { r.hidden = i >= count; });
    // Row k is the convergent c_k: every other table of the answers keeps its rows of c_count
    // and after out of sight too, so that none gives away what is still to be typed.
    for (const tr of document.querySelectorAll('#answers tr[data-k]'))
      if (!wrapper.contains(tr)) tr.classList.toggle('student-hidden', count < rows && Number(tr.dataset.k) >= count);
    for (const e of document.querySelectorAll('#answers [data-from-k]'))
      e.classList.toggle('student-hidden', count < rows && Number(e.dataset.fromK) >= count);
    onReveal(count, count >= rows, wrapper);
  };
  // An entry is right when it is the answer, wrong as soon as it cannot become it (not a
  // beginning of it) or is left unfinished.
  const check = (input, answer, finished) => {
    const v = normal(input.value);
    const right = v === normal(answer);
    const wrong = v !== '' && !right && (finished || !normal(answer).startsWith(v));
    input.classList.toggle('right', right);
    input.classList.toggle('wrong', wrong);
    input.setAttribute('aria-invalid', wrong ? 'true' : 'false');
    if (right) input.readOnly = true;
    return right;
  };
  const askRow = (i) => {
    stopAsking();
    if (i >= rows) {
      said.textContent = `All ${rows} rows filled in.`;
      show.hidden = true; hide.hidden = false;
      return;
    }
    const inputs = [];
    const cells = headers.map((h, j) => {
      if (!ask.includes(j)) return el('td', {}, given(i, j));
      const input = el('input', { type: 'text', class: 'student-entry', inputmode: 'numeric', spellcheck: 'false', autocomplete: 'off', 'aria-label': `${h} of row ${i}`, 'data-column': String(j) });
      const settle = (finished) => {
        // A row taken away (revealed, or every row shown) blurs its entry: a change then is none.
        if (asking !== row) return;
        const right = check(input, answers[i][j], finished);
        const next = inputs.find((x) => !x.classList.contains('right'));
        if (right && next && document.activeElement === input) next.focus();
        if (inputs.every((x) => x.classList.contains('right'))) { setRevealed(i + 1); askRow(i + 1); }
      };
      input.addEventListener('input', () => settle(false));
      input.addEventListener('change', () => settle(true));
      input.addEventListener('keydown', (ev) => { if (ev.key === 'Enter') { ev.preventDefault(); settle(true); } });
      inputs.push(input);
      return el('td', {}, input);
    });
    const row = el('tr', { class: 'student-row' }, cells);
    asking = row;
    body.rows[i].before(asking);
    said.textContent = `${i === 1 ? 'Row 0' : `Rows 0 to ${i - 1}`} shown: type row ${i}.`;
    if (document.activeElement && document.activeElement.classList.contains('student-entry')) inputs[0].focus();
  };
  hide.addEventListener('click', () => {
    const k = Math.min(Math.max(1, parseInt(from.value, 10) || 1), rows - 1);
    from.value = String(k);
    setRevealed(k);
    askRow(k);
    hide.hidden = true; show.hidden = false;
    asking.querySelector('input').focus();
  });
  show.addEventListener('click', () => {
    stopAsking();
    setRevealed(rows);
    said.textContent = '';
    show.hidden = true; hide.hidden = false;
  });
  return wrapper;
}
