// The apps' own installers, run for real into a fresh home: silent install,
// the menu entry and PDF default the desktop tools read, the installed app
// started from its install folder (its test host answers and renders a page
// of a real PDF; the editor also serves the document fonts it came with), and
// the uninstaller leaving the home as it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { firstLine, hostCommand, stopChild } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const corpusPdf = path.resolve(import.meta.dirname, '../../../shared/corpus/pdf20examples/Simple PDF 2.0 file.pdf');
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

/** Runs the build's `program` with /S: it succeeds and prints nothing. */
function installSilently(program, env) {
  const installed = run(path.join(buildDir, program), ['/S'], env);
  assert.equal(installed.status, 0, installed.stderr);
  assert.equal(installed.stdout + installed.stderr, '', 'a silent install prints nothing');
}

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** What the desktop tools read of an app installed into `folder`, and its uninstall entry. */
function checkIntegration(data, folder, program, desktopId, name, env) {
  const desktop = path.join(data, `applications/${desktopId}.desktop`);
  execFileSync('desktop-file-validate', [desktop]);
  assert.match(readFileSync(desktop, 'utf8'), new RegExp(`^Exec="${escaped(path.join(folder, program))}" %F$`, 'm'));
  assert.ok(existsSync(path.join(data, `icons/hicolor/scalable/apps/${desktopId}.svg`)));
  const entry = JSON.parse(readFileSync(path.join(data, `tallox/uninstall/${name}.json`), 'utf8'));
  assert.equal(entry.DisplayIcon, `"${path.join(folder, program)}"`);
  assert.ok(statSync(path.join(folder, program)).mode & 0o100, 'the program is executable');
}

/** The libraries the running app loaded come from its install folder, none from the build. */
function checkLoadedFrom(child, folder) {
  const maps = readFileSync(`/proc/${child.pid}/maps`, 'utf8');
  assert.ok(maps.includes(path.join(folder, 'pdfium/libpdfium.so')), 'PDFium loaded from the install folder');
  assert.ok(maps.includes(path.join(folder, 'libvelmo_common.so')));
  assert.ok(!maps.includes(buildDir + '/'), 'nothing is loaded from the build folder');
}

