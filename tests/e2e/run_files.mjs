// Runs the end-to-end test files side by side, a few at a time. Each file runs
// alone in a world of its own: its own virtual X display, its own session bus
// (the real windows hand a second start over to a running one on the bus, so
// two files on one bus would find each other's windows), and its own home,
// runtime and temp folders, removed after it. Prints each file's time as it
// ends, the whole output of a file that failed, and last of all the files
// that failed; the exit status is 1 when any did.
//
//   node run_files.mjs [--jobs N] [--logs DIR] [--times FILE] [FILE...]
//
// --jobs: files at once (E2E_JOBS, else half the processors); --logs: each
// file's TAP output kept there as <file>.log; --times: the files' times from
// the last run, read to start the longest first and written back after.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startXvfb } from './support.mjs';

const here = import.meta.dirname;
// A file still running after this long is ended and counts as failed.
const FILE_LIMIT_MS = 20 * 60_000;

function options() {
  const { values, positionals } = parseArgs({
    allowPositionals: true,
    options: { jobs: { type: 'string' }, logs: { type: 'string' }, times: { type: 'string' } },
  });
  const jobs = Number(values.jobs ?? process.env.E2E_JOBS ?? Math.max(1, Math.floor(availableParallelism() / 2)));
  if (!Number.isInteger(jobs) || jobs < 1) throw new Error(`--jobs wants a whole number from 1, not ${values.jobs ?? process.env.E2E_JOBS}`);
  const files = positionals.length ? positionals.map((f) => path.basename(f)) : readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort();
  return { jobs, files, logs: values.logs && path.resolve(values.logs), times: values.times && path.resolve(values.times) };
}

function readTimes(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    return {};
  }
}

/** The files, longest first: by their last time when known, else by their size (the bigger files hold the longer tests). */
function longestFirst(files, times) {
  const cost = (f) => times[f] ?? statSync(path.join(here, f)).size / 1000;
  return [...files].sort((a, b) => cost(b) - cost(a));
}

/** The environment of one file: this one's, with the display, home and folders of its own. */
function fileEnvironment(root, display) {
  const folder = (name) => {
    const dir = path.join(root, name);
    mkdirSync(dir, { mode: 0o700 });
    return dir;
  };
  // The temp folder is the root itself: paths the tests make stay nearly as short as before.
  const env = { ...process.env, DISPLAY: display, HOME: folder('home'), TMPDIR: root, XDG_RUNTIME_DIR: folder('run') };
  // The user folders follow the new home; the bus and the X authority are the file's own.
  for (const key of ['XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME', 'XAUTHORITY', 'DBUS_SESSION_BUS_ADDRESS'])
    delete env[key];
  return env;
}

/** Kills what is left of a process group; nothing when it is gone. */
function killGroup(pid) {
  try {
    process.kill(-pid, 'SIGKILL');
  } catch {
    // already gone
  }
}

const ended = (child) => new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));

/** What each running file would leave behind, ended and removed on an interrupt. */
const leftovers = new Set();
const roots = new Set();

