// Exact arithmetic on the command's integers: JSON numbers up to 2^53, decimal strings beyond.

export const big = (v) => (typeof v === 'bigint' ? v : BigInt(v));
export const abs = (n) => (n < 0n ? -n : n);
export const digits = (v) => { const s = String(v); return s.length - (s[0] === '-' ? 1 : 0); };

// log10 |n| from the digit count and the leading digits, never through Number(n).
export function log10Abs(v) {
  let s = String(v);
  if (s[0] === '-') s = s.slice(1);
  if (s === '0') return -Infinity;
  if (s.length <= 15) return Math.log10(Number(s));
  return Math.log10(Number(s.slice(0, 15))) + (s.length - 15);
}

// n/d as a double, good to ~1e-15 relative, for sizes where the quotient fits a double.
export function ratio(n, d) {
  n = big(n); d = big(d);
  if (d === 0n) return n >= 0n ? Infinity : -Infinity;
  if (abs(n) < 2n ** 53n && abs(d) < 2n ** 53n) return Number(n) / Number(d);
  const scale = 10n ** 18n;
  const whole = n / d;
  const rest = n - whole * d;
  return Number(whole) + Number((rest * scale) / d) / 1e18;
}

// A positive rational num/den in scientific form from logs, e.g. "2.67e-7".
export function scientific(num, den, figures = 4) {
  if (big(num) === 0n) return '0';
  const l = log10Abs(num) - log10Abs(den);
  let e = Math.floor(l);
  let m = 10 ** (l - e);
  if (Number(m.toFixed(figures - 1)) >= 10) { m /= 10; e += 1; }
  return `${m.toFixed(figures - 1)}e${e}`;
}

// The kinds of continued fraction: regular a0 + 1/(a1 + …) with a_k ≥ 1; nearest, the same
// form with signed terms |a_k| ≥ 2, each the integer nearest its complete quotient; backward
// a0 − 1/(a1 − …) with a_k ≥ 2, each the ceiling of its complete quotient.
export const CF_KINDS = ['regular', 'nearest', 'backward'];

// Convergents p_k/q_k of a list of terms of the kind, as BigInt pairs with q_k > 0:
// p_k = a_k p_{k−1} + e p_{k−2} with e = −1 for backward terms and 1 otherwise, from
// p_{−1} = 1, q_{−1} = 0, p_{−2} = 0, q_{−2} = e.
export function convergentsOf(terms, kind = 'regular') {
  const out = [];
  const e = kind === 'backward' ? -1n : 1n;
  let [p0, q0, p1, q1] = [0n, e, 1n, 0n];
  for (const t of terms) {
    const a = big(t);
    [p0, q0, p1, q1] = [p1, q1, a * p1 + e * p0, a * q1 + e * q0];
    out.push(q1 < 0n ? [-p1, -q1] : [p1, q1]);
  }
  return out;
}

// The denominator D of a bound 1/D on |x − p_k/q_k|: q_k² for a regular convergent, and for a
// nearest one, which is a regular one too; q_k (q_k − q_{k−1}) for a backward one, since
// x = (p_k y − p_{k−1}) / (q_k y − q_{k−1}) with y > 1 the complete quotient after a_k.
export function errorBoundDen(convs, k, kind = 'regular') {
  const q = big(convs[k][1]);
  if (kind !== 'backward') return q * q;
  return q * (q - (k > 0 ? big(convs[k - 1][1]) : 0n));
}

// The terms of a quadratic irrational's expansion, its pre-period then its period repeated.
export function unroll(preperiod, period, count) {
  const terms = [...preperiod];
  if (period.length === 0) return terms;
  while (terms.length < count) for (const t of period) terms.push(t);
  return terms.slice(0, Math.max(count, preperiod.length));
}

// Each convergent against a reference P/Q: the exact error |p/q - P/Q| and the side of
// the convergent (p/q above or below the reference).
export function against(convergents, [P, Q]) {
  return convergents.map(([p, q]) => {
    const cross = big(p) * Q - P * big(q);
    const num = abs(cross);
    return { p, q, errNum: num, errDen: big(q) * Q, side: cross === 0n ? 0 : cross > 0n ? 1 : -1,
             log10Error: num === 0n ? -Infinity : log10Abs(num) - log10Abs(big(q) * Q) };
  });
}

