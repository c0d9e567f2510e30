// Usage: node bench/render_handover.mjs [build-dir] [runs]   — a full page at 150 dpi through the render command.
//
// The 36 × 24 in site plan at 150 dpi is a 5400 × 3600 picture, 78 MB. Times
// the render command from the moment it is sent to the moment the caller
// holds the whole picture: through the test host (node's fetch, as a browser
// page asks it), through the test host from a Chromium page, and in the real
// window (a probe in the page calls the bridge, under a virtual display).
// Against `mutool draw -stm` of the same page at the same resolution in the
// same run (its own page time). Medians of `runs` after one untimed run each.
// Target: ≤ 1.1 × mutool on every path. The host's own share is shown apart:
// the time to the reply's first byte, when the picture is made and its
// sending starts, against the time to its last. So is each reading client's:
// the same client reading a body of the same size from a server that holds it
// ready (bench/ready_body_server.mjs), and curl and node's http module reading
// the host's own reply, so a client's slowness is not counted as the host's.
// The window gets a virtual display of its own; run under dbus-run-session.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  endWindowDisplay,
  firstLine,
  launchChromium,
  probeInFrame,
  startTestHost,
  startWindow,
  startWindowDisplay,
  stopChild,
} from '../tests/e2e/support.mjs';
import { hostCall } from './host_call.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');
const runs = Number(process.argv[3] ?? 5);
const SCALE = 150 / 72;
const work = mkdtempSync(path.join(tmpdir(), 'velmo-render-handover-'));

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));


const wholePage = (page) => ({ scale: SCALE, x: 0, y: 0, w: Math.round(page.w * SCALE), h: Math.round(page.h * SCALE) });

// Runs `once` runs + 1 times and gives the median of all but the first.
async function timed(once) {
  const times = [];
  for (let i = 0; i <= runs; i++) {
    const start = performance.now();
    await once();
    if (i > 0) times.push(performance.now() - start);
  }
  return median(times);
}

async function fetchBody(url, init, bytes) {
  const res = await fetch(url, init);
  if (!res.ok) throw new Error(`${url}: ${await res.text()}`);
  const body = await res.arrayBuffer();
  if (body.byteLength !== bytes) throw new Error(`a body of ${body.byteLength} bytes`);
}

// node's own http module, the chunks joined into one buffer as fetch does.
function httpBody(url, body, bytes) {
  return new Promise((resolve, reject) => {
    const request = http.request(url, { method: 'POST' }, (res) => {
      const chunks = [];
      let size = 0;
      res.on('data', (chunk) => (chunks.push(chunk), (size += chunk.length)));
      res.on('end', () => (Buffer.concat(chunks, size).length === bytes ? resolve() : reject(new Error(`${size} bytes`))));
      res.on('error', reject);
    });
    request.on('error', reject);
    request.end(body);
  });
}

// curl's own time from the request to the last byte, written nowhere.
function curlMs(url, bodyFile, bytes) {
  const times = [];
  for (let i = 0; i <= runs; i++) {
    const done = spawnSync('curl', ['-sS', '-o', '/dev/null', '-w', '%{time_total} %{size_download}', '--data-binary', `@${bodyFile}`, url], {
      encoding: 'utf8',
    });
    if (done.status !== 0) throw new Error(`curl: ${done.stderr}`);
    const [seconds, size] = done.stdout.trim().split(' ').map(Number);
    if (size !== bytes) throw new Error(`curl read ${size} bytes`);
    if (i > 0) times.push(seconds * 1000);
  }
  return median(times);
}

