// The drawing app's back end through the test host: the embedded page with its
// policy, the command channel and the host's address discipline.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import http from 'node:http';
import path from 'node:path';

const buildDir = path.resolve(process.env.VELMO_BUILD_DIR ?? '../../build');
const program = path.join(buildDir, 'velmo-test');

// Starts velmo-test as a test host; resolves with the child and its base address.
function startHost(extraEnv = {}) {
  const child = spawn(program, [], {
    env: { ...process.env, VELMO_TEST_HOST: '127.0.0.1:0', ...extraEnv },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const base = new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('no base address within 20 s')), 20000);
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const newline = text.indexOf('\n');
      if (newline >= 0) {
        clearTimeout(timer);
        resolve(text.slice(0, newline).trim());
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`velmo-test ended (${code}) before printing its address`));
    });
  });
  return { child, exited, base };
}

function stop(child) {
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
}

// A raw GET, so the request line carries exactly `target` (fetch drops fragments).
function rawGet(origin, target) {
  const { hostname, port } = new URL(origin);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: hostname, port, path: target, method: 'GET' }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (c) => (body += c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

const post = (url, body, headers = { 'Content-Type': 'application/json' }) =>
  fetch(url, { method: 'POST', body, headers });

const DIRECTIVES = ['default-src', 'img-src', 'style-src', 'script-src', 'font-src', 'connect-src', 'worker-src'];

function checkPolicy(policy, origin) {
  assert.ok(policy, 'the page carries a Content-Security-Policy');
  const directives = policy.split('; ').map((d) => d.split(' '));
  assert.deepEqual(directives.map((d) => d[0]), DIRECTIVES);
  const byName = Object.fromEntries(directives.map(([name, ...sources]) => [name, sources]));
  assert.deepEqual(byName['default-src'], ["'self'"]);
  assert.deepEqual(byName['img-src'], ["'self'", 'data:', 'blob:']);
  assert.deepEqual(byName['style-src'], ["'self'", "'unsafe-inline'"]);
  const [self, ...hashes] = byName['script-src'];
  assert.equal(self, "'self'");
  assert.equal(hashes.length, 3);
  for (const h of hashes) assert.match(h, /^'sha256-[A-Za-z0-9+/]{43}='$/);
  assert.equal(new Set(hashes).size, 3);
  assert.deepEqual(byName['font-src'], ["'self'", 'data:']);
  assert.deepEqual(byName['connect-src'], ['ipc:', origin]);
  assert.deepEqual(byName['worker-src'], ["'self'", 'blob:']);
}

let host;
let base;
let origin;
let prefix;
let indexBody;

before(async () => {
  host = startHost();
  base = await host.base;
  const url = new URL(base);
  origin = url.origin;
  prefix = url.pathname;
  assert.equal(url.hostname, '127.0.0.1');
  assert.match(prefix, /^\/[A-Za-z0-9_-]{8,}$/);
});

after(() => stop(host.child));

test('the root, the index with query and fragment, and unknown paths serve the page with its policy', async () => {
  const pages = [];
  for (const p of ['/', '/index.html?x#y', '/no/such/page']) {
    const res = await fetch(base + p);
    assert.equal(res.status, 200, p);
    assert.match(res.headers.get('content-type'), /^text\/html/, p);
    checkPolicy(res.headers.get('content-security-policy'), origin);
    pages.push(await res.text());
  }
  const raw = await rawGet(origin, `${prefix}/index.html?x#y`);
  assert.equal(raw.status, 200);
  assert.match(raw.headers['content-type'], /^text\/html/);
  checkPolicy(raw.headers['content-security-policy'], origin);
  pages.push(raw.body);

  indexBody = pages[0];
  assert.match(indexBody, /<title>Velmo<\/title>/);
  assert.match(indexBody, /<div id="root"><\/div>/);
  for (const page of pages) assert.equal(page, indexBody);
});

test('assets keep their own types and no policy', async () => {
  if (!indexBody) indexBody = await (await fetch(base + '/')).text();
  const css = indexBody.match(/assets\/index-[A-Za-z0-9_-]+\.css/);
  const js = indexBody.match(/assets\/index-[A-Za-z0-9_-]+\.js/);
  assert.ok(css && js, 'the page names its style sheet and main module');
  const cases = [
    [`/${css[0]}`, /^text\/css/],
    [`/${js[0]}`, /^text\/javascript/],
    ['/favicon.svg', /^image\/svg\+xml/],
    ['/brand/architectural-plan-review.svg', /^image\/svg\+xml/],
  ];
  for (const [p, type] of cases) {
    const res = await fetch(base + p);
    assert.equal(res.status, 200, p);
    assert.match(res.headers.get('content-type'), type, p);
    assert.equal(res.headers.get('content-security-policy'), null, p);
    const body = await res.text();
    assert.ok(body.length > 0, p);
    assert.ok(!body.startsWith('<!doctype html>'), `${p} is not the page`);
  }
});

test('build_info answers its fixed record', async () => {
  const res = await post(`${base}/ipc/build_info`, '{}');
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^application\/json/);
  assert.equal(await res.text(), '{"flavour":"direct","version":"0.2.1","updates":true}');
});

