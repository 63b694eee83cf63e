// The six pictures of an expansion.
import { Figure, Axes, figureBox, chartBox, niceTicks } from './figure.js';
import { big, abs, ratio, log10Abs, GAUSS_KUZMIN, KHINCHIN } from './exact.js';

const BELOW = '#1f7a3d', ABOVE = '#b3261e', ACCENT = '#1f5fbf';
const frac = (p, q) => `${p}/${q}`;
const short = (v) => { const s = String(v); return s.length > 12 ? `${s.slice(0, 5)}…(${s.length})` : s; };
// The colour of a side of x: below, above, x itself, or not decided.
const SIDE_COLOUR = { '-1': BELOW, 1: ABOVE, 0: ACCENT, null: '#8892a6' };
// The side of convergent k: as the page decided it, else by the parity of k, which holds for
// every regular convergent but a last one equal to x.
const sideOf = (sides, k) => (sides && sides[k] !== undefined ? sides[k] : k % 2 === 0 ? -1 : 1);

// 1. The convergents on the number line. Row k is the interval between the convergents k
// and k+1, which holds x and every later convergent; each row below magnifies the part of
// the row above between the next two, so the nesting stays visible however fast it shrinks.
// On row k a fraction p/q sits at t = (p/q − c_k)/(c_{k+1} − c_k) = ±(p·q_k − p_k·q)·q_{k+1}/q,
// exactly, as c_{k+1} − c_k = ±1/(q_k·q_{k+1}).
export function numberLine(convs, { ref, label, sides, rational = false }) {
  if (convs.length < 2) return null;
  const rows = Math.min(convs.length - 1, 7);
  const fig = new Figure(640, 30 + rows * 62);
  const L = 20, R = 580;
  const at = (k, [p, q]) => {
    const [pk, qk] = convs[k].map(big), qn = big(convs[k + 1][1]);
    const t = ratio((big(p) * qk - pk * big(q)) * qn, big(q));
    const flip = big(convs[k + 1][0]) * qk - pk * qn < 0n; // c_{k+1} < c_k: odd k
    return L + (flip ? 1 + t : t) * (R - L);
  };
  // For odd k the interval runs from c_{k+1} (left) to c_k (right): t runs from −1 … 0 there,
  // since t = (v − c_k)/(c_{k+1} − c_k) with the sign of that difference taken out.
  for (let k = 0; k < rows; k++) {
    const y = 36 + k * 62;
    fig.line(L, y, R, y, { stroke: '#8892a6', width: 5, opacity: 0.5 });
    const ends = [convs[k], convs[k + 1]];
    ends.forEach(([p, q], i) => {
      const j = k + i, x = at(k, [p, q]);
      const colour = SIDE_COLOUR[sideOf(sides, j)];
      fig.line(x, y - 9, x, y + 9, { stroke: colour, width: 2, conv: j });
      const left = x < (L + R) / 2;
      fig.text(left ? x : x, y - 14, `c${j} = ${short(p)}/${short(q)}`, { size: 11, anchor: left ? 'start' : 'end', color: colour, conv: j });
    });
    if (ref) {
      const x = at(k, ref);
      fig.line(x, y - 13, x, y + 13, { stroke: ACCENT, width: 1.5, dash: [3, 2] });
      if (k === 0) fig.text(x, y + 26, 'x', { anchor: 'middle', size: 12, color: ACCENT, weight: 'bold' });
    }
    if (k + 1 < rows && k + 2 < convs.length) {
      // The part magnified on the next row: between c_{k+1} and c_{k+2}.
      const a = at(k, convs[k + 1]), b = at(k, convs[k + 2]);
      const lo = Math.min(a, b), hi = Math.max(a, b);
      fig.rect(lo, y - 5, Math.max(hi - lo, 1), 10, { fill: '#f0a500', opacity: 0.5 });
      fig.line(lo, y + 6, L, y + 62 - 6, { stroke: '#c2c8d3', dash: [2, 2] });
      fig.line(hi, y + 6, R, y + 62 - 6, { stroke: '#c2c8d3', dash: [2, 2] });
      const zoom = ratio(big(convs[k + 2][1]), big(convs[k][1]));
      fig.text(R + 30, y + 34, `×${zoom >= 1e6 ? zoom.toExponential(1) : Math.round(zoom * 10) / 10}`, { size: 10, color: '#5b6475', anchor: 'middle' });
    }
  }
  const drawnSides = convs.slice(0, rows + 1).map((_, k) => sideOf(sides, k));
  const last = drawnSides.indexOf(0);
  const says = `${drawnSides.includes(null) ? 'convergents whose side is not yet decided are grey, ' : ''}those below x green, those above red: they alternate, c0 below${last >= 0 ? `, up to c${last}, which is x itself (blue), ${label} being rational` : ''}`;
  return figureBox('picture-number-line', 'Convergents on the number line',
    `Each row is the interval between two consecutive convergents of ${label}, which holds x${ref && !rational ? ' (dashed)' : ''} and all later convergents; ${says}.${ref || rational ? '' : ' x itself is not drawn: every row holds it, closer than the page can place it.'} The shaded part of a row is the next interval, magnified on the row below by the factor at the right.`, fig);
}

