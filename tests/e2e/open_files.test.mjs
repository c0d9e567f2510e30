// Opening what is not an ordinary drawing file, through the test host and the
// real engine: named pipes and devices are refused without being read, a file
// larger than the memory the process may use is refused with its size, and
// in every case the engine goes on serving the drawings already open.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, ftruncateSync, constants } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { firstLine } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const program = path.join(buildDir, 'velmo-test');
const GiB = 1024 ** 3;

const dir = mkdtempSync(path.join(tmpdir(), 'velmo-open-files-'));
const hosts = [];
after(() => {
  for (const host of hosts) if (host.exitCode === null && host.signalCode === null) host.kill('SIGKILL');
  // A pipe nobody opened is let go by opening its reading end once.
  try {
    closeSync(openSync(path.join(dir, 'pipe.pdf'), constants.O_RDONLY | constants.O_NONBLOCK));
  } catch {}
  rmSync(dir, { recursive: true, force: true });
});

/** velmo-test as a test host, started through `prefix` (e.g. prlimit) when given. */
async function startHost(prefix = []) {
  const config = mkdtempSync(path.join(dir, 'config-'));
  // No update check reaches out from a test.
  mkdirSync(path.join(config, 'com.quennid.velmo.test'));
  const [exe, ...args] = [...prefix, program];
  const child = spawn(exe, args, {
    env: { PATH: process.env.PATH, HOME: config, XDG_CONFIG_HOME: config, VELMO_TEST_HOST: '127.0.0.1:0' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  hosts.push(child);
  const base = await firstLine(child);
  const call = async (cmd, args = {}) => {
    const res = await fetch(`${base}/ipc/${cmd}`, { method: 'POST', body: JSON.stringify(args) });
    if (!res.ok) return { error: JSON.parse(await res.text()) };
    if (res.headers.get('content-type')?.startsWith('application/octet-stream'))
      return { bytes: Buffer.from(await res.arrayBuffer()) };
    return { value: JSON.parse(await res.text()) };
  };
  return { child, call };
}

function drawing(name) {
  const file = path.join(dir, name);
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing', file]);
  return file;
}

/** The open drawing still renders: the engine was not held up. */
async function rendersStill(host, doc) {
  const region = { scale: 0.25, x: 0, y: 0, w: 64, h: 48 };
  const reply = await host.call('render', { doc, page: 0, region, kind: 'main' });
  assert.ok(reply.bytes, `render answered ${JSON.stringify(reply.error)}`);
  assert.deepEqual([reply.bytes.readUInt32LE(0), reply.bytes.readUInt32LE(4)], [64, 48]);
  assert.equal(reply.bytes.length, 8 + 64 * 48 * 4);
}

test('a named pipe or a device is refused without being read, and the engine goes on', { timeout: 60_000 }, async () => {
  const host = await startHost();
  const { id } = (await host.call('open_pdf', { path: drawing('plan.pdf'), markups: false })).value;
  const pipe = path.join(dir, 'pipe.pdf');
  execFileSync('mkfifo', [pipe]);  // nobody ever writes to it
  for (const [file, what] of [[pipe, 'a named pipe'], ['/dev/zero', 'a character device'],
    ['/dev/null', 'a character device']]) {
    const reply = await host.call('open_pdf', { path: file });
    assert.equal(reply.error, `could not read file: that is ${what}, not a regular file`, file);
    await rendersStill(host, id);
  }
  // The front end knows the open errors by their start.
  assert.equal((await host.call('open_pdf', { path: dir })).error, 'could not read file: Is a directory');
  host.child.kill();
});

test('a file larger than the memory the app may use is refused with its size; the app lives on', { timeout: 60_000 }, async () => {
  const sparse = path.join(dir, 'huge.pdf');
  const fd = openSync(sparse, 'w');
  ftruncateSync(fd, 16 * GiB);  // sparse: takes no room on disk
  closeSync(fd);
  // Room for the host itself (its threads reserve stacks and arenas), far less than the file.
  const host = await startHost(['prlimit', `--as=${4 * GiB}`, '--']);
  const { id } = (await host.call('open_pdf', { path: drawing('small.pdf') })).value;
  const reply = await host.call('open_pdf', { path: sparse });
  assert.equal(reply.error, 'could not read file: that file is too large to open (16.0 GiB)');
  assert.equal(host.child.exitCode, null);
  await rendersStill(host, id);
  const again = (await host.call('open_pdf', { path: drawing('after.pdf') })).value;
  assert.equal(again.id, id + 1, 'the failed open took no document id');
  await rendersStill(host, again.id);
  host.child.kill();
});