// The best approximations between convergents: (p_{k-2} + j p_{k-1})/(q_{k-2} + j q_{k-1}),
// j = 1 … a_k - 1, on the segment from the convergent k-2 to k.
export function semiconvergentsOf(terms, limit = 400) {
  const out = [];
  let [p0, q0, p1, q1] = [0n, 1n, 1n, 0n];
  terms.forEach((t, k) => {
    const a = big(t);
    if (k > 0) {
      for (let j = 1n; j < a && out.length < limit; j++) out.push({ k, p: p0 + j * p1, q: q0 + j * q1 });
    }
    [p0, q0, p1, q1] = [p1, q1, a * p1 + p0, a * q1 + q0];
  });
  return out;
}

// The value (p + b sqrt d)/q of a quadratic irrational as the expression `real` reads.
export function quadraticExpression({ p, b, d, q }) {
  const P = big(p), B = big(b), Q = big(q);
  let s = B === 0n ? `${P}` : `${P === 0n ? '' : P}${P === 0n ? (B < 0n ? '-' : '') : (B < 0n ? '-' : '+')}` +
    `${abs(B) === 1n ? '' : `${abs(B)}*`}sqrt(${d})`;
  if (Q !== 1n) s = `(${s})/${Q}`;
  return s;
}

export const GAUSS_KUZMIN = (k) => -Math.log2(1 - 1 / ((k + 1) * (k + 1)));
export const KHINCHIN = 2.6854520010653064;

// ⌊log10(n/d)⌋ for positive n/d, exactly.
function floorLog10(n, d) {
  let e = digits(n) - digits(d);
  const above = (k) => (k >= 0 ? n >= d * 10n ** BigInt(k) : n * 10n ** BigInt(-k) >= d); // n/d ≥ 10^k
  while (!above(e)) e--;
  while (above(e + 1)) e++;
  return e;
}
// ⌊(n/d)·10^s⌋.
const scaledFloor = (n, d, s) => (s >= 0 ? (n * 10n ** BigInt(s)) / d : n / (d * 10n ** BigInt(-s)));

// A positive quantity known to lie in [lo, hi] (pairs [num, den] of BigInts, den > 0), in
// scientific form with only the digits it certainly has: its leading digits, cut, not rounded,
// as many as both ends share, at most figures of them ("1.988e-14" for 1.98838…e-14). When not
// even the first digit is sure, "< " and a bound above hi; "0" when hi is 0.
export function certainScientific([ln, ld], [hn, hd], figures = 4) {
  ln = big(ln); ld = big(ld); hn = big(hn); hd = big(hd);
  if (hn === 0n) return '0';
  const e = floorLog10(hn, hd);
  if (ln > 0n) {
    for (let f = figures; f >= 1; f--) {
      const m = scaledFloor(hn, hd, f - 1 - e);
      if (scaledFloor(ln, ld, f - 1 - e) === m) {
        const s = String(m);
        return `${s[0]}${s.length > 1 ? `.${s.slice(1)}` : ''}e${e}`;
      }
    }
  }
  const top = scaledFloor(hn, hd, -e) + 1n;
  return top === 10n ? `< 1e${e + 1}` : `< ${top}e${e}`;
}

// The error |p/q − x| of a convergent, x known to lie within 1/D of P/Q (1/D = 0: x = P/Q):
// the interval [e − 1/D, e + 1/D] around e = |p/q − P/Q|, printed by its certain digits, and
// the side of p/q, null where the interval holds 0.
export function certainError(p, q, [P, Q], D) {
  p = big(p); q = big(q); P = big(P); Q = big(Q);
  const cross = p * Q - P * q, e = abs(cross), den = q * Q;
  if (D === null) return { text: e === 0n ? '0 (exact)' : certainScientific([e, den], [e, den]), side: cross === 0n ? 0 : cross > 0n ? 1 : -1 };
  D = big(D);
  // e/den ± 1/D = (e·D ± den) / (den·D).
  const lo = e * D - den, hi = e * D + den;
  return { text: certainScientific([lo > 0n ? lo : 0n, den * D], [hi, den * D]), side: lo > 0n ? (cross > 0n ? 1 : -1) : null };
}