// 2. The error |x − p/q| against q, log–log, with 1/q² and 1/(√5 q²).
// A convergent's colour is its side of x where it is known, else the parity of its index.
export function errorPlot(rows, { label, reference, kind = 'regular', rational = false, bounded = false }) {
  const pts = rows.filter((r) => Number.isFinite(r.log10Error) && big(r.q) > 0n)
    .map((r, i) => ({ lx: log10Abs(r.q), ly: r.log10Error, k: r.k ?? i, semi: r.semi, side: r.side, conv: r.semi ? null : r.k ?? i }));
  const fig = new Figure(640, 400);
  if (pts.length === 0) return null;
  const xmax = Math.max(1, ...pts.map((p) => p.lx)) * 1.05;
  const ymin = Math.min(-2 * xmax - 0.5, ...pts.map((p) => p.ly)) - 0.3;
  const ymax = Math.max(0.3, ...pts.map((p) => p.ly)) + 0.3;
  const decade = (a, b) => niceTicks(a, b, 6).filter((v) => Number.isInteger(v)).map((v) => [v, `1e${v}`]);
  const ax = new Axes(fig, { left: 64, x: [0, xmax], y: [ymin, ymax], xTicks: decade(0, xmax), yTicks: decade(ymin, ymax),
    xLabel: 'denominator q (log scale)', yLabel: '|x − p/q| (log scale)' });
  ax.draw();
  const lineOf = (offset, colour, dash, name) => {
    const a = [0, offset], b = [xmax, offset - 2 * xmax];
    fig.line(ax.X(a[0]), ax.Y(a[1]), ax.X(b[0]), ax.Y(b[1]), { stroke: colour, width: 1.5, dash });
    return name;
  };
  lineOf(0, '#6b7280', [6, 4], '1/q²');
  lineOf(-Math.log10(Math.sqrt(5)), '#a16207', [2, 3], '1/(√5 q²)');
  for (const p of pts) {
    const below = p.side !== undefined ? p.side < 0 : p.k % 2 === 0;
    fig.circle(ax.X(p.lx), ax.Y(p.ly), p.semi ? 2.5 : 4, { fill: p.semi ? '#9aa3b2' : (below ? BELOW : ABOVE), conv: p.conv });
  }
  // Legend.
  const lx = ax.left + ax.w - 190, ly = ax.top + 10;
  fig.rect(lx - 8, ly - 6, 190, 62, { fill: '#fff', stroke: '#d5dae3' });
  fig.line(lx, ly + 6, lx + 24, ly + 6, { stroke: '#6b7280', width: 1.5, dash: [6, 4] }); fig.text(lx + 30, ly + 10, '1/q²', { size: 11 });
  fig.line(lx, ly + 24, lx + 24, ly + 24, { stroke: '#a16207', width: 1.5, dash: [2, 3] }); fig.text(lx + 30, ly + 28, '1/(√5·q²)', { size: 11 });
  fig.circle(lx + 6, ly + 42, 4, { fill: BELOW }); fig.circle(lx + 18, ly + 42, 4, { fill: ABOVE });
  fig.text(lx + 30, ly + 46, 'convergents (below, above)', { size: 11 });
  // Nearest convergents are regular ones; backward ones come from above, among them
  // intermediate fractions that need not lie under 1/q².
  // Hurwitz's infinitely many under 1/(√5 q²) is a theorem of irrational numbers: a rational
  // one has finitely many convergents, the last of them itself (error 0, not drawn).
  const end = rational ? `; ${label} is rational: its expansion ends, at x itself, of error 0, which is not drawn` : '';
  const says = kind === 'backward'
    ? `the backward convergents all lie above x and approach it more slowly than the regular ones: they need not lie under 1/q²${end}`
    : kind === 'nearest'
      ? `the nearest convergents are some of the regular ones, so every one lies under 1/q², and they approach x faster${end}`
      : rational ? `every convergent but the last lies under 1/q²${end}`
        : `every convergent lies under 1/q², and, x being irrational, infinitely many under Hurwitz's 1/(√5·q²)${bounded ? ', past the bound on q too' : ''}`;
  return figureBox('picture-error', 'Error against the denominator',
    `|x − p/q| for each ${kind === 'regular' ? '' : `${kind} `}convergent of ${label} (${reference}), on log–log axes: ${says}.`, fig);
}

