// Usage: node bench/second_launch.mjs [build-dir] [launches]
//
// A second launch handing a PDF to the running window: from starting the
// second process to the running page's "open-files" event, for the PDF
// editor and, as the reference in the same run, the drawing app. The first
// window runs the hand-over probe, which reports each event through the perf
// log; the second process is started with the file and must exit 0.
// Prints the medians, the editor's ratio to the drawing app, and whether the
// editor's median is under 150 ms.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';

const here = import.meta.dirname;
const build = path.resolve(process.argv[2] ?? path.join(here, '..', 'build'));
const launches = Number(process.argv[3] ?? 15);
const probe = path.join(here, '..', 'tests', 'e2e', 'probes', 'second_launch_probe.js');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function linesOf(log, label) {
  if (!existsSync(log)) return 0;
  return readFileSync(log, 'utf8').split('\n').filter((line) => line.startsWith(`${label}\t`)).length;
}

async function waitForLines(log, label, count, limitMs = 30_000) {
  for (const end = performance.now() + limitMs; performance.now() < end; await sleep(1)) {
    if (linesOf(log, label) >= count) return performance.now();
  }
  throw new Error(`no ${label} #${count} in ${log}`);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function measure(app) {
  const program = path.join(build, `${app}-test`); // the test build runs the probe
  if (!existsSync(program)) throw new Error(`no ${program}: build it first (make build)`);
  const dir = mkdtempSync(path.join(tmpdir(), `${app}-second-launch-`));
  const file = path.join(dir, 'plan.pdf');
  writeFileSync(file, '%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n');
  const log = path.join(dir, 'perf.log');
  const env = {
    ...process.env, HOME: dir, XDG_CONFIG_HOME: path.join(dir, 'config'), XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_CACHE_HOME: path.join(dir, 'cache'), [`${app.toUpperCase()}_PERF_LOG`]: log,
  };
  const first = spawn(program, [], { env: { ...env, [`${app.toUpperCase()}_TEST_PROBE`]: probe }, stdio: 'ignore' });
  try {
    await waitForLines(log, 'probe-ready', 1, 60_000);
    const handed = [];
    const exited = [];
    for (let n = 1; n <= launches; n += 1) {
      const start = performance.now();
      const second = spawn(program, [file], { cwd: dir, env, stdio: 'ignore' });
      const exit = new Promise((resolve) => second.on('exit', (code) => resolve([code, performance.now()])));
      handed.push((await waitForLines(log, 'open-files', n)) - start);
      const [code, at] = await exit;
      if (code !== 0) throw new Error(`the second ${app} exited ${code}`);
      exited.push(at - start);
      await sleep(100);
    }
    return { handed: median(handed), exited: median(exited), worst: Math.max(...handed) };
  } finally {
    first.kill('SIGTERM');
    await new Promise((resolve) => first.on('exit', resolve));
    rmSync(dir, { recursive: true, force: true });
  }
}

const editor = await measure('ostrane');
const drawing = await measure('velmo');
const ms = (v) => `${v.toFixed(1)} ms`;
console.log(`ostrane: launch to open-files median ${ms(editor.handed)} (worst ${ms(editor.worst)}), to exit ${ms(editor.exited)}`);
console.log(`velmo:   launch to open-files median ${ms(drawing.handed)} (worst ${ms(drawing.worst)}), to exit ${ms(drawing.exited)}`);
console.log(`ratio ostrane / velmo: ${(editor.handed / drawing.handed).toFixed(2)} x; under 150 ms: ${editor.handed < 150 ? 'yes' : 'NO'}`);
