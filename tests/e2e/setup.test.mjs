// The suite setup for real: its command line in silent mode, its clean-up
// child, and its test host serving the page and answering the window's five
// commands, with the carried installers run into a private home.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { firstLine, hostCommand, hostRefusal, stopChild, eventually } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const setup = path.join(buildDir, 'tallox_setup-test');
const here = path.dirname(new URL(import.meta.url).pathname);
const licence = readFileSync(path.join(here, '../../setup/licences/velmo.txt'), 'latin1');
let dir;
let counter = 0;

before(() => {
  dir = mkdtempSync(path.join(tmpdir(), 'tallox-setup-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

/** A home and a work folder of their own. */
function place() {
  const root = path.join(dir, `p${++counter}`);
  const home = path.join(root, 'home');
  const run = path.join(root, 'run');
  mkdirSync(home, { recursive: true });
  mkdirSync(run, { recursive: true, mode: 0o700 });
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: run, XDG_CONFIG_HOME: path.join(root, 'config') };
  for (const key of ['XDG_DATA_HOME', 'TALLOX_TEST_HOST', 'VELMO_TEST_HOST']) delete env[key];
  return { root, home, run, env, entry: path.join(home, '.local/share/tallox/uninstall/Velmo.json') };
}

const workFolders = (run) => readdirSync(run).filter((name) => name.startsWith('tallox-setup-'));

test('silent mode: the product switches, the exit codes and the names the setup runs under', { timeout: 120_000 }, () => {
  const p = place();
  const testdir = path.join(p.root, 'My Apps «Ü» "q"');
  const velmo = path.join(testdir, 'Velmo', 'velmo-test');

  // The suite installs the editor first. A file where its folder goes makes it
  // fail: the setup ends with 2, Velmo untried.
  mkdirSync(testdir, { recursive: true });
  const blocked = path.join(testdir, 'Ostrane');
  writeFileSync(blocked, 'in the way');
  for (const [program, args] of [[setup, ['/S']], [setup, ['/S', '/product=velmo', '/product=all']]]) {
    const r = spawnSync(program, [...args, `/testdir=${testdir}`], { env: p.env });
    assert.equal(r.status, 2, args.join(' '));
    assert.ok(!existsSync(velmo), 'Velmo was not tried after Ostrane failed');
  }
  const named = (name) => {
    const copy = path.join(p.root, name);
    copyFileSync(setup, copy);
    execFileSync('chmod', ['755', copy]);
    return copy;
  };
  assert.equal(spawnSync(named('setup'), ['/s', `/testdir=${testdir}`], { env: p.env }).status, 2);
  assert.equal(spawnSync(named('ostrane-setup'), ['/S', `/testdir=${testdir}`], { env: p.env }).status, 2);
  assert.ok(!existsSync(velmo));
  rmSync(blocked);
  // /silent is no switch: without a display the window cannot open.
  const noDisplay = { ...p.env };
  delete noDisplay.DISPLAY;
  delete noDisplay.WAYLAND_DISPLAY;
  const notSilent = spawnSync(setup, ['/silent', '/product=velmo'], { env: noDisplay, encoding: 'utf8' });
  assert.notEqual(notSilent.status, 0);
  assert.match(notSilent.stderr, /needs a display/);

  const r = spawnSync(named('get-velmo'), ['/S', `/TESTDIR=${testdir}`], { env: p.env, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout + r.stderr, '');
  assert.ok(existsSync(velmo));
  assert.equal(JSON.parse(readFileSync(p.entry, 'utf8')).DisplayIcon, `"${velmo}"`);
  assert.deepEqual(workFolders(p.run), [], 'the work folder is gone');

  // A second installation of the app while one runs: 2, and the install stays.
  const lock = path.join(p.run, `tallox-install-${process.getuid()}-com.quennid.velmo.test.lock`);
  const holder = spawn('flock', [lock, 'sleep', '30'], { stdio: 'ignore' });
  try {
    execFileSync('sh', ['-c', `for i in $(seq 50); do flock -n '${lock}' true || exit 0; sleep 0.1; done; exit 1`]);
    assert.equal(spawnSync(setup, ['/S', '/product=velmo', `/testdir=${testdir}`], { env: p.env }).status, 2);
  } finally {
    holder.kill('SIGKILL');
  }
  assert.ok(existsSync(velmo));
  assert.deepEqual(workFolders(p.run), []);
  // A target that cannot be written.
  assert.equal(spawnSync(setup, ['/S', '/product=velmo', '/testdir=/proc/tallox'], { env: p.env }).status, 2);
  assert.deepEqual(workFolders(p.run), []);
});

test('the clean-up child removes the web view data folder, only when asked exactly so', { timeout: 60_000 }, () => {
  const p = place();
  const profile = path.join(p.run, 'tallox-setup-webview');
  mkdirSync(path.join(profile, 'storage'), { recursive: true });
  writeFileSync(path.join(profile, 'storage', 'x'), 'x');
  const testdir = path.join(p.root, 'apps');
  // Not first, or not in this letter case: no clean-up (here a silent install instead).
  assert.equal(spawnSync(setup, ['/S', '/cleanup', '/product=velmo', `/testdir=${testdir}`], { env: p.env }).status, 0);
  assert.equal(spawnSync(setup, ['/CLEANUP', '/S', '/product=velmo', `/testdir=${testdir}`], { env: p.env }).status, 0);
  assert.ok(existsSync(profile));
  const r = spawnSync(setup, ['/cleanup'], { env: p.env });
  assert.equal(r.status, 0);
  assert.ok(!existsSync(profile));
});

test('the test host serves the page and answers the five commands; install and open_app run the real app', { timeout: 120_000 }, async () => {
  const p = place();
  const testdir = path.join(p.root, 'My Apps');
  const env = { ...p.env, TALLOX_TEST_HOST: '127.0.0.1:0', VELMO_TEST_HOST: '127.0.0.1:0' };
  const host = spawn(setup, [`/testdir=${testdir}`, '/product=ostrane'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let started = [];
  try {
    const base = await firstLine(host, 'tallox_setup-test');
    const origin = new URL(base).origin;
    const index = await fetch(`${base}/`);
    const html = await index.text();
    assert.match(html, /<title>Tallox Setup<\/title>/);
    assert.equal(index.headers.get('content-security-policy')?.replace(/ 'sha256-[^']+'/g, ''),
      `default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; connect-src ipc: ${origin}`);
    const css = await fetch(`${base}/app.css`);
    assert.equal(css.headers.get('content-type'), 'text/css');
    assert.equal(css.headers.get('content-security-policy'), null);
    assert.match(await css.text(), /--paper/);
    const unknown = await fetch(`${base}/no/such/page`);
    assert.equal(await unknown.text(), html);
    assert.ok(unknown.headers.get('content-security-policy'));

    assert.deepEqual(await hostCommand(base, 'context'), {
      preselect: 'ostrane', versions: { ostrane: '0.1.3', velmo: '0.2.1' }, installed: { ostrane: false, velmo: false },
    });
    assert.equal(await hostCommand(base, 'eula', { product: ' VELMO ' }), licence);
    assert.ok(licence.endsWith('\r\n') && !/[^\r]\n/.test(licence), 'CR LF line ends throughout');
    for (const product of ['all', '']) assert.equal(await hostRefusal(base, 'eula', { product }), 'unknown app');
    assert.equal(await hostRefusal(base, 'eula', {}), 'command eula missing required key product');
    assert.equal(await hostRefusal(base, 'install', { product: 'nope' }), 'unknown app');
    assert.equal(await hostRefusal(base, 'open_page', { product: 'x' }), 'unknown page');
    assert.equal(await hostRefusal(base, 'open_app', { product: 'velmo' }), "Velmo isn't installed.");
    assert.equal((await fetch(`${base}/ipc/uninstall_all`, { method: 'POST', body: '{}' })).ok, false);

    assert.equal(await hostCommand(base, 'install', { product: 'ostrane' }), null);
    assert.ok(existsSync(path.join(testdir, 'Ostrane', 'ostrane-test')));
    assert.equal(await hostCommand(base, 'install', { product: 'velmo' }), null);
    const program = path.join(testdir, 'Velmo', 'velmo-test');
    assert.ok(existsSync(program));
    assert.deepEqual(workFolders(p.run), []);
    assert.deepEqual((await hostCommand(base, 'context')).installed, { ostrane: true, velmo: true });

    // The app starts from its install folder (as a test host here, so no window opens).
    assert.equal(await hostCommand(base, 'open_app', { product: 'Velmo' }), null);
    await eventually(() => {
      started = readdirSync('/proc').filter((pid) => /^\d+$/.test(pid)).filter((pid) => {
        try {
          return readlinkSync(`/proc/${pid}/exe`) === program;
        } catch {
          return false;
        }
      });
      assert.equal(started.length, 1);
    }, 20_000);
    assert.equal(readlinkSync(`/proc/${started[0]}/cwd`), path.dirname(program));
  } finally {
    for (const pid of started) process.kill(Number(pid), 'SIGKILL');
    await stopChild(host, { killAfterMs: 5000 });
  }
});