// |a0|·q, or q alone when |a0| = 1: the shear's term, its sign said apart.
const shearText = (a0) => {
  const size = a0 < 0n ? -a0 : a0;
  return size === 1n ? 'q' : `${size}·q`;
};

// 3. Klein's lattice picture. Shown for x − a0: the shear (q, p) ↦ (q, p − a0 q) keeps the
// lattice and both polygons. Even convergents are the vertices of the polygon under the
// line p = x q, odd ones of the polygon over it, from (0, 1); the semiconvergents lie on
// their sides.
export function lattice(terms, { label, semiconvergents, sides, x = null, bounded = false }) {
  if (terms.length < 2) return null;
  const a0 = big(terms[0]);
  const shifted = [0n, ...terms.slice(1).map(big)];
  const vertices = [[1n, 0n, 0]]; // (q, p, k): c0 of x - a0 is 0/1
  let [p0, q0, p1, q1] = [1n, 0n, 0n, 1n];
  for (let k = 1; k < shifted.length; k++) {
    [p0, q0, p1, q1] = [p1, q1, shifted[k] * p1 + p0, shifted[k] * q1 + q0];
    vertices.push([q1, p1, k]);
    if (q1 > 10n ** 6n) break;
  }
  // The window: up to the largest denominator ≤ 60, at least that of c2.
  let qmax = 0n;
  for (const [q] of vertices) if (q <= 30n || qmax < 3n) qmax = q > qmax ? q : qmax;
  const following = vertices.find(([q]) => q > qmax);
  if (following) qmax = following[0] < 30n ? following[0] : qmax > 30n ? qmax : 30n;
  // A first term past 400 (x − a0 tiny, as for √N just above a square) leaves no vertex in a
  // window whose integer points can be drawn: the window then runs on to the next vertex, its
  // axes at scales of their own and its integer points, too dense to draw, left out. Past
  // 10^15 (1e-1000000) only the seeds are shown, in a window of 30.
  const far = following ? following[0] : qmax;
  const wide = qmax > 400n && far <= 10n ** 15n;
  if (wide) qmax = far;
  const Q = qmax > 400n && !wide ? 30 : Number(qmax);
  if (qmax > 400n && !wide) qmax = 30n;
  // The line's slope x − a0: given, or that of the last convergent known, far closer to x than
  // the picture can show.
  const slope = x !== null ? x - Number(a0) : ratio(vertices[vertices.length - 1][1], vertices[vertices.length - 1][0]);
  const P = Math.max(1, Math.ceil(slope * Q) + 1);
  const fig = new Figure(640, 420);
  const ax = new Axes(fig, { left: 54, x: [0, Q + 0.5], y: [0, P + 0.3],
    xLabel: 'q', yLabel: a0 === 0n ? 'p' : `p ${a0 < 0n ? '+' : '−'} ${shearText(a0)}` });
  ax.draw({ grid: false });
  // Integer points near the line.
  if (Q <= 400) {
    for (let q = 0; q <= Q; q++) {
      for (let p = Math.max(0, Math.floor(slope * q) - 2); p <= Math.min(P, Math.ceil(slope * q) + 2); p++) {
        fig.circle(ax.X(q), ax.Y(p), 1.8, { fill: '#9aa3b2' });
      }
    }
  }
  fig.line(ax.X(0), ax.Y(0), ax.X(Q + 0.5), ax.Y(slope * (Q + 0.5)), { stroke: ACCENT, width: 1.5 });
  const inWindow = vertices.filter(([q, p]) => q <= qmax);
  // A convergent equal to x lies on the line, where both polygons end.
  const lower = inWindow.filter((v) => sideOf(sides, v[2]) !== 1), upper = [[0n, 1n, -1], ...inWindow.filter((v) => sideOf(sides, v[2]) !== -1)];
  const pt = ([q, p]) => [ax.X(Number(q)), ax.Y(Number(p))];
  // Each sail runs on past the window towards the next vertex; cut it at the frame.
  const clip = (list, all) => {
    const out = list.map(pt);
    const next = all.find((v) => v[0] > qmax && (v[2] - list[list.length - 1][2]) % 2 === 0);
    if (next) {
      const last = list[list.length - 1];
      const rise = ratio(next[1] - last[1], next[0] - last[0]);
      out.push([ax.X(Q + 0.5), ax.Y(Number(last[1]) + (Q + 0.5 - Number(last[0])) * rise)]);
    }
    return out;
  };
  fig.poly(clip(lower, vertices), { stroke: BELOW, width: 2 });
  fig.poly(clip(upper, vertices), { stroke: ABOVE, width: 2 });
  let last = null; // in a wide window many semiconvergents fall on one pixel: drawn once
  for (const s of semiconvergents) {
    const q = big(s.q), p = big(s.p) - a0 * big(s.q);
    const at = [ax.X(Number(q)), ax.Y(Number(p))];
    if (q > qmax || (last && Math.hypot(at[0] - last[0], at[1] - last[1]) < 3)) continue;
    fig.circle(at[0], at[1], 3.5, { fill: '#fff', stroke: SIDE_COLOUR[s.side !== undefined ? s.side : sideOf(sides, s.k)], width: 1.5 });
    last = at;
  }
  if (wide) {
    fig.text(ax.left + 10, ax.top + 14, `q up to ${qmax.toLocaleString('en')}, p up to ${P}: the axes are at scales of their own,`, { size: 11, color: '#5b6475' });
    fig.text(ax.left + 10, ax.top + 28, 'and the integer points, too dense to draw, are left out.', { size: 11, color: '#5b6475' });
  }
  for (const v of new Set([...lower, ...upper])) {
    const [X, Y] = pt(v);
    const side = v[2] < 0 ? 1 : sideOf(sides, v[2]), colour = SIDE_COLOUR[side];
    fig.circle(X, Y, 4.5, { fill: colour, conv: v[2] >= 0 ? v[2] : null });
    const edge = X > fig.width - 40; // a label at the right edge is set to the vertex's left
    if (v[2] >= 0) fig.text(edge ? X - 6 : X + 6, Y + (side === 1 ? -6 : 14), `c${v[2]}`, { size: 11, color: colour, anchor: edge ? 'end' : 'start', conv: v[2] });
  }
  const onLine = inWindow.find((v) => sideOf(sides, v[2]) === 0);
  return figureBox('picture-lattice', "Klein's polygons",
    `The integer points (q, p) near the line p = x·q for ${label}${a0 === 0n ? '' : ` (${a0 < 0n ? 'plus' : 'less'} ${shearText(a0)}, a shear that keeps the lattice)`}: the convergents are the vertices of the two polygons, those below x under the line (green), those above it over the line (red)${onLine ? `, and c${onLine[2]}, x itself, on it (blue), where the polygons meet, ${label} being rational` : ''}; the semiconvergents (open circles) lie on their sides.${bounded ? ' The line is drawn through x as the last best approximation and its certified error place it.' : ''}`, fig);
}

