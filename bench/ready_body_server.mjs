// Usage: node bench/ready_body_server.mjs <bytes>   — prints its URL, then serves.
//
// A loopback server whose one answer is a body of `bytes` bytes held ready in
// memory, sent with its length in a single write: what a client takes to read
// that much when the server costs next to nothing. Run in a process of its own
// so that its sending never shares an event loop with the reading client.
import http from 'node:http';

const size = Number(process.argv[2]);
if (!Number.isSafeInteger(size) || size <= 0) {
  console.error('usage: ready_body_server.mjs <bytes>');
  process.exit(2);
}
const body = Buffer.alloc(size, 0xff);

const server = http.createServer((req, res) => {
  // Drained first, so a request with a body is answered like the host's.
  req.resume();
  req.on('end', () => {
    res.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Length': String(size),
      'Cache-Control': 'no-store',
      'Access-Control-Allow-Origin': '*',
    });
    res.end(body);
  });
});
server.listen(0, '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
process.on('SIGTERM', () => server.close(() => process.exit(0)));