/** Runs `file` under a session bus of its own on `display`; resolves with its exit and whether it ran out of time. */
async function runUnderBus(file, env, onOutput) {
  const child = spawn('dbus-run-session', ['--', process.execPath, '--test', '--test-concurrency=1', '--test-reporter=tap', file], {
    cwd: here,
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  const group = () => killGroup(child.pid);
  leftovers.add(group);
  child.stdout.on('data', onOutput);
  child.stderr.on('data', onOutput);
  const closed = new Promise((resolve) => child.once('close', resolve));
  let timedOut = false;
  const limit = setTimeout(() => {
    timedOut = true;
    group();
  }, FILE_LIMIT_MS);
  const code = await new Promise((resolve) => child.once('exit', (c, s) => resolve(c ?? s)));
  clearTimeout(limit);
  // Whatever the file left running (a window, a browser) goes with it, and so its hold on the output.
  group();
  leftovers.delete(group);
  await closed;
  return { code, timedOut };
}

/** Runs one file in a world of its own; resolves with its outcome and TAP output. */
async function runFile(file) {
  const started = Date.now();
  const root = mkdtempSync(path.join(tmpdir(), 'e2e-'));
  roots.add(root);
  let output = '';
  const displays = [];
  const stopDisplay = () => displays[0]?.kill('SIGTERM');
  leftovers.add(stopDisplay);
  try {
    const display = await startXvfb(displays);
    const { code, timedOut } = await runUnderBus(file, fileEnvironment(root, display), (d) => (output += d));
    if (timedOut) output += `\n# ended after ${FILE_LIMIT_MS / 60_000} minutes\n`;
    return { file, ok: code === 0 && !timedOut, code, output, seconds: (Date.now() - started) / 1000 };
  } catch (error) {
    return { file, ok: false, code: 'start', output: `${output}\n${error.stack ?? error}\n`, seconds: (Date.now() - started) / 1000 };
  } finally {
    if (displays[0]) {
      stopDisplay();
      await ended(displays[0]);
    }
    leftovers.delete(stopDisplay);
    rmSync(root, { recursive: true, force: true });
    roots.delete(root);
  }
}

/** The counts the TAP reporter prints at its end ("# pass 12"). */
function tapCounts(output) {
  const count = (name) => Number(new RegExp(`^# ${name} (\\d+)$`, 'm').exec(output)?.[1] ?? 0);
  return { tests: count('tests'), failed: count('fail') + count('cancelled'), skipped: count('skipped') };
}

const seconds = (s) => `${s.toFixed(1).padStart(6)} s`;

function reportFile(result, done, total) {
  const { tests, failed, skipped } = tapCounts(result.output);
  const counts = `${tests} tests${failed ? `, ${failed} failed` : ''}${skipped ? `, ${skipped} skipped` : ''}`;
  const mark = result.ok ? 'ok  ' : 'FAIL';
  console.log(`[${String(done).padStart(3)}/${total}] ${mark} ${seconds(result.seconds)}  ${result.file}  (${counts})`);
  if (!result.ok) {
    console.log(`---- ${result.file} (exit ${result.code})`);
    console.log(result.output.trimEnd().replace(/^/gm, '  | '));
    console.log(`---- end of ${result.file}`);
  }
}

async function main() {
  const { jobs, files, logs, times } = options();
  const missing = files.filter((f) => !existsSync(path.join(here, f)));
  if (missing.length) throw new Error(`no such test file: ${missing.join(', ')}`);
  if (logs) mkdirSync(logs, { recursive: true });
  const known = times ? readTimes(times) : {};
  const queue = longestFirst(files, known);
  console.log(`end-to-end: ${files.length} files, ${jobs} at a time`);
  const started = Date.now();
  const results = [];
  const worker = async () => {
    for (let file = queue.shift(); file; file = queue.shift()) {
      const result = await runFile(file);
      results.push(result);
      if (logs) writeFileSync(path.join(logs, `${file}.log`), result.output);
      reportFile(result, results.length, files.length);
    }
  };
  await Promise.all(Array.from({ length: Math.min(jobs, files.length) }, worker));
  const wall = (Date.now() - started) / 1000;

  if (times) writeFileSync(times, `${JSON.stringify({ ...known, ...Object.fromEntries(results.map((r) => [r.file, r.seconds])) }, null, 1)}\n`);
  const sum = results.reduce((a, r) => a + r.seconds, 0);
  const tests = results.reduce((a, r) => a + tapCounts(r.output).tests, 0);
  console.log('\nend-to-end times, longest first:');
  for (const r of [...results].sort((a, b) => b.seconds - a.seconds)) console.log(`  ${seconds(r.seconds)}  ${r.file}${r.ok ? '' : '  FAILED'}`);
  const failed = results.filter((r) => !r.ok).map((r) => r.file).sort();
  console.log(`\nend-to-end: ${files.length} files, ${tests} tests in ${seconds(wall).trim()} (${seconds(sum).trim()} of file time, ${jobs} at a time)`);
  for (const file of failed) console.log(`FAILED: ${file}`);
  if (!failed.length) console.log('every end-to-end file passed');
  return failed.length ? 1 : 0;
}

for (const signal of ['SIGINT', 'SIGTERM'])
  process.once(signal, () => {
    for (const end of leftovers) end();
    for (const root of roots) rmSync(root, { recursive: true, force: true });
    process.exit(130);
  });

main().then(
  (status) => process.exit(status),
  (error) => {
    console.error(error.message);
    process.exit(2);
  },
);