/** Starts the installed program as a test host from its folder; settings go to `config`. */
async function startInstalled(folder, program, hostVariable, env, config) {
  const app = spawn(path.join(folder, program), [], {
    cwd: folder,
    env: { ...env, [hostVariable]: '127.0.0.1:0', XDG_CONFIG_HOME: config },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  try {
    return { app, base: await firstLine(app, `the installed ${program}`) };
  } catch (e) {
    await stopChild(app, { killAfterMs: 1000 });
    throw e;
  }
}

/** The installed drawing app answers a command and renders a page of a real PDF. */
async function checkInstalledVelmo(folder, env, config) {
  const pdf = path.join(dir, 'simple.pdf');
  copyFileSync(corpusPdf, pdf);
  const { app, base } = await startInstalled(folder, 'velmo-test', 'VELMO_TEST_HOST', env, config);
  try {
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
    checkLoadedFrom(app, folder);
  } finally {
    await stopChild(app, { killAfterMs: 5000 });
  }
}

/**
 * The installed editor answers commands on a real PDF: its settings, the
 * file's size and bytes, and opening it and rendering its first page.
 */
async function checkInstalledOstrane(folder, env, config) {
  const pdf = path.join(dir, 'simple.pdf');
  copyFileSync(corpusPdf, pdf);
  const { app, base } = await startInstalled(folder, 'ostrane-test', 'OSTRANE_TEST_HOST', env, config);
  try {
    assert.deepEqual(await hostCommand(base, 'get_settings'), {});
    const size = statSync(pdf).size;
    assert.equal(await hostCommand(base, 'file_size', { path: pdf }), size);
    const read = await hostCommand(base, 'read_document_bytes', { path: pdf });
    assert.ok(Buffer.from(read).equals(readFileSync(pdf)), 'the file comes back byte for byte');
    const { id, pages } = await hostCommand(base, 'open_pdf', { path: pdf, password: null });
    const res = await fetch(`${base}/ipc/render_page`, {
      method: 'POST',
      body: JSON.stringify({ doc: id, uid: pages[0].uid, width: 200, thumb: false }),
    });
    assert.equal(res.status, 200, await res.clone().text());
    const bytes = Buffer.from(await res.arrayBuffer());
    assert.equal(bytes.readUInt32LE(0), 200);
    assert.equal(bytes.readUInt32LE(4), Math.round((200 * pages[0].h) / pages[0].w));
    let inked = 0;
    for (let i = 8; i < bytes.length; i += 4) if (bytes[i] < 128) inked++;
    assert.ok(inked > 50, `the page's text is drawn (${inked} dark pixels)`);
    await checkInstalledFonts(folder, base);
    checkLoadedFrom(app, folder);
  } finally {
    await stopChild(app, { killAfterMs: 5000 });
  }
}

/**
 * The editor's document fonts came with it: the installed fonts folder is the
 * build's, file for file, and the installed app names it and serves its files.
 */
async function checkInstalledFonts(folder, base) {
  const fonts = path.join(folder, 'fonts');
  assert.equal(await hostCommand(base, 'fonts_dir'), fonts);
  const asset = async (file) => {
    const res = await fetch(`${base}/asset/${encodeURIComponent(file)}`);
    assert.equal(res.status, 200, file);
    return Buffer.from(await res.arrayBuffer());
  };
  const listed = JSON.parse(await asset(path.join(fonts, 'fonts.json')));
  assert.deepEqual(listed, JSON.parse(readFileSync(path.join(buildDir, 'fonts', 'fonts.json'), 'utf8')));
  for (const family of ['Carlito', 'Gelasio', 'Libre Baskerville', 'Libre Franklin'])
    assert.ok(listed.some((f) => f.family === family), `${family} is installed`);
  for (const { folder: familyFolder, files } of listed) {
    for (const { file } of files) {
      const installed = readFileSync(path.join(fonts, familyFolder, file));
      assert.ok(installed.equals(readFileSync(path.join(buildDir, 'fonts', familyFolder, file))), `${familyFolder}/${file} as built`);
    }
    const served = await asset(path.join(fonts, familyFolder, files[0].file));
    assert.ok(served.equals(readFileSync(path.join(fonts, familyFolder, files[0].file))), `${familyFolder}/${files[0].file} served whole`);
  }
}

test('a silent install into the default folder runs the app from there, and the uninstall leaves nothing', { timeout: 120_000 }, async () => {
  const { home, env, data } = freshHome('default');
  const before = snapshot(home);
  installSilently('Velmo-Test-Setup', env);

  const folder = path.join(data, 'Velmo');
  checkIntegration(data, folder, 'velmo-test', 'com.quennid.velmo.test', 'Velmo', env);
  assert.equal(execFileSync('xdg-mime', ['query', 'default', 'application/pdf'], { env, encoding: 'utf8' }).trim(),
    'com.quennid.velmo.test.desktop');

  await checkInstalledVelmo(folder, env, path.join(dir, 'default', 'config'));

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
  const at = bytes.indexOf('TLXPAY2\n');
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

test('the uninstall keeps what the user put into the install folder and says so, and leaves no lock file', { timeout: 60_000 }, () => {
  const { home, env, data } = freshHome('kept');
  const runtime = env.XDG_RUNTIME_DIR;
  const before = snapshot(home);
  installSilently('Velmo-Setup', env);
  assert.deepEqual(readdirSync(runtime), [], 'the install leaves no lock file');
  const folder = path.join(data, 'Velmo');
  writeFileSync(path.join(folder, 'my notes.txt'), 'mine');
  mkdirSync(path.join(folder, 'pdfium', 'my own'));

  const removed = run(path.join(folder, 'uninstall'), [], env);
  assert.equal(removed.status, 0, removed.stderr);
  assert.equal(removed.stdout, `${folder} was kept: it holds what was not installed there (my notes.txt, pdfium/my own).\n`);
  assert.deepEqual(readdirSync(folder).sort(), ['my notes.txt', 'pdfium']);
  assert.deepEqual(readdirSync(path.join(folder, 'pdfium')), ['my own']);
  assert.equal(readFileSync(path.join(folder, 'my notes.txt'), 'utf8'), 'mine');
  assert.deepEqual(readdirSync(runtime), [], 'the uninstall leaves no lock file');
  // Everything else the install made is gone, but for the folders that hold the kept one.
  rmSync(folder, { recursive: true });
  assert.deepEqual(snapshot(home), { ...before, '.local': '/', '.local/share': '/' });
});

test('the whole suite silently from the setup: both apps run from their folders, their uninstallers leave the home as it was', { timeout: 180_000 }, async () => {
  const { home, env, data } = freshHome('suite');
  const before = snapshot(home);
  installSilently('tallox_setup-test', env);

  const ostrane = path.join(data, 'Ostrane');
  const velmo = path.join(data, 'Velmo');
  checkIntegration(data, ostrane, 'ostrane-test', 'com.quennid.ostrane.test', 'Ostrane', env);
  checkIntegration(data, velmo, 'velmo-test', 'com.quennid.velmo.test', 'Velmo', env);
  // The editor comes first and takes the PDF default the user did not have;
  // the drawing app leaves it to the editor.
  assert.equal(execFileSync('xdg-mime', ['query', 'default', 'application/pdf'], { env, encoding: 'utf8' }).trim(),
    'com.quennid.ostrane.test.desktop');

  await checkInstalledOstrane(ostrane, env, path.join(dir, 'suite', 'ostrane-config'));
  await checkInstalledVelmo(velmo, env, path.join(dir, 'suite', 'velmo-config'));

  for (const folder of [velmo, ostrane]) {
    const removed = run(path.join(folder, 'uninstall'), ['/S'], env);
    assert.equal(removed.status, 0, removed.stderr);
  }
  assert.deepEqual(snapshot(home), before);
});

/** Runs `script` with an empty file system mounted with `options` on `mountPoint`, in a mount namespace of its own. */
function onOwnDisk(mountPoint, options, script, env) {
  return spawnSync('unshare', ['-rm', 'sh', '-c', `mount -t tmpfs -o ${options} none "$0" && ${script}`, mountPoint],
    { env, encoding: 'utf8' });
}

test('a full or read-only disk: the installer fails saying so and leaves nothing; the setup with a full work folder starts no installer', { timeout: 60_000 }, () => {
  const { home, env } = freshHome('full');
  const disk = path.join(home, 'Small Disk');
  mkdirSync(disk);
  const before = snapshot(home);
  const installer = path.join(buildDir, 'Velmo-Setup');
  // The install tree is some 16 MB: it cannot fit into 4.
  for (const [options, says] of [['size=4m', 'No space left on device'], ['ro', 'Read-only file system']]) {
    const r = onOwnDisk(disk, options, `"${installer}" "/D=$0/Velmo"; echo "exit $?"; ls -A "$0"`, env);
    assert.match(r.stderr, new RegExp(`^Velmo could not be installed: .*${says}`, 'm'));
    assert.equal(r.stdout, 'exit 2\n', 'nothing is left on the disk');
    assert.deepEqual(snapshot(home), before);
  }

  // The setup's work folder on a disk too small for the installer it unpacks:
  // the installer never runs (it would leave its lock file there).
  const run = env.XDG_RUNTIME_DIR;
  const setup = path.join(buildDir, 'tallox_setup-test');
  const s = onOwnDisk(run, 'size=1m', `"${setup}" /S /product=velmo "/testdir=${home}"; echo "exit $?"; ls -A "$0"`, env);
  assert.equal(s.stdout, 'exit 2\n', s.stderr);
  assert.deepEqual(snapshot(home), before, 'Velmo was not installed');
});