async function startReadyServer(bytes) {
  const server = spawn(process.execPath, [path.join(root, 'bench', 'ready_body_server.mjs'), String(bytes)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  try {
    return { server, url: await firstLine(server, 'the ready-body server') };
  } catch (e) {
    await stopChild(server);
    throw e;
  }
}

async function throughHost(file) {
  const { host, base } = await startTestHost({ dir: mkdtempSync(path.join(work, 'host-')), buildDir: build });
  try {
    const opened = await hostCall(base, 'open_pdf', { path: file, password: null, markups: false });
    const region = wholePage(opened.pages[0]);
    const bytes = 8 + region.w * region.h * 4;
    const args = { doc: opened.id, page: 0, region, kind: 'main' };
    const body = JSON.stringify(args);
    const url = `${base}/ipc/render`;
    const bodyFile = path.join(work, 'render-args.json');
    writeFileSync(bodyFile, body);
    const ms = await timed(() => fetchBody(url, { method: 'POST', body }, bytes));
    const firstByteMs = await timed(async () => {
      const res = await fetch(url, { method: 'POST', body });
      if (!res.ok) throw new Error(`render: ${await res.text()}`);
      await res.body.cancel();
    });
    const httpMs = await timed(() => httpBody(url, body, bytes));
    const curl = curlMs(url, bodyFile, bytes);
    const { server, url: readyUrl } = await startReadyServer(bytes);
    try {
      const fetchReadyMs = await timed(() => fetchBody(readyUrl, { method: 'POST', body }, bytes));
      const chromium = await fromChromiumPage(base, args, bytes, readyUrl);
      return { ms, firstByteMs, httpMs, curl, fetchReadyMs, chromium, region };
    } finally {
      await stopChild(server);
    }
  } finally {
    await stopChild(host);
  }
}

// A browser page of the host's own origin asks as the app's page would. The
// page is the host's icon, not the app, so no start-up commands run beside.
// The same page then reads a body of the same size from the ready server.
async function fromChromiumPage(base, args, bytes, readyUrl) {
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.goto(`${base}/favicon.svg`);
    const read = (url, init) =>
      page.evaluate(
        async ({ url, init, runs, bytes }) => {
          const out = [];
          for (let i = 0; i <= runs; i++) {
            const start = performance.now();
            const res = await fetch(url, init);
            if (!res.ok) throw new Error(`${url}: ${await res.text()}`);
            const picture = await res.arrayBuffer();
            const ms = performance.now() - start;
            if (picture.byteLength !== bytes) throw new Error(`a body of ${picture.byteLength} bytes`);
            if (i > 0) out.push(ms);
          }
          return out;
        },
        { url, init, runs, bytes },
      );
    const host = await read(`${base}/ipc/render`, { method: 'POST', body: JSON.stringify(args) });
    const ready = await read(readyUrl, { method: 'GET' });
    return { ms: median(host), readyMs: median(ready) };
  } finally {
    await browser.close();
  }
}

// The probe opens the file itself and reports each render's time from the
// call to the picture in hand.
async function throughWindow(file) {
  const children = [];
  const { dir, display } = await startWindowDisplay('velmo-handover-', children);
  try {
    const probe = probeInFrame(`
      async function run() {
        await poll(() => window.__velmo && window.__velmo.getState().ready);
        const opened = await shell.invoke('open_pdf', { path: ${JSON.stringify(file)}, password: null, markups: false });
        const p = opened.pages[0];
        const region = { scale: ${SCALE}, x: 0, y: 0, w: Math.round(p.w * ${SCALE}), h: Math.round(p.h * ${SCALE}) };
        const times = [];
        for (let i = 0; i <= ${runs}; i++) {
          const start = performance.now();
          const picture = await shell.invoke('render', { doc: opened.id, page: 0, region, kind: 'main' });
          const ms = performance.now() - start;
          if (picture.byteLength !== 8 + region.w * region.h * 4) throw new Error('a picture of ' + picture.byteLength + ' bytes');
          if (i > 0) times.push(ms);
        }
        await report('handover', times);
      }`);
    const { log } = await start(dir, display, children, probe);
    for (let i = 0; i < 1200; i++) {
      const text = existsSync(log) ? readFileSync(log, 'utf8') : '';
      const failed = text.match(/^probe-failed\t[^\t]*\t(.*)$/m);
      if (failed) throw new Error(`the window's probe failed: ${failed[1]}`);
      const line = text.match(/^handover\t[^\t]*\t(.*)$/m);
      if (line) return { ms: median(JSON.parse(line[1])) };
      await delay(100);
    }
    throw new Error('the window never reported its renders');
  } finally {
    await endWindowDisplay(children, dir);
  }
}

function start(dir, display, children, probe) {
  return startWindow({ display, dir, children, probe, buildDir: build, waitForWindow: false });
}

function mutoolMs(file) {
  const times = [];
  for (let i = 0; i <= runs; i++) {
    const done = spawnSync('mutool', ['draw', '-stm', '-r', '150', '-F', 'pam', '-o', '/dev/null', file, '1'], { encoding: 'utf8' });
    if (done.status !== 0) throw new Error(`mutool draw: ${done.stderr}`);
    const page = (done.stdout + done.stderr).match(/^page .* 1 (\d+)ms/m);
    if (!page) throw new Error(`no page time from mutool: ${done.stdout}${done.stderr}`);
    if (i > 0) times.push(Number(page[1]));
  }
  return median(times);
}

try {
  const plan = path.join(work, 'site-plan.pdf');
  execFileSync(path.join(build, 'make_fixture'), ['site-plan', plan]);
  const mutool = mutoolMs(plan);
  const host = await throughHost(plan);
  const mutoolAgain = mutoolMs(plan);
  const window = process.env.RENDER_HANDOVER_NO_WINDOW ? null : await throughWindow(plan);
  const floor = (mutool + mutoolAgain) / 2;
  const megabytes = ((host.region.w * host.region.h * 4) / 1e6).toFixed(1);
  console.log(`site plan, page 1 at 150 dpi: ${host.region.w} × ${host.region.h} px, ${megabytes} MB (medians of ${runs})`);
  console.log(`  mutool draw -stm page time      ${floor.toFixed(0)} ms`);
  const line = (name, ms) =>
    console.log(`  ${name.padEnd(31)} ${ms.toFixed(0)} ms   ratio ${(ms / floor).toFixed(2)} (target ≤ 1.10: ${ms / floor <= 1.1 ? 'yes' : 'NO'})`);
  line('render through the test host', host.ms);
  console.log(`    of which to the first byte     ${host.firstByteMs.toFixed(0)} ms   ratio ${(host.firstByteMs / floor).toFixed(2)}`);
  const client = (name, ms) => console.log(`    ${name.padEnd(29)} ${ms.toFixed(0)} ms`);
  client('fetch reading a ready body', host.fetchReadyMs);
  line("  less fetch's own reading", host.ms - host.fetchReadyMs);
  client('node http reading the reply', host.httpMs);
  client('curl reading the reply', host.curl);
  line('  the same from a Chromium page', host.chromium.ms);
  client('Chromium reading a ready body', host.chromium.readyMs);
  line("  less Chromium's own reading", host.chromium.ms - host.chromium.readyMs);
  if (window) line('render in the real window', window.ms);
} finally {
  rmSync(work, { recursive: true, force: true });
}
