// Pictures drawn once as a list of shapes, then rendered twice: as SVG in the page (and its
// download) and on a canvas for the PNG download. No inline style anywhere: presentation
// attributes only, so the page keeps to default-src 'self'.

const SVG = 'http://www.w3.org/2000/svg';
const FONT = 'DejaVu Sans, system-ui, sans-serif';

export class Figure {
  constructor(width, height) { this.width = width; this.height = height; this.shapes = []; }
  line(x1, y1, x2, y2, o = {}) { this.shapes.push({ t: 'line', x1, y1, x2, y2, ...o }); }
  rect(x, y, w, h, o = {}) { this.shapes.push({ t: 'rect', x, y, w, h, ...o }); }
  circle(x, y, r, o = {}) { this.shapes.push({ t: 'circle', x, y, r, ...o }); }
  poly(points, o = {}) { if (points.length > 1) this.shapes.push({ t: 'poly', points, ...o }); }
  text(x, y, s, o = {}) { this.shapes.push({ t: 'text', x, y, s: String(s), ...o }); }

  svg() {
    const root = document.createElementNS(SVG, 'svg');
    root.setAttribute('xmlns', SVG);
    root.setAttribute('viewBox', `0 0 ${this.width} ${this.height}`);
    root.setAttribute('width', this.width);
    root.setAttribute('height', this.height);
    root.setAttribute('font-family', FONT);
    // A downloaded picture says what it is: its title and caption for readers of the file.
    for (const [tag, words] of [['title', this.title], ['desc', this.desc]]) {
      if (!words) continue;
      const e = document.createElementNS(SVG, tag);
      e.textContent = words;
      root.appendChild(e);
    }
    // A shape carries what it stands for onto its element: data-k, the index of a convergent the
    // page may choose it by, and its data as data-*.
    let shape = null;
    const el = (name, attrs) => {
      const e = document.createElementNS(SVG, name);
      for (const [k, v] of Object.entries(attrs)) if (v !== undefined && v !== null) e.setAttribute(k, v);
      if (shape?.conv !== null && shape?.conv !== undefined) e.setAttribute('data-k', shape.conv);
      for (const [k, v] of Object.entries(shape?.data ?? {})) e.setAttribute(`data-${k}`, v);
      root.appendChild(e);
      return e;
    };
    el('rect', { x: 0, y: 0, width: this.width, height: this.height, fill: '#fff' });
    const r = (v) => Math.round(v * 100) / 100;
    for (const s of this.shapes) {
      shape = s;
      const stroke = { stroke: s.stroke ?? 'none', 'stroke-width': s.width ?? 1,
                       'stroke-dasharray': s.dash ? s.dash.join(' ') : undefined, opacity: s.opacity };
      if (s.t === 'line') el('line', { x1: r(s.x1), y1: r(s.y1), x2: r(s.x2), y2: r(s.y2), ...stroke, stroke: s.stroke ?? '#000' });
      else if (s.t === 'rect') el('rect', { x: r(s.x), y: r(s.y), width: r(s.w), height: r(s.h), fill: s.fill ?? 'none', ...stroke });
      else if (s.t === 'circle') el('circle', { cx: r(s.x), cy: r(s.y), r: s.r, fill: s.fill ?? '#000', ...stroke });
      else if (s.t === 'poly') {
        el(s.closed ? 'polygon' : 'polyline', { points: s.points.map(([x, y]) => `${r(x)},${r(y)}`).join(' '),
          fill: s.fill ?? 'none', ...stroke, stroke: s.stroke ?? '#000' });
      } else if (s.t === 'text') {
        const e = el('text', { x: r(s.x), y: r(s.y), 'font-size': s.size ?? 12, fill: s.color ?? '#1d2330',
          'text-anchor': s.anchor ?? 'start', 'dominant-baseline': s.baseline ?? 'alphabetic',
          'font-weight': s.weight, transform: s.rotate ? `rotate(${s.rotate} ${r(s.x)} ${r(s.y)})` : undefined });
        e.textContent = s.s;
      }
    }
    return root;
  }