// 4. Euclid's rectangle: num × den cut into squares, a_k squares of each size in turn.
export function euclid(num, den, terms, { label }) {
  let a = abs(big(num)), b = abs(big(den));
  if (a === 0n || b === 0n) return null;
  const W = a >= b ? a : b, H = a >= b ? b : a; // the long side across
  const fig = new Figure(640, 0);
  // Lengths in pixels relative to the long side, so that no side need fit a double.
  const px = (v) => ratio(v, W) * 570;
  const h = Math.max(2, px(H));
  fig.height = Math.round(h + 70);
  const ox = 10, oy = 30;
  const sx = (v) => ox + px(v);
  const colours = ['#dbe7fb', '#fbe3d6', '#dff3e4', '#f4e7fb', '#fbf4d2', '#e0f4f7'];
  fig.rect(ox, oy, 570, h, { stroke: '#333', width: 1.5 });
  // The sides, measured: the long one along the top, the short one down the right.
  fig.line(ox, oy - 8, ox + 570, oy - 8, { stroke: '#555' });
  for (const x of [ox, ox + 570]) fig.line(x, oy - 12, x, oy - 4, { stroke: '#555' });
  fig.text(ox + 285, oy - 12, short(W), { anchor: 'middle', size: 11 });
  fig.line(ox + 578, oy, ox + 578, oy + h, { stroke: '#555' });
  fig.text(ox + 584, oy + h / 2 + 4, short(H), { size: 11 });
  // Walk the Euclid steps on exact integers: the remaining rectangle (x, y, w, h).
  let [x, y, w, hh] = [0n, 0n, W, H];
  let step = 0, drawn = 0;
  const counts = []; // the squares of each size, as Euclid's algorithm on W and H finds them
  while (w > 0n && hh > 0n && drawn < 400) {
    const horizontal = w >= hh;
    const side = horizontal ? hh : w, count = (horizontal ? w : hh) / side;
    counts.push(count);
    if (px(side) < 0.6) break;
    const shown = count > 60n ? 60n : count;
    for (let i = 0n; i < shown; i++) {
      const X = horizontal ? x + i * side : x, Y = horizontal ? y : y + i * side;
      fig.rect(sx(X), oy + px(Y), px(side), px(side),
        { fill: colours[step % colours.length], stroke: '#555', width: 0.8 });
      drawn++;
    }
    const size = px(side);
    if (size > 22) {
      fig.text(sx(x) + size / 2, oy + px(y) + size / 2 + 4, count > 1n ? `${short(count)}×${short(side)}` : short(side),
        { anchor: 'middle', size: Math.min(14, size / 3.5) });
    }
    if (horizontal) { x += count * side; w -= count * side; } else { y += count * side; hh -= count * side; }
    step++;
  }
  // The rest of the walk, past the squares too small to draw: the counts are Euclid's
  // quotients of W and H.
  while (w > 0n && hh > 0n) {
    const horizontal = w >= hh, side = horizontal ? hh : w, count = (horizontal ? w : hh) / side;
    counts.push(count);
    if (horizontal) w -= count * side; else hh -= count * side;
  }
  const listed = counts.length > 12 ? `${counts.slice(0, 12).map(short).join(', ')}, …` : counts.map(short).join(', ');
  fig.text(ox, fig.height - 12, `${short(W)} × ${short(H)}: ${counts.length} step${counts.length === 1 ? '' : 's'} of Euclid's algorithm, ${listed} squares`, { size: 11 });
  // The counts are the terms of W/H; those of x = num/den differ when x < 1 (a0 = 0, then
  // the same terms) or x < 0 (the terms of −x, not x's own).
  const n = big(num), d = big(den), where = n < 0n !== d < 0n ? 'negative' : abs(n) < abs(d) ? 'below 1' : '';
  const says = where === 'negative'
    ? `the numbers of squares of each size, ${listed}, are the terms of ${short(W)}/${short(H)}, the expansion of −x; x's own, ${terms.slice(0, 6).map(short).join(', ')}${terms.length > 6 ? ', …' : ''}, begin with a negative a0`
    : where === 'below 1'
      ? `x being below 1, a0 = 0, as no square of side ${short(abs(d))} fits in a side of ${short(abs(n))}: the numbers of squares of each size, ${listed}, are the terms after a0`
      : `the number of squares of each size is a term of the expansion, ${listed}`;
  return figureBox('picture-euclid', "Euclid's rectangle",
    `A ${short(W)} × ${short(H)} rectangle for ${label}, cut into the largest squares that fit, again and again, until none is left, since x is rational: ${says}.`, fig);
}

