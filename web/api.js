// The command's JSON Lines over HTTP: /api/SUB?arg=…&OPTION=VALUE, read as it arrives.

const MAX_BYTES = 256 * 2 ** 20, MAX_LINE = 64 * 2 ** 20;

export class ApiError extends Error {
  constructor(status, message) { super(message); this.status = status; }
}

export function apiUrl(sub, args, options = {}) {
  const q = new URLSearchParams();
  for (const a of args) q.append('arg', a);
  for (const [k, v] of Object.entries(options)) if (v !== undefined && v !== null && v !== '') q.append(k, String(v));
  return `/api/${sub}?${q}`;
}

// Calls onLine(object) for each line as it comes, and resolves to
// { lines, trailer } where trailer is the message of a last {"error": …} line.
// A refusal (400, 422, 503, …) rejects with the server's own message. With the option
// progress=1 the server passes on the command's progress line as {"progress": TEXT}, given to
// onProgress; such a stream has its 200 once the work has begun, so an error line with no
// answer before it rejects as the 422 it would otherwise have been.
// With real's option partial=1, each {"partial": {from, terms, bits, try}} line is given to
// onPartial and not to lines; a stream of such lines alone that ends by a limit resolves to
// no lines and the limit's message, so that the terms they brought are kept.
// A line cut off, by a limit or, with head, by the page once it holds more than head bytes
// (the reading then ends, and with it the request), is the result's piece: a period streamed
// term by term keeps the terms that arrived.
export async function stream(sub, args, options, { signal, onLine, onProgress, onPartial, head = 0 } = {}) {
  const response = await fetch(apiUrl(sub, args, options), { signal });
  if (!response.ok) {
    let message = `${response.status} ${response.statusText}`;
    try {
      const body = await response.json();
      if (body && body.error) message = body.error;
    } catch { /* a body that is not JSON: keep the status line */ }
    if (response.status === 414) message = 'the question is too long: a request line holds at most 16 KiB';
    if (response.status === 503) {
      const after = response.headers.get('Retry-After');
      message = `the server is busy${after ? `; try again in ${after} s` : ''}`;
    }
    throw new ApiError(response.status, message);
  }
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  const lines = [];
  let trailer = null;
  let pending = '';
  let cut = false, progressed = false, partial = false, piece = null;
  const take = (text) => {
    if (!text.trim()) return;
    let object;
    // A line cut off by a limit is followed by the line that says so: drop the piece.
    try { object = JSON.parse(text); } catch { cut = true; piece = text; return; }
    if (object && typeof object === 'object' && Object.keys(object).length === 1 && typeof object.progress === 'string') {
      progressed = true;
      if (onProgress) onProgress(object.progress);
      return;
    }
    if (object && typeof object === 'object' && Object.keys(object).length === 1 && object.partial && Array.isArray(object.partial.terms)) {
      partial = true;
      if (onPartial) onPartial(object.partial);
      return;
    }
    if (object && typeof object === 'object' && 'error' in object && Object.keys(object).every((k) => k === 'error' || k === 'limit')) {
      trailer = object.error;
      return;
    }
    lines.push(object);
    if (onLine) onLine(object, lines.length - 1);
  };
  let bytes = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    bytes += value.length;
    // The page holds what it shows: past these sizes the rest is not read.
    if (bytes > MAX_BYTES || pending.length > MAX_LINE) {
      reader.cancel();
      trailer = `the answer passed ${Math.round((bytes > MAX_BYTES ? MAX_BYTES : MAX_LINE) / 2 ** 20)} MB, more than this page reads`;
      pending = '';
      break;
    }
    pending += decoder.decode(value, { stream: true });
    if (head && pending.length > head && !pending.includes('\n')) {
      reader.cancel();
      piece = pending;
      pending = '';
      break;
    }
    let cut;
    while ((cut = pending.indexOf('\n')) >= 0) {
      take(pending.slice(0, cut));
      pending = pending.slice(cut + 1);
    }
  }
  take(pending + decoder.decode());
  if (cut && !trailer) trailer = 'the answer was cut off';
  if (progressed && !partial && !lines.length && !piece && trailer) throw new ApiError(422, trailer);
  return { lines, trailer, piece };
}

// Which limit a message names, for the sentence that says so.
export function limitOf(message) {
  if (/more than this page reads/.test(message)) return 'the size this page reads';
  if (/time/i.test(message)) return 'the time limit';
  if (/memory|GB|out of memory/i.test(message)) return 'the memory limit';
  if (/certif/i.test(message)) return 'the precision cap of the certification';
  return null;
}
