// x² − N·y² for numbers too long to square on the page's own thread.
self.onmessage = ({ data: { id, x, y, n } }) => {
  const X = BigInt(x), Y = BigInt(y), N = BigInt(n);
  self.postMessage({ id, value: String(X * X - N * Y * Y) });
};