// 5. The period length of √N against N, streamed: points appear as the lines arrive.
export function periodChart(range, kind = 'regular') {
  const of = kind === 'regular' ? 'continued fraction' : `${kind} continued fraction`;
  const box = chartBox('picture-periods', `Period length of √N${kind === 'regular' ? '' : `, ${kind}`}`,
    `The period T of the ${of} of √N for N = ${range[0]} … ${range[1]} (0 for squares), as the answers arrive.`,
    {
      type: 'scatter',
      data: { datasets: [{ label: 'period T', data: [], pointRadius: 1.2, pointHoverRadius: 3, backgroundColor: '#1f5fbf', borderWidth: 0 },
 ] },
      options: { animation: false, parsing: false, normalized: true, maintainAspectRatio: false,
        scales: { x: { type: 'linear', title: { display: true, text: 'N' }, min: range[0], max: range[1] },
                  y: { type: 'linear', title: { display: true, text: 'period T' }, min: 0 } },
        plugins: { legend: { position: 'top' }, tooltip: { enabled: true } } },
    });
  return box;
}

// 6. Gauss–Kuzmin and Khinchin for the terms after a0.
export function termStatistics(terms, { label }) {
  const a = terms.slice(1);
  const n = a.length;
  const counts = new Array(11).fill(0);
  const running = [];
  let logSum = 0;
  a.forEach((t, i) => {
    const s = String(t);
    const v = s.length > 3 ? 11 : Number(s);
    counts[Math.min(v, 11) - 1]++;
    logSum += Math.log(10) * log10Abs(s);
    const step = Math.max(1, Math.floor(n / 400));
    if (i % step === 0 || i === n - 1) running.push({ x: i + 1, y: Math.exp(logSum / (i + 1)) });
  });
  // A first term far above the rest (√N just above a square) starts the mean too high for a
  // linear axis to show K₀: then the axis is logarithmic.
  const logMean = Math.max(...running.map((p) => p.y)) > 20 * KHINCHIN;
  const labels = [...Array(10).keys()].map((k) => String(k + 1)).concat(['≥ 11']);
  const law = labels.map((_, k) => (k < 10 ? GAUSS_KUZMIN(k + 1) : Math.log2(12 / 11)));
  const bars = chartBox('picture-gauss-kuzmin', 'Terms against the Gauss–Kuzmin law',
    `The share of each value among the ${n} terms a1 … a${n} of ${label}, beside the Gauss–Kuzmin probability −log₂(1 − 1/(k+1)²) that almost every real number follows, though not every one: e and the quadratic irrationals, among others, do not.`,
    { type: 'bar',
      data: { labels, datasets: [{ label: `share among ${n} terms`, data: counts.map((c) => c / Math.max(1, n)), backgroundColor: '#1f5fbf' },
                                 { label: 'Gauss–Kuzmin law', data: law, type: 'line', borderColor: '#b3261e', backgroundColor: '#b3261e', pointRadius: 3 }] },
      options: { animation: false, maintainAspectRatio: false,
        scales: { x: { title: { display: true, text: 'term value k' } }, y: { title: { display: true, text: 'share' }, min: 0 } } } });
  const mean = chartBox('picture-khinchin', 'Geometric mean against Khinchin’s constant',
    `The running geometric mean (a1·…·an)^(1/n) of the terms of ${label}, against Khinchin's constant K₀ ≈ ${KHINCHIN.toFixed(6)}, its limit for almost every real number, not for every one: ${n} terms show a tendency, never a limit.`,
    { type: 'line',
      data: { datasets: [{ label: 'geometric mean of the first n terms', data: running, borderColor: '#1f5fbf', pointRadius: 0, borderWidth: 1.5 },
                         { label: 'Khinchin’s K₀', data: [{ x: 1, y: KHINCHIN }, { x: n, y: KHINCHIN }], borderColor: '#b3261e', borderDash: [6, 4], pointRadius: 0 }] },
      options: { animation: false, parsing: false, maintainAspectRatio: false,
        scales: { x: { type: 'logarithmic', title: { display: true, text: 'n (log scale)' } }, y: { type: logMean ? 'logarithmic' : 'linear', title: { display: true, text: logMean ? 'geometric mean (log scale)' : 'geometric mean' }, suggestedMin: 1, suggestedMax: 4 } } } });
  return [bars, mean];
}

