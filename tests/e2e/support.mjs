// What the end-to-end tests (and the page benchmarks under bench/) share:
// Debian's Chromium started the same way everywhere, and the first line a
// child program prints (the test host prints its address there); the test
// host started on settings of its own, and a document opened through it with
// its markups read; a virtual X display of their own for the real-window
// tests, the window started there with its probe, its screenshot, and the
// lines the probes report; and the page session most page tests run in:
// `velmo-test` serving the page to Chromium from a folder of its own.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { promisify } from 'node:util';
import { crc32, deflateSync } from 'node:zlib';
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';

/** The objects (texts, numbered from 1 in order; object 1 is the catalog) as a PDF with a cross-reference table. */
export function pdfBytes(objects, version = '1.7') {
  let out = `%PDF-${version}\n`;
  const offsets = objects.map((body, i) => {
    const at = out.length;
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) out += `${String(at).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

/** Writes `pdfBytes(objects, version)` to `file`. */
export function writePdf(file, objects, version = '1.7') {
  writeFileSync(file, pdfBytes(objects, version));
}


/** Headless Chromium with nothing of its own reaching out to the network. */
export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/**
 * Scratch space for a test file: `tempDir()` makes a fresh folder (named from
 * `prefix`) and `freshUser(app, extra)` a user with a home and config folder of
 * their own and only PATH set besides `extra` (a variable given as undefined is
 * left out); `children` collects child processes. After the file's tests the
 * children still running are killed and the folders removed.
 */
export function scratchSpace(prefix) {
  const folders = [];
  const children = [];
  after(() => {
    for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    for (const dir of folders) rmSync(dir, { recursive: true, force: true });
  });
  const tempDir = () => {
    const dir = mkdtempSync(path.join(tmpdir(), prefix));
    folders.push(dir);
    return dir;
  };
  const freshUser = (app, extra = {}) => {
    const home = tempDir();
    const config = path.join(home, 'config');
    mkdirSync(config);
    const env = { PATH: process.env.PATH, HOME: home, XDG_CONFIG_HOME: config, ...extra };
    for (const [k, v] of Object.entries(env)) if (v === undefined) delete env[k];
    return { home, env, appDir: path.join(config, testApp(app).identifier) };
  };
  return { tempDir, freshUser, children };
}

/** Resolves with the child's first line of standard output. */
export function firstLine(child, what = 'velmo-test', limitMs = 60_000) {
  return new Promise((resolve, reject) => {
    let stderr = '';
    child.stderr?.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => reject(new Error(`${what} printed no line in ${limitMs} ms\n${stderr}`)), limitMs);
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`${what} ended (${code ?? signal}) before printing a line\n${stderr}`));
    });
  });
}

/** One command through the test host at `base`: resolves with the parsed JSON answer, rejects with the error text. */
export async function hostCommand(base, cmd, args = {}) {
  const res = await fetch(`${base}/ipc/${encodeURIComponent(cmd)}`, {
    method: 'POST',
    body: JSON.stringify(args),
    headers: { 'Content-Type': 'application/json' },
  });
  const body = JSON.parse(await res.text());
  if (!res.ok) throw body;
  return body;
}

/** The error text of a host command that must be refused; the test fails when it is not. */
export async function hostRefusal(base, cmd, args) {
  try {
    await hostCommand(base, cmd, args);
  } catch (error) {
    return error;
  }
  assert.fail(`${cmd} ${JSON.stringify(args)} was not refused`);
}

/** Each page's annotations with their /Rect, /NM and /Subtype, as qpdf reads the file. */
export function annotsByPage(file) {
  const json = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=pages', '--json-key=objects', file]));
  const resolve = (value) => (typeof value === 'string' && / R$/.test(value) ? json.objects[value] : value);
  return json.pages.map((page) =>
    (resolve(resolve(json.objects[page.object])['/Annots']) ?? []).map((ref) => {
      const dict = resolve(ref);
      return { rect: dict['/Rect'], nm: dict['/NM'], subtype: dict['/Subtype'] };
    }));
}

export const near = (a, b, tolerance, what) =>
  assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a} is not within ${tolerance} of ${b}`);

/**
 * Starts Xvfb (no window manager) with `screens` screens of 1920×1080 and adds
 * it to `children`; resolves with the display name (":N"). The server does not
 * reset when its last client leaves: a window started just then would find no
 * display.
 */
export function startXvfb(children, screens = 1) {
  const screenArgs = Array.from({ length: screens }, (_, n) => ['-screen', String(n), '1920x1080x24']).flat();
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-noreset', ...screenArgs], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  children.push(xvfb);
  return new Promise((resolve, reject) => {
    let stderr = '';
    xvfb.stderr.on('data', (d) => (stderr += d));
    xvfb.stdio[3].on('data', (d) => resolve(`:${String(d).trim()}`));
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code})\n${stderr}`)));
  });
}

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The perf log's detail for `label` (parsed), and every label in the log so far; waits until the line is there. */
export async function reportedWithLabels(log, label, limitMs = 60_000) {
  for (const start = Date.now(); ; await delay(100)) {
    let text = '';
    try {
      text = readFileSync(log, 'utf8');
    } catch {
      // not written yet
    }
    const lines = text.split('\n').filter(Boolean).map((line) => line.split('\t'));
    const failed = lines.find(([l]) => l === 'probe-failed');
    if (failed) throw new Error(`the probe failed: ${failed[2]}`);
    const line = lines.find(([l]) => l === label);
    if (line) return { detail: JSON.parse(line[2]), labels: lines.map(([l]) => l) };
    if (Date.now() - start > limitMs) throw new Error(`no "${label}" line in ${log} after ${limitMs} ms:\n${text}`);
  }
}

/** The perf log's detail for `label`; waits until the line is there. */
export async function reported(log, label, limitMs = 60_000) {
  return (await reportedWithLabels(log, label, limitMs)).detail;
}

/**
 * The first detail (parsed) the perf log gives for `label` that passes
 * `check`; waits until there is one. A probe's failure is thrown at once.
 */
export async function reportedWhere(log, label, check, limitMs = 60_000) {
  for (const start = Date.now(); ; await delay(50)) {
    const lines = existsSync(log) ? readFileSync(log, 'utf8').split('\n') : [];
    const failed = lines.find((l) => l.startsWith('probe-failed\t'));
    if (failed) throw new Error(`the probe failed: ${failed}`);
    const found = lines.filter((l) => l.startsWith(`${label}\t`)).map((l) => JSON.parse(l.split('\t')[2])).find(check);
    if (found !== undefined) return found;
    if (Date.now() - start > limitMs) throw new Error(`no "${label}" line that passes in ${log} after ${limitMs} ms:\n${lines.join('\n')}`);
  }
}

/**
 * Ends `child` (SIGTERM) and waits until it is gone; nothing if it has already
 * ended. With `killAfterMs`, a child still there by then gets SIGKILL.
 */
export async function stopChild(child, { killAfterMs } = {}) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  const timer = killAfterMs === undefined ? null : setTimeout(() => child.kill('SIGKILL'), killAfterMs);
  await gone;
  clearTimeout(timer);
}

const defaultBuildDir = () => path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');

/** The test build of an app of the suite: its program, test-host variable and app folder name. */
export function testApp(app = 'velmo') {
  return {
    program: `${app}-test`,
    hostVariable: `${app.toUpperCase()}_TEST_HOST`,
    identifier: `com.quennid.${app}.test`,
  };
}

/** Writes `settings` as the settings.json that `app`'s test build reads under the config folder `config`. */
export function writeAppSettings(config, settings, app = 'velmo') {
  const folder = path.join(config, testApp(app).identifier);
  mkdirSync(folder, { recursive: true });
  writeFileSync(path.join(folder, 'settings.json'), JSON.stringify(settings));
}

/**
 * The test build of `app` ('velmo' unless given: `velmo-test`, or
 * `ostrane-test`) serving on a free port with its settings under `config`
 * (`dir`/config unless given), where `settings` is written as settings.json
 * first (unless it is null: a later host keeps what is there). `env` adds to
 * the host's environment (a variable given as undefined is left out); `args`
 * are its command line; `stderr` is 'pipe' (shown if the host fails to start)
 * or 'inherit'. Resolves with the child (`host`), its address (`base`) and
 * `config`.
 */
export async function startTestHost({
  dir,
  app = 'velmo',
  config = path.join(dir, 'config'),
  settings = { checkUpdates: false },
  env = {},
  args = [],
  stderr = 'pipe',
  buildDir = defaultBuildDir(),
} = {}) {
  const { program, hostVariable } = testApp(app);
  if (settings) writeAppSettings(config, settings, app);
  const merged = { ...process.env, [hostVariable]: '127.0.0.1:0', XDG_CONFIG_HOME: config, ...env };
  for (const key of Object.keys(merged)) if (merged[key] === undefined) delete merged[key];
  const host = spawn(path.join(buildDir, program), args, { env: merged, stdio: ['ignore', 'pipe', stderr] });
  try {
    return { host, base: await firstLine(host, program), config };
  } catch (e) {
    await stopChild(host);
    throw e;
  }
}

/**
 * The test host a whole test file runs against, on a folder of its own (`prefix`
 * and a random tail) with `options` for startTestHost: started before the
 * file's tests, stopped and its folder removed after them. `dir` and `base`
 * are set once it runs; `call` and `refusal` send it commands.
 */
export function testHostForFile(prefix, options = {}) {
  const session = {
    dir: null,
    host: null,
    base: null,
    call: (cmd, args = {}) => hostCommand(session.base, cmd, args),
    refusal: (cmd, args) => hostRefusal(session.base, cmd, args),
  };
  before(async () => {
    session.dir = mkdtempSync(path.join(tmpdir(), prefix));
    ({ host: session.host, base: session.base } = await startTestHost({ dir: session.dir, ...options }));
  });
  after(async () => {
    if (session.host) await stopChild(session.host);
    if (session.dir) rmSync(session.dir, { recursive: true, force: true });
  });
  return session;
}

/**
 * Opens `file` through the test host at `base` (`args` add to open_pdf's) and
 * waits until its markups are read; resolves with open_pdf's answer.
 */
export async function openLoaded(base, file, args = {}) {
  const opened = await hostCommand(base, 'open_pdf', { path: file, ...args });
  for (let i = 0; i < 500; i++) {
    const state = await hostCommand(base, 'markups_state', { doc: opened.id });
    if (state.meta.load.state !== 'loading') return opened;
    await delay(10);
  }
  throw new Error('markups never loaded');
}

/**
 * A fresh folder (`dir`, its settings under `config`), `velmo-test` (or the
 * test build of `app`) serving the page from it on a free port (`base`),
 * and a Chromium page on that host that is ready; `args` (or `args(dir)`)
 * is the host's command line. `prepare(dir)` writes the fixtures before the host starts; `env` (or
 * `env(dir)`) adds to the host's environment. `act` runs a function in the
 * page; `close()` ends it all and removes the folder.
 */
export async function startPageSession({
  prefix = 'velmo-page-',
  settings = { checkUpdates: false },
  env = {},
  viewport = { width: 1400, height: 900 },
  prepare = () => {},
  buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build'),
  app = 'velmo',
  args = [],
} = {}) {
  const { program, hostVariable, identifier } = testApp(app);
  const appGlobal = `__${app}`;
  const session = { dir: mkdtempSync(path.join(tmpdir(), prefix)) };
  session.close = async () => {
    await session.browser?.close();
    await stopChild(session.host);
    rmSync(session.dir, { recursive: true, force: true });
  };
  try {
    session.config = path.join(session.dir, 'config');
    mkdirSync(path.join(session.config, identifier), { recursive: true });
    // The first-start guide has been seen, unless the test says otherwise.
    writeFileSync(path.join(session.config, identifier, 'settings.json'), JSON.stringify({ onboarded: 1, ...settings }));
    await prepare(session.dir);
    const extra = typeof env === 'function' ? env(session.dir) : env;
    const hostEnv = {
      ...process.env,
      [hostVariable]: '127.0.0.1:0',
      XDG_CONFIG_HOME: session.config,
      ...(app === 'velmo' && { VELMO_TEST_VIEW: 'sheet' }),
      ...extra,
    };
    session.host = spawn(path.join(buildDir, program), typeof args === 'function' ? args(session.dir) : args, {
      env: hostEnv,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    session.base = await firstLine(session.host, program);
    session.browser = await launchChromium();
    session.page = await session.browser.newPage({ viewport });
    session.act = (fn, ...args) => session.page.evaluate(fn, ...args);
    session.toastTitles = () => session.act((g) => window[g].getState().toasts.map((t) => t.title), appGlobal);
    session.clearToasts = () => session.act((g) => window[g].setState({ toasts: [] }), appGlobal);
    await session.page.goto(`${session.base}/`);
    await session.page.waitForFunction((g) => window[g]?.getState().ready, appGlobal);
    return session;
  } catch (e) {
    await session.close();
    throw e;
  }
}

/**
 * The page benchmarks' start: a page session on the test host of `buildDir`
 * with the generated A1 drawing (`sheet`) open and its markups read. `view`
 * 'sheet' shows it as a sheet, fitted, before this resolves; null leaves the
 * page's own choice. Page errors are printed; `close()` ends it all.
 */
export async function startSheetBench({ buildDir, prefix = 'velmo-bench-', view = 'sheet', viewport = { width: 1600, height: 1000 } }) {
  const session = await startPageSession({
    prefix,
    buildDir,
    viewport,
    env: { VELMO_TEST_VIEW: view ?? undefined },
    prepare: (dir) => execFileSync(path.join(buildDir, 'make_fixture'), ['drawing', path.join(dir, 'A1.pdf')]),
  });
  try {
    session.sheet = path.join(session.dir, 'A1.pdf');
    session.page.on('crash', () => console.log('page crashed'));
    session.page.on('pageerror', (e) => console.log('page error', e.message));
    await session.act((p) => window.__velmo.actions.openPath(p), session.sheet);
    await session.page.waitForFunction((sheet) => {
      const d = window.__velmo.getState().docs[0];
      return d?.meta.load.state === 'ready' && (!sheet || d.view);
    }, view === 'sheet');
    return session;
  } catch (e) {
    await session.close();
    throw e;
  }
}

/** Opens `file` in the page and waits until its sheet is fitted and its markups are read; the select tool is on. */
/**
 * A page session (options as for `startPageSession`) with a generated set of
 * `sheets` drawing sheets, `session.drawing`, open and its markups read.
 */
export async function startDrawingSetSession({ sheets = 3, ...options } = {}) {
  const buildDir = options.buildDir ?? defaultBuildDir();
  let drawing;
  const session = await startPageSession({
    ...options,
    buildDir,
    prepare: (dir) => {
      drawing = path.join(dir, 'Set.pdf');
      execFileSync(path.join(buildDir, 'make_fixture'), ['drawing-set', drawing, String(sheets)]);
    },
  });
  session.drawing = drawing;
  try {
    await openDrawingInPage(session.page, drawing);
  } catch (e) {
    await session.close();
    throw e;
  }
  return session;
}

export async function openDrawingInPage(page, file) {
  await page.evaluate((p) => window.__velmo.actions.openPath(p), file);
  await page.waitForFunction(() => {
    const s = window.__velmo.getState();
    const d = s.docs.find((x) => x.id === s.active);
    return d?.view && d.meta.load.state === 'ready';
  });
  await page.evaluate(() => window.__velmo.markup.setTool('select'));
}

/**
 * Adds `drafts` to the first open document in one command, merges the reply,
 * waits until the sheet's markup canvas has painted them all, and answers
 * their ids.
 */
export async function addPaintedMarkups(page, drafts) {
  const ids = await page.evaluate(async (list) => {
    const { getState, engine, actions } = window.__velmo;
    const d = getState().docs[0];
    const change = await engine.markupCmd(d.id, { kind: 'add', drafts: list });
    actions.applyDelta(d.id, change);
    return change.created;
  }, drafts);
  await page.waitForFunction((n) => document.querySelector('[data-testid="markup-canvas"]')?.dataset.painted === String(n), drafts.length);
  return ids;
}

/** The answer of `check` once it stops throwing, tried every 50 ms for up to `limitMs`. */
export async function eventually(check, limitMs = 10_000) {
  for (const start = Date.now(); ; await new Promise((r) => setTimeout(r, 50))) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() - start > limitMs) throw e;
    }
  }
}

/** Screen positions of page points on the active sheet, and clicks there; `pageOf` gives the page, which a suite may make later. */
export function sheetPointer(pageOf) {
  async function screen([px, py]) {
    const page = pageOf();
    const box = await page.getByTestId('sheet-view').boundingBox();
    const view = await page.evaluate(() => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).view;
    });
    return [box.x + view.x + px * view.zoom, box.y + view.y + py * view.zoom];
  }
  async function clickAt(p) {
    const [x, y] = await screen(p);
    await pageOf().mouse.click(x, y);
  }
  return { screen, clickAt };
}

/** Writes a PDF of `pages` A4 pages, page n (from 1) with the line `line(n)` in 24 pt Helvetica at height `y`. */
export function writeA4Lines(file, pages, line = (n) => `Page ${n} of the plan`, y = 760) {
  const kids = Array.from({ length: pages }, (_, i) => `${3 + i * 2} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`];
  for (let i = 0; i < pages; i++) {
    const text = `BT /F1 24 Tf 72 ${y} Td (${line(i + 1)}) Tj ET`;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 ${3 + pages * 2} 0 R >> >> >>`,
      `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    );
  }
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  writePdf(file, objects);
}

/** A one-page PDF with the given media box, content stream, turn and crop box, written out by hand. */
export function writeOnePagePdf(file, mediaBox, content, rotate = 0, cropBox = null) {
  const turn = (cropBox ? ` /CropBox [${cropBox.join(' ')}]` : '') + (rotate ? ` /Rotate ${rotate}` : '');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [${mediaBox.join(' ')}]${turn} /Contents 4 0 R >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ];
  writePdf(file, objects, '1.4');
}

/**
 * Null when the program at `build` answers the command `cmd`, else why a test
 * that needs it is skipped: a build without that command says so, and the
 * test runs as soon as the command is there.
 */
export async function commandMissing(build, cmd) {
  const config = mkdtempSync(path.join(tmpdir(), 'velmo-probe-'));
  const host = spawn(path.join(build, 'velmo-test'), [], {
    env: { ...process.env, VELMO_TEST_HOST: '127.0.0.1:0', XDG_CONFIG_HOME: config },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  try {
    const base = await firstLine(host);
    await hostCommand(base, cmd, {});
    return null;
  } catch (e) {
    return String(e) === `command ${cmd} not found` ? `this build has no ${cmd} command` : null;
  } finally {
    await stopChild(host);
    rmSync(config, { recursive: true, force: true });
  }
}

/** A binary PPM screenshot (as ImageMagick's `import ppm:-` writes it): size and pixels. */
export function parsePpm(bytes) {
  const header = bytes.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error('not a binary PPM');
  const [head, w, h] = header;
  const width = Number(w);
  const data = bytes.subarray(head.length);
  const rgb = (x, y) => {
    const at = (y * width + x) * 3;
    return [data[at], data[at + 1], data[at + 2]];
  };
  const gray = (x, y) => rgb(x, y).reduce((a, b) => a + b) / 3;
  return { width, height: Number(h), rgb, gray };
}

/**
 * What a real-window test runs in: a fresh folder (`dir`) and a virtual X
 * display of its own (`display`); the display is added to `children`.
 */
export async function startWindowDisplay(prefix, children) {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  const display = await startXvfb(children);
  return { dir, display };
}

/**
 * Ends every child of a real-window test, the last started first, and removes
 * its folder; `stopping` is handed to `stopChild`.
 */
export async function endWindowDisplay(children, dir, stopping = {}) {
  for (const child of children.reverse()) await stopChild(child, stopping);
  if (dir) rmSync(dir, { recursive: true, force: true });
}

/**
 * The window probe probes/<name>_probe.js inside the frame every probe runs
 * in (probes/probe_frame.js), each key of `fill` in the probe's text replaced
 * by its value; the frame runs in `app`'s window (velmo or ostrane).
 */
export function probeSource(name, fill = {}, app = 'velmo') {
  const probes = path.join(import.meta.dirname, 'probes');
  let body = readFileSync(path.join(probes, `${name}_probe.js`), 'utf8');
  for (const [key, value] of Object.entries(fill)) body = body.replaceAll(key, value);
  return probeInFrame(body, app);
}

const run = promisify(execFile);

/**
 * `velmo-test` (or the test build of `app`) with `args` in a real window on `display`, `probe` (a script's
 * text) running in its page and reporting to its perf log; the files go in
 * `dir` under the names given, and the child is added to `children`.
 * Resolves once the window is visible (at once, without its `id`, when
 * `waitForWindow` is false) with: `child`, `log`, the window's `id`,
 * `x(cmd, args, options)` running an X tool on the display, and
 * `screenshot(file)`, the window's pixels read with `parsePpm` (also written
 * to `file` as a picture when given).
 */
export async function startWindow({
  display,
  dir,
  children,
  args = [],
  probe,
  probeFile = 'probe.js',
  log = 'perf.log',
  config = 'config',
  env = {},
  waitForWindow = true,
  buildDir = defaultBuildDir(),
  app = 'velmo',
}) {
  const probePath = path.join(dir, probeFile);
  writeFileSync(probePath, probe);
  const logPath = path.join(dir, log);
  const APP = app.toUpperCase();
  const child = spawn(path.join(buildDir, testApp(app).program), args, {
    env: {
      ...process.env, DISPLAY: display, GDK_SCALE: '1', XDG_CONFIG_HOME: path.join(dir, config),
      [`${APP}_TEST_PROBE`]: probePath, [`${APP}_PERF_LOG`]: logPath, ...env,
    },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  children.push(child);
  const x = (cmd, cmdArgs, options = {}) =>
    run(cmd, cmdArgs, { env: { ...process.env, DISPLAY: display }, timeout: 30_000, maxBuffer: 64 << 20, ...options });
  let id = null;
  if (waitForWindow) {
    const { stdout } = await x('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(child.pid)]);
    id = stdout.trim().split('\n')[0];
  }
  const screenshot = async (file) => {
    if (file) await x('import', ['-window', id, file]);
    return parsePpm((await x('import', ['-window', id, '-depth', '8', 'ppm:-'], { encoding: 'buffer' })).stdout);
  };
  return { child, log: logPath, id, x, screenshot };
}

/**
 * The start every real-window test file shares: `skip` (null when velmo-test
 * is built, else why the file's tests are skipped), and hooks that give the
 * file a virtual display and a folder of its own (`display` and `dir`, set
 * once the file's `before` has run) and end its children and remove the
 * folder after it. `start(options)` starts the window there as `startWindow`
 * does.
 */
export function realWindowFile(prefix, buildDir = defaultBuildDir(), app = 'velmo') {
  const program = path.join(buildDir, testApp(app).program);
  const file = { skip: existsSync(program) ? null : `no ${program}`, buildDir, children: [], dir: null, display: null };
  before(async () => {
    if (file.skip) return;
    ({ dir: file.dir, display: file.display } = await startWindowDisplay(prefix, file.children));
  });
  after(() => endWindowDisplay(file.children, file.dir));
  file.start = (options) => startWindow({ display: file.display, dir: file.dir, children: file.children, buildDir, app, ...options });
  return file;
}

/**
 * Where the page of window `id` sits on the screen, found with a probe that
 * reports "probe-armed", takes the first pointer move, then reports
 * "probe-ready" with that move's `client` point: the pointer goes to the
 * window's middle. Answers `at` (a value of the window's geometry), the
 * probe's `ready` report and `offset`, the screen point of the page's origin.
 */
export async function probedPageOffset({ x, id, log }) {
  const geometry = (await x('xdotool', ['getwindowgeometry', '--shell', id])).stdout;
  const at = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(geometry)[1]);
  const probeAt = [at('X') + Math.round(at('WIDTH') / 2), at('Y') + Math.round(at('HEIGHT') / 2)];
  await x('xdotool', ['mousemove', '--sync', String(probeAt[0] - 5), String(probeAt[1] - 3)]);
  await reported(log, 'probe-armed');
  await x('xdotool', ['mousemove', '--sync', String(probeAt[0]), String(probeAt[1])]);
  const ready = await reported(log, 'probe-ready');
  return { at, ready, offset: [probeAt[0] - ready.client[0], probeAt[1] - ready.client[1]] };
}

/** A probe's own lines, given as text (they define `run`), in the frame every window probe runs in, in `app`'s window. */
export function probeInFrame(body, app = 'velmo') {
  const frame = readFileSync(path.join(import.meta.dirname, 'probes', 'probe_frame.js'), 'utf8');
  return frame.replace('"@APP@"', () => JSON.stringify(app)).replace('/* @PROBE@ */', () => body);
}

/**
 * In the page: the box [x0, y0, x1, y1] in screen pixels of what the canvases
 * matching `selector` paint inside a screen region; hidden canvases are
 * skipped and a slid canvas counts where it was slid to. With `orange` only
 * the selection outline's #F06424, at least half covered, counts; otherwise
 * any pixel at least faintly painted.
 */
export function paintedBoxIn([region, selector, orange = false]) {
  let box = null;
  for (const canvas of document.querySelectorAll(selector)) {
    if (canvas.hidden) continue;
    const r = canvas.getBoundingClientRect();
    const k = canvas.width / r.width;
    const [x0, y0] = [Math.max(0, Math.floor((region[0] - r.left) * k)), Math.max(0, Math.floor((region[1] - r.top) * k))];
    const [x1, y1] = [Math.min(canvas.width, Math.ceil((region[2] - r.left) * k)), Math.min(canvas.height, Math.ceil((region[3] - r.top) * k))];
    if (x1 <= x0 || y1 <= y0) continue;
    const { data } = canvas.getContext('2d').getImageData(x0, y0, x1 - x0, y1 - y0);
    for (let y = 0; y < y1 - y0; y++)
      for (let x = 0; x < x1 - x0; x++) {
        const i = (y * (x1 - x0) + x) * 4;
        if (orange ? data[i + 3] < 128 || data[i] < 200 || data[i + 2] > 90 : data[i + 3] < 40) continue;
        const p = [r.left + (x0 + x) / k, r.top + (y0 + y) / k, r.left + (x0 + x + 1) / k, r.top + (y0 + y + 1) / k];
        box = box ? [Math.min(box[0], p[0]), Math.min(box[1], p[1]), Math.max(box[2], p[2]), Math.max(box[3], p[3])] : p;
      }
  }
  return box;
}

/**
 * A front end's built page (`dist`) served from a plain loopback server, with
 * no desktop shell: the page answers from its own browser stand-in. For what
 * the back end cannot do yet. `settings` go to the stand-in's local storage.
 */
export async function startBuiltPage({ dist, viewport = { width: 1400, height: 900 }, settings = {}, storageKey, appGlobal }) {
  const { createServer } = await import('node:http');
  const types = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html', '.svg': 'image/svg+xml', '.woff2': 'font/woff2' };
  const server = createServer((req, res) => {
    let file = path.join(dist, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (file.endsWith('/')) file += 'index.html';
    if (!file.startsWith(dist) || !existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const session = { errors: [] };
  session.browser = await launchChromium();
  session.page = await session.browser.newPage({ viewport });
  session.page.on('pageerror', (e) => session.errors.push(e.message));
  session.act = (fn, ...args) => session.page.evaluate(fn, ...args);
  session.close = async () => {
    await session.browser.close();
    server.close();
  };
  const base = `http://127.0.0.1:${server.address().port}/`;
  await session.page.addInitScript(([key, value]) => localStorage.setItem(key, value), [storageKey, JSON.stringify(settings)]);
  await session.page.goto(base);
  await session.page.waitForFunction((g) => window[g]?.getState().ready, appGlobal);
  return session;
}

/** A PNG of one colour `rgb`, `w` × `h` pixels, made here. */
export function solidPng(w, h, rgb) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(w * 3, Buffer.from(rgb))]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: h }, () => row)));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]);
}
