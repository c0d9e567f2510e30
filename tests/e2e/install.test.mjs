// The apps' own installers, run for real into a fresh home: silent install,
// the menu entry and PDF default the desktop tools read, the installed app
// started from its install folder (its test host answers and renders a page
// of a real PDF), and the uninstaller leaving the home as it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { firstLine, hostCommand, stopChild } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const corpusPdf = '/work/shared/corpus/pdf20examples/Simple PDF 2.0 file.pdf';
let dir;

before(() => {
  dir = mkdtempSync(path.join(tmpdir(), 'velmo-install-'));
});
after(() => rmSync(dir, { recursive: true, force: true }));

/** A home of its own: nothing of the runner's XDG folders leaks in. */
function freshHome(name) {
  const home = path.join(dir, name, 'home');
  const runtime = path.join(dir, name, 'run');
  mkdirSync(home, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  writeFileSync(path.join(home, '.profile'), '# the user\'s own\n');
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: runtime };
  for (const key of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_DIRS', 'XDG_CONFIG_DIRS', 'LD_LIBRARY_PATH'])
    delete env[key];
  return { home, env, data: path.join(home, '.local/share') };
}

/** Every path under `root` with its contents, to compare before and after. */
function snapshot(root) {
  const seen = {};
  const walk = (folder) => {
    for (const name of readdirSync(folder)) {
      const full = path.join(folder, name);
      const rel = path.relative(root, full);
      if (statSync(full).isDirectory()) {
        seen[rel] = '/';
        walk(full);
      } else {
        seen[rel] = readFileSync(full, 'latin1');
      }
    }
  };
  walk(root);
  return seen;
}

function run(program, args, env) {
  return spawnSync(program, args, { env, encoding: 'utf8' });
}

test('a silent install into the default folder runs the app from there, and the uninstall leaves nothing', { timeout: 120_000 }, async () => {
  const { home, env, data } = freshHome('default');
  const before = snapshot(home);
  const installed = run(path.join(buildDir, 'Velmo-Test-Setup'), ['/S'], env);
  assert.equal(installed.status, 0, installed.stderr);
  assert.equal(installed.stdout + installed.stderr, '', 'a silent install prints nothing');

  const folder = path.join(data, 'Velmo');
  const program = path.join(folder, 'velmo-test');
  assert.ok(statSync(program).mode & 0o100, 'the program is executable');
  const desktop = path.join(data, 'applications/com.quennid.velmo.test.desktop');
  execFileSync('desktop-file-validate', [desktop]);
  assert.match(readFileSync(desktop, 'utf8'), new RegExp(`^Exec="${program.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}" %F$`, 'm'));
  assert.equal(execFileSync('xdg-mime', ['query', 'default', 'application/pdf'], { env, encoding: 'utf8' }).trim(),
    'com.quennid.velmo.test.desktop');
  const entry = JSON.parse(readFileSync(path.join(data, 'tallox/uninstall/Velmo.json'), 'utf8'));
  assert.equal(entry.DisplayIcon, `"${program}"`);
  assert.ok(existsSync(path.join(data, 'icons/hicolor/scalable/apps/com.quennid.velmo.test.svg')));

  // The installed app: its settings go outside the home compared here.
  const pdf = path.join(dir, 'simple.pdf');
  copyFileSync(corpusPdf, pdf);
  const app = spawn(program, [], {
    cwd: folder,
    env: { ...env, VELMO_TEST_HOST: '127.0.0.1:0', XDG_CONFIG_HOME: path.join(dir, 'default', 'config') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  try {
    const base = await firstLine(app, 'the installed velmo-test');
    assert.equal(typeof (await hostCommand(base, 'get_settings')), 'object');
    const { id } = await hostCommand(base, 'open_pdf', { path: pdf, markups: false });
    const res = await fetch(`${base}/ipc/render`, {
      method: 'POST',
      body: JSON.stringify({ doc: id, page: 0, region: { scale: 1, x: 0, y: 0, w: 200, h: 100 }, kind: 'main' }),
    });
    assert.equal(res.status, 200, await res.clone().text());
    const bytes = Buffer.from(await res.arrayBuffer());
    assert.deepEqual([bytes.readUInt32LE(0), bytes.readUInt32LE(4)], [200, 100]);
    let inked = 0;
    for (let i = 8; i < bytes.length; i += 4) if (bytes[i] < 128) inked++;
    assert.ok(inked > 50, `the page's text is drawn (${inked} dark pixels)`);
    // PDFium and the shared library come from the install folder, not the build.
    const maps = readFileSync(`/proc/${app.pid}/maps`, 'utf8');
    assert.ok(maps.includes(path.join(folder, 'pdfium/libpdfium.so')), 'PDFium loaded from the install folder');
    assert.ok(maps.includes(path.join(folder, 'libvelmo_common.so')));
    assert.ok(!maps.includes(buildDir + '/'), 'nothing is loaded from the build folder');
  } finally {
    await stopChild(app, { killAfterMs: 5000 });
  }

  const removed = run(path.join(folder, 'uninstall'), ['/S'], env);
  assert.equal(removed.status, 0, removed.stderr);
  assert.deepEqual(snapshot(home), before);
});

test('a folder with spaces, quotes and non-ASCII letters; a damaged installer writes nothing', { timeout: 60_000 }, () => {
  const { home, env, data } = freshHome('odd');
  const folder = path.join(home, 'My Apps «Ünï» "q"', 'Velmo');
  const before = snapshot(home);

  // Damage one byte of the carried tree, past its header.
  const damaged = path.join(dir, 'Damaged-Setup');
  const bytes = readFileSync(path.join(buildDir, 'Velmo-Setup'));
  const at = bytes.indexOf('TLXPAY1\n');
  assert.ok(at > 0);
  bytes[at + 100000] ^= 0x40;
  writeFileSync(damaged, bytes, { mode: 0o755 });
  const refused = run(damaged, ['/S', `/D=${folder}`], env);
  assert.equal(refused.status, 3);
  assert.deepEqual(snapshot(home), before);

  const installed = run(path.join(buildDir, 'Velmo-Setup'), ['/S', `/D=${folder}`], env);
  assert.equal(installed.status, 0, installed.stderr);
  const desktop = path.join(data, 'applications/com.quennid.velmo.desktop');
  execFileSync('desktop-file-validate', [desktop]);
  const entry = JSON.parse(readFileSync(path.join(data, 'tallox/uninstall/Velmo.json'), 'utf8'));
  assert.equal(entry.DisplayIcon, `"${path.join(folder, 'velmo')}"`);

  // The same folder again, then a file where the folder should be: refused, the install stays.
  assert.equal(run(path.join(buildDir, 'Velmo-Setup'), ['/S', `/D=${folder}`], env).status, 0);
  const installedState = snapshot(home);
  const blocked = path.join(home, 'a-file');
  writeFileSync(blocked, 'x');
  assert.notEqual(run(path.join(buildDir, 'Velmo-Setup'), ['/S', `/D=${blocked}/Velmo`], env).status, 0);
  rmSync(blocked);
  assert.deepEqual(snapshot(home), installedState);

  assert.equal(run(path.join(folder, 'uninstall'), ['/S'], env).status, 0);
  assert.deepEqual(snapshot(home), before);
});