// 7. Conway's topograph of f(x, y) = x² − N·y² along its river, as a strip. Every primitive
// vector ±(x, y) is a region; two regions meet in an edge when they form a basis of ℤ². The
// river is the path of edges between a region with f > 0 and one with f < 0. Along it lie the
// convergents: p_{-1} = (1, 0), p_0 = (a0, 1), …, f(p_k, q_k) = (−1)^{k+1} Q_{k+1}, the norms of
// the working of √N, on the bank of their sign. Across the river from p_k lie
// p_{k−1} + j·p_k, j = 0 … a_{k+1}: from p_{k−1} through the semiconvergents to p_{k+1}, of
// values f(p_{k−1}) + 2j·B + j²·f(p_k), B = p_{k−1}p_k − N q_{k−1}q_k = (−1)^k P_{k+1}: the
// working's P and Q give every value. Each river edge is a column: its region above (f > 0)
// and below (f < 0); at each vertex one tributary leaves upward or downward. The river is
// periodic: after T terms when T is even, every region times x₁ + y₁√N; when T is odd, after
// T terms the values come back negated (times the unit of norm −1), after 2T as they were.
const TOPOGRAPH_TERMS = 60, RUN_SHOWN = 3n; // a run of semiconvergents past 2·3 + 1 is shown by its 3 first and 3 last
// With upto, as far as a student has typed the working: convergents p₀ … p_{upto−1} alone.
export function topograph(steps, { n, period, upto = Infinity }) {
  const T = period;
  if (!T || steps.length < T + 1 || upto < 1) return null;
  const N = big(n);
  // The working's row k, for k past T its copy in the period: a, P, Q repeat with period T from k = 1.
  const row = (k) => steps[k <= T ? k : ((k - 1) % T) + 1];
  const K = T % 2 ? 2 * T : T, drawnK = Math.min(K, TOPOGRAPH_TERMS, upto - 1), typed = drawnK === upto - 1 && drawnK < K;
  const vec = new Map([[-2, [0n, 1n]], [-1, [1n, 0n]]]), norm = new Map([[-2, -N], [-1, 1n]]);
  for (let k = 0; k <= drawnK; k++) {
    if (k <= T) vec.set(k, [big(steps[k].p), big(steps[k].q)]);
    else {
      const a = big(row(k).a), [p1, q1] = vec.get(k - 1), [p2, q2] = vec.get(k - 2);
      vec.set(k, [a * p1 + p2, a * q1 + q2]);
    }
    norm.set(k, k <= T ? big(steps[k].norm) : (k % 2 ? 1n : -1n) * big(row(k + 1).Q));
  }
  // The columns, each {above, below} region indices, or a gap standing for a long run.
  const regions = [], columns = [];
  const region = (v, f, k = null) => { regions.push({ x: v[0], y: v[1], f, k, first: columns.length, last: columns.length }); return regions.length - 1; };
  const column = (a, b) => {
    const [up, down] = regions[a] && regions[a].f > 0n ? [a, b] : [b, a];
    for (const r of [up, down]) if (regions[r]) { if (regions[r].first > columns.length) regions[r].first = columns.length; regions[r].last = columns.length; }
    columns.push({ up, down });
  };
  const conv = new Map([[-2, region(vec.get(-2), norm.get(-2), -2)]]);
  conv.set(-1, region(vec.get(-1), norm.get(-1), -1));
  for (let k = -1; k < drawnK; k++) {
    const a = big(row(k + 1).a), B = (k % 2 === 0 ? 1n : -1n) * big(row(k + 1).P);
    const [u, v] = [vec.get(k - 1), vec.get(k)], fu = norm.get(k - 1), fv = norm.get(k);
    const here = conv.get(k);
    if (k === -1) column(here, conv.get(-2));
    for (let j = 1n; j <= a; j++) {
      if (j === a) {
        conv.set(k + 1, region(vec.get(k + 1), norm.get(k + 1), k + 1));
        column(here, conv.get(k + 1));
      } else if (a - 1n > 2n * RUN_SHOWN + 1n && j > RUN_SHOWN && j < a - RUN_SHOWN) {
        if (j === RUN_SHOWN + 1n) {
          regions.push({ gap: a - 1n - 2n * RUN_SHOWN, f: fv > 0n ? -1n : 1n, // its sign alone: the side of the semiconvergents
            first: columns.length, last: columns.length });
          column(here, regions.length - 1);
        }
      } else column(here, region([u[0] + j * v[0], u[1] + j * v[1]], fu + 2n * j * B + j * j * fv));
    }
  }
  // Rows of the strip, as many columns as fit legibly in each (at most 23), the rows balanced.
  const width = 640, L = 10, perRow = Math.ceil(columns.length / Math.ceil(columns.length / 23)), cell = Math.min(120, (width - 2 * L) / perRow);
  const BAND = 140, ROW = 2 * BAND + 22, rowsOf = Math.ceil(columns.length / perRow);
  const fig = new Figure(width, rowsOf * ROW + 8);
  const X = (c) => L + (c % perRow) * cell, riverY = (c) => 10 + Math.floor(c / perRow) * ROW + BAND;
  const pell = (r) => r.gap === undefined && (r.f === 1n || r.f === -1n);
  const shown = (v) => String(v).replace('-', '−');
  regions.forEach((r, i) => {
    if (r.first > r.last) return;
    const up = r.f > 0n;
    // One piece per row the region spans.
    for (let c = r.first; c <= r.last; c = (Math.floor(c / perRow) + 1) * perRow) {
      const end = Math.min(r.last, (Math.floor(c / perRow) + 1) * perRow - 1);
      const x0 = X(c), x1 = X(end) + cell, y = riverY(c), top = up ? y - BAND : y;
      const fill = r.gap !== undefined ? '#f3f4f7' : pell(r) ? '#fff1b8' : up ? '#fbeceb' : '#e8f4ec';
      fig.rect(x0, top, x1 - x0, BAND, { fill, stroke: pell(r) ? ACCENT : '#c2c8d3', width: pell(r) ? 2 : 0.8, data: pell(r) ? { pell: String(r.f), x: String(r.x), y: String(r.y) } : undefined });
      const colour = up ? ABOVE : BELOW, weight = pell(r) ? 'bold' : undefined, cx = (x0 + x1) / 2;
      const lines = r.gap !== undefined ? [`⋯ ${r.gap} more`, 'semiconvergents'] : [`(${short(r.x)}, ${short(r.y)})`, shown(r.f)];
      const data = r.gap !== undefined ? [{ gap: String(r.gap) }, {}] : [{ region: i, x: String(r.x), y: String(r.y), side: up ? 'above' : 'below' }, { region: i, f: String(r.f) }];
      const wide = x1 - x0 > 5.6 * Math.max(...lines.map((s) => s.length)) + 8;
      lines.forEach((s, li) => {
        if (wide) fig.text(cx, (up ? y - BAND / 2 : y + BAND / 2) + li * 13, s, { size: 10, anchor: 'middle', color: colour, weight, data: data[li] });
        else fig.text(cx - 2 + li * 11, up ? y - 8 : y + 8, s, { size: 9.5, anchor: up ? 'start' : 'end', rotate: -90, color: colour, weight, data: data[li] });
      });
    }
  });
  // The river, an edge a column, and a vertex between each two, where the tributary leaves
  // between the two regions of the side that changes.
  columns.forEach(({ up, down }, c) => {
    const y = riverY(c);
    fig.line(X(c), y, X(c) + cell, y, { stroke: ACCENT, width: 3, data: { up, down } });
    if (c % perRow) fig.circle(X(c), y, 2.2, { fill: ACCENT });
  });
  const terms = `${drawnK} term${drawnK === 1 ? '' : 's'}`;
  const last = vec.get(drawnK - 1);
  const says = typed
    ? `Drawn as far as the rows of the working shown, to (p${drawnK}, q${drawnK}): the river goes on with the rows still to be typed.`
    : drawnK < K
    ? `The river repeats after ${K} terms (T = ${T}${T % 2 ? `, odd: the values come back negated after ${T}` : ''}); only the first ${terms} are drawn, as more would not be legible, and the fundamental solution of Pell's equation lies beyond them: contfrac sqrt ${n} --steps lists the working in full.`
    : T % 2
      ? `T = ${T} is odd: after one period the values come back negated, from (${short(vec.get(T - 1)[0])}, ${short(vec.get(T - 1)[1])}) with f = −1, the solution of x² − ${n}·y² = −1, and after two as they were, from (${short(last[0])}, ${short(last[1])}) with f = 1, the fundamental solution of Pell's equation: both periods are drawn.`
      : `After one period, T = ${T}, the river repeats from (${short(last[0])}, ${short(last[1])}) with f = 1, the fundamental solution of Pell's equation, each region multiplied by its x + y√${n}.`;
  return figureBox('picture-topograph', "Conway's topograph",
    `The regions of f(x, y) = x² − ${n}·y² along its river: each region a primitive vector (x, y) and its value f(x, y), read in rows from left to right. The river is the blue line: above it f > 0 (red), below it f < 0 (green); on its banks lie the convergents pₖ/qₖ of √${n}, of values (−1)^(k+1)·Qₖ₊₁, and across from each convergent the semiconvergents between its neighbours on the other bank${columns.some((col) => regions[col.up]?.gap !== undefined || regions[col.down]?.gap !== undefined) ? ' (a long run of them shown by its ends)' : ''}. Marked (yellow): the regions of f = ±1, (1, 0) among them. ${says}`, fig);
}
