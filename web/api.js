// The command's JSON Lines over HTTP: /api/SUB?arg=…&OPTION=VALUE, read as it arrives.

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
// A refusal (400, 422, 503, …) rejects with the server's own message.
export async function stream(sub, args, options, { signal, onLine } = {}) {
  const response = await fetch(apiUrl(sub, args, options), { signal });
  if (!response.ok) {
    let message = `${response.status} ${response.statusText}`;
    try {
      const body = await response.json();
      if (body && body.error) message = body.error;
    } catch { /* a body that is not JSON: keep the status line */ }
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
  const take = (text) => {
    if (!text.trim()) return;
    const object = JSON.parse(text);
    if (object && typeof object === 'object' && Object.keys(object).length === 1 && 'error' in object) {
      trailer = object.error;
      return;
    }
    lines.push(object);
    if (onLine) onLine(object, lines.length - 1);
  };
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    pending += decoder.decode(value, { stream: true });
    let cut;
    while ((cut = pending.indexOf('\n')) >= 0) {
      take(pending.slice(0, cut));
      pending = pending.slice(cut + 1);
    }
  }
  take(pending + decoder.decode());
  return { lines, trailer };
}

// Which limit a message names, for the sentence that says so.
export function limitOf(message) {
  if (/time/i.test(message)) return 'the time limit';
  if (/memory|GB|out of memory/i.test(message)) return 'the memory limit';
  if (/certif/i.test(message)) return 'the precision cap of the certification';
  return null;
}