  canvas(scale = 2) {
    const c = document.createElement('canvas');
    c.width = this.width * scale; c.height = this.height * scale;
    const g = c.getContext('2d');
    g.scale(scale, scale);
    g.fillStyle = '#fff'; g.fillRect(0, 0, this.width, this.height);
    for (const s of this.shapes) {
      g.save();
      g.globalAlpha = s.opacity ?? 1;
      g.setLineDash(s.dash ?? []);
      g.lineWidth = s.width ?? 1;
      g.strokeStyle = s.stroke ?? '#000';
      if (s.t === 'line') { g.beginPath(); g.moveTo(s.x1, s.y1); g.lineTo(s.x2, s.y2); g.stroke(); }
      else if (s.t === 'rect') {
        if (s.fill && s.fill !== 'none') { g.fillStyle = s.fill; g.fillRect(s.x, s.y, s.w, s.h); }
        if (s.stroke && s.stroke !== 'none') g.strokeRect(s.x, s.y, s.w, s.h);
      } else if (s.t === 'circle') {
        g.beginPath(); g.arc(s.x, s.y, s.r, 0, 2 * Math.PI);
        g.fillStyle = s.fill ?? '#000'; if (g.fillStyle !== 'none' && s.fill !== 'none') g.fill();
        if (s.stroke && s.stroke !== 'none') g.stroke();
      } else if (s.t === 'poly') {
        g.beginPath(); s.points.forEach(([x, y], i) => (i ? g.lineTo(x, y) : g.moveTo(x, y)));
        if (s.closed) g.closePath();
        if (s.fill && s.fill !== 'none') { g.fillStyle = s.fill; g.fill(); }
        g.stroke();
      } else if (s.t === 'text') {
        g.font = `${s.weight ?? 'normal'} ${s.size ?? 12}px ${FONT}`;
        g.fillStyle = s.color ?? '#1d2330';
        g.textAlign = s.anchor === 'middle' ? 'center' : s.anchor === 'end' ? 'right' : 'left';
        g.textBaseline = s.baseline === 'middle' ? 'middle' : s.baseline === 'hanging' ? 'top' : 'alphabetic';
        g.translate(s.x, s.y);
        if (s.rotate) g.rotate((s.rotate * Math.PI) / 180);
        g.fillText(s.s, 0, 0);
      }
      g.restore();
    }
    return c;
  }
}

// Linear axes over a frame: data → pixels, with ticks and labels.
export class Axes {
  constructor(fig, { left = 60, right = 16, top = 16, bottom = 44, x, y, xLabel, yLabel, xTicks, yTicks }) {
    Object.assign(this, { fig, left, top });
    this.w = fig.width - left - right; this.h = fig.height - top - bottom;
    this.x0 = x[0]; this.x1 = x[1]; this.y0 = y[0]; this.y1 = y[1];
    this.xLabel = xLabel; this.yLabel = yLabel;
    this.xTicks = xTicks ?? niceTicks(x[0], x[1]).map((v) => [v, fmtTick(v)]);
    this.yTicks = yTicks ?? niceTicks(y[0], y[1]).map((v) => [v, fmtTick(v)]);
  }
  X(v) { return this.left + ((v - this.x0) / (this.x1 - this.x0)) * this.w; }
  Y(v) { return this.top + this.h - ((v - this.y0) / (this.y1 - this.y0)) * this.h; }
  inside(x, y) { return x >= this.x0 && x <= this.x1 && y >= this.y0 && y <= this.y1; }
  draw({ grid = true } = {}) {
    const f = this.fig, b = this.top + this.h, r = this.left + this.w;
    for (const [v, label] of this.xTicks) {
      const px = this.X(v);
      if (grid) f.line(px, this.top, px, b, { stroke: '#e6e9ef' });
      f.line(px, b, px, b + 5, { stroke: '#555' });
      f.text(px, b + 18, label, { anchor: 'middle', size: 11 });
    }
    for (const [v, label] of this.yTicks) {
      const py = this.Y(v);
      if (grid) f.line(this.left, py, r, py, { stroke: '#e6e9ef' });
      f.line(this.left - 5, py, this.left, py, { stroke: '#555' });
      f.text(this.left - 8, py + 4, label, { anchor: 'end', size: 11 });
    }
    f.line(this.left, b, r, b, { stroke: '#333' });
    f.line(this.left, this.top, this.left, b, { stroke: '#333' });
    if (this.xLabel) f.text(this.left + this.w / 2, f.height - 6, this.xLabel, { anchor: 'middle', size: 12, weight: 'bold' });
    if (this.yLabel) f.text(14, this.top + this.h / 2, this.yLabel, { anchor: 'middle', size: 12, weight: 'bold', rotate: -90 });
  }
}

export function niceTicks(a, b, count = 6) {
  if (!(b > a)) return [a];
  const raw = (b - a) / count, mag = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 2.5, 5, 10].map((m) => m * mag).find((s) => s >= raw);
  const out = [];
  for (let v = Math.ceil(a / step) * step; v <= b + step * 1e-9; v += step) out.push(Math.abs(v) < step * 1e-9 ? 0 : v);
  return out;
}
export const fmtTick = (v) => (Math.abs(v) >= 1e5 || (Math.abs(v) < 1e-3 && v !== 0) ? v.toExponential(1) : String(Number(v.toPrecision(6))));