test('names that are not commands get the not-found error', async () => {
  for (const name of ['Build_info', 'abc', 'abcdefghijklmnopqrst', 'build_info ']) {
    const res = await post(`${base}/ipc/${encodeURIComponent(name)}`, '{}');
    assert.ok(res.status >= 400, name);
    assert.equal(JSON.parse(await res.text()), `command ${name} not found`);
  }
});

test('a request without a body or with a body that is not JSON gets one error and the host goes on', async () => {
  for (const body of [undefined, 'not json', '{"label":', '[1,2]']) {
    const res = await post(`${base}/ipc/build_info`, body);
    assert.ok(res.status >= 400, String(body));
    const text = JSON.parse(await res.text());
    assert.equal(typeof text, 'string');
    assert.ok(text.length > 0);
  }
  const again = await post(`${base}/ipc/build_info`, '{}');
  assert.equal(again.status, 200);
  assert.equal(await again.text(), '{"flavour":"direct","version":"0.2.1","updates":true}');
});

test('nothing is served outside the per-run prefix', async () => {
  const wrong = '/' + 'x'.repeat(prefix.length - 1);
  for (const p of ['/', '/index.html', '/favicon.svg', `${wrong}/`, `${prefix}x/`]) {
    const res = await fetch(origin + p);
    assert.equal(res.status, 404, p);
    await res.arrayBuffer();
  }
  const res = await post(`${origin}/ipc/build_info`, '{}');
  assert.equal(res.status, 404);
  await res.arrayBuffer();
});

test('the host listens on its loopback address only', async () => {
  const { port } = new URL(origin);
  await assert.rejects(fetch(`http://127.0.0.2:${port}${prefix}/`));
});

test('perf_report logs its line and, when asked, ends the app', async () => {
  const dir = mkdtempSync(path.join(tmpdir(), 'velmo-perf-'));
  const log = path.join(dir, 'perf.log');
  const run = startHost({ VELMO_PERF_LOG: log, VELMO_PERF_EXIT: '1' });
  try {
    const url = await run.base;
    // The app may end before or after the answer is sent.
    await post(`${url}/ipc/perf_report`, '{"label":"e2e-mark","detail":null}').then(
      (res) => res.text(),
      () => null,
    );
    const { code } = await run.exited;
    assert.equal(code, 0);
    assert.match(readFileSync(log, 'utf8'), /^e2e-mark\t\d+\.\d\t\n$/);
  } finally {
    stop(run.child);
    rmSync(dir, { recursive: true, force: true });
  }
});

// An idle host's memory is mostly the libraries it maps: the host started
// through velmo-test must not carry the window's GTK and WebKit, while the
// same process still answers with the real engine.
test('the host started through velmo-test maps neither GTK nor WebKit and still answers', async () => {
  const maps = readFileSync(`/proc/${host.child.pid}/maps`, 'utf8');
  for (const library of ['libgtk-3', 'libwebkit2gtk', 'libjavascriptcoregtk', 'libflite'])
    assert.ok(!maps.includes(library), `${library} is mapped into the test host`);
  assert.ok(maps.includes('libsoup-3'), 'the host serves through libsoup');
  assert.ok(maps.includes('libpdfium'), 'the engine has loaded PDFium');
  const res = await post(`${base}/ipc/startup_files`, '{}');
  assert.equal(res.status, 200);
  assert.deepEqual(await res.json(), []);
});