// The DOM of one picture: its title, the drawing, the caption and the download buttons.
export function pictureBox(id, title, caption, drawing, downloads) {
  const box = document.createElement('figure');
  box.className = 'picture';
  box.id = id;
  box.setAttribute('aria-labelledby', `${id}-title`);
  const cap = document.createElement('figcaption');
  const strong = document.createElement('strong');
  strong.id = `${id}-title`;
  strong.textContent = title + '. ';
  cap.append(strong, caption);
  const buttons = document.createElement('div');
  buttons.className = 'downloads';
  for (const [label, act] of downloads) {
    const b = document.createElement('button');
    b.type = 'button'; b.className = 'small'; b.textContent = label;
    b.setAttribute('aria-label', `${label} of ${title}`);
    b.addEventListener('click', act);
    buttons.append(b);
  }
  box.append(drawing, cap, buttons);
  // What a download is named after (set by the page: sqrt991-klein), and its caption as shown.
  box.fileName = () => box.dataset.file || id;
  box.caption = () => ({ title, text: cap.textContent.slice(strong.textContent.length).trim() });
  return box;
}

// Words broken into lines no wider than width at the font's size, as a canvas measures them.
function wrapText(words, width, size, weight = 'normal') {
  const g = document.createElement('canvas').getContext('2d');
  g.font = `${weight} ${size}px ${FONT}`;
  const lines = [];
  let line = '';
  for (const word of words.split(/\s+/).filter(Boolean)) {
    const next = line ? `${line} ${word}` : word;
    if (line && g.measureText(next).width > width) { lines.push(line); line = word; } else line = next;
  }
  if (line) lines.push(line);
  return lines;
}

// The picture as it is downloaded: its title in bold and its caption under the drawing,
// wrapped to its width (so in the PNG as in the SVG), and the SVG's <title> and <desc>.
export function captioned(fig, title, caption) {
  const out = new Figure(fig.width, fig.height);
  out.shapes = [...fig.shapes];
  out.title = title; out.desc = caption;
  let y = fig.height + 8;
  for (const [words, weight] of [[title, 'bold'], [caption, 'normal']]) {
    for (const line of wrapText(words, fig.width - 20, 12, weight)) {
      y += 16;
      out.text(10, y, line, { size: 12, weight: weight === 'bold' ? 'bold' : undefined, color: weight === 'bold' ? '#1d2330' : '#3b4354' });
    }
  }
  out.height = y + 10;
  return out;
}

// A chart's PNG: its canvas on a white ground with the title and caption under it, at the
// canvas's own pixel density.
function chartImage(canvas, title, caption) {
  const scale = canvas.width / Math.max(1, canvas.getBoundingClientRect().width || canvas.width);
  const width = canvas.width / scale;
  const lines = [[title, 'bold'], [caption, 'normal']].flatMap(([words, weight]) => wrapText(words, width - 20, 12, weight).map((l) => [l, weight]));
  const c = document.createElement('canvas');
  c.width = canvas.width; c.height = canvas.height + Math.ceil((lines.length * 16 + 18) * scale);
  const g = c.getContext('2d');
  g.fillStyle = '#fff'; g.fillRect(0, 0, c.width, c.height); g.drawImage(canvas, 0, 0);
  g.scale(scale, scale);
  lines.forEach(([line, weight], i) => {
    g.font = `${weight} 12px ${FONT}`;
    g.fillStyle = weight === 'bold' ? '#1d2330' : '#3b4354';
    g.fillText(line, 10, canvas.height / scale + 20 + i * 16);
  });
  return c;
}

export function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url; a.download = name;
  document.body.append(a); a.click(); a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

export function figureBox(id, title, caption, fig) {
  const svg = fig.svg();
  svg.setAttribute('role', 'img');
  svg.setAttribute('aria-label', title);
  const drawing = document.createElement('div');
  drawing.className = 'drawing';
  drawing.tabIndex = 0; // scrollable from the keyboard where it is wider than its frame
  drawing.append(svg);
  const download = () => captioned(fig, box.caption().title, box.caption().text);
  const box = pictureBox(id, title, caption, drawing, [
    ['SVG', () => saveBlob(new Blob([new XMLSerializer().serializeToString(download().svg())], { type: 'image/svg+xml' }), `${box.fileName()}.svg`)],
    ['PNG', () => download().canvas(2).toBlob((b) => saveBlob(b, `${box.fileName()}.png`), 'image/png')],
  ]);
  return box;
}

// A Chart.js chart in a box of its own; PNG from its canvas on a white ground.
export function chartBox(id, title, caption, config) {
  const holder = document.createElement('div');
  holder.className = 'chart-box';
  const canvas = document.createElement('canvas');
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', title);
  holder.append(canvas);
  let chart = null;
  const box = pictureBox(id, title, caption, holder, [['PNG', () => {
    chartImage(canvas, box.caption().title, box.caption().text).toBlob((b) => saveBlob(b, `${box.fileName()}.png`), 'image/png');
  }]]);
  box.start = () => { chart = new window.Chart(canvas, config); return chart; };
  box.chart = () => chart;
  return box;
}
