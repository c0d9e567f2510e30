// Saving drawings through the test host and the real engine: in place and as
// a copy, each result checked by qpdf and opened again; kept versions; and
// the refusals and failures, each leaving the original untouched and nothing
// behind.
//
// Page editing is not there yet, so these drawings never have changed pages;
// the test build's VELMO_TEST_SAVE_IN_FULL makes every save take the full
// path (PDFium's save, the temporary file, the rename, the read-back).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  appendFileSync, chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync,
  realpathSync, renameSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { annotsByPage, hostCommand, openLoaded, startTestHost, writePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const CHANGED =
  'The file changed on disk since Velmo opened it. Use Save as to keep your markups in a new file.';
const isRoot = process.getuid() === 0;

let dir;
let config;
let host;
let base;
let sample;

const call = (cmd, args = {}, at = base) => hostCommand(at, cmd, args);

/** Opens the file and waits until its markups are read (saving needs them); its id. */
const openDoc = async (file, at = base) => (await openLoaded(at, file)).id;

const versionsDir = (file) =>
  path.join(config, 'com.quennid.velmo.test', 'versions',
    createHash('sha256').update(realpathSync(file)).digest('hex').slice(0, 16));
const keptVersions = (file) =>
  existsSync(versionsDir(file)) ? readdirSync(versionsDir(file)).filter((n) => n.endsWith('.pdf')) : [];
const qpdfCheck = (file) => execFileSync('qpdf', ['--check', file], { encoding: 'utf8' });
const leftovers = (folder) => readdirSync(folder).filter((n) => n.includes('velmo-tmp') || n.includes('velmo-step'));

function freshFolder(name) {
  const folder = path.join(dir, name);
  mkdirSync(folder, { recursive: true });
  return folder;
}

const hosts = [];

/** Every save takes the full path, unless a test gives the variable as undefined (which leaves it out). */
const FULL_SAVES = { VELMO_TEST_SAVE_IN_FULL: '1' };

/** A test host of its own, on the same settings, with these extra environment variables; its base address. */
async function startHost(env) {
  const started = await startTestHost({ dir, config, settings: null, env: { ...FULL_SAVES, ...env }, stderr: 'inherit' });
  hosts.push(started.host);
  return started.base;
}

before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'velmo-save-'));
  config = path.join(dir, 'config');
  sample = path.join(dir, 'sample.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing', sample]);
  ({ host, base } = await startTestHost({ dir, config, env: FULL_SAVES, stderr: 'inherit' }));
});

after(async () => {
  for (const child of [host, ...hosts]) {
    if (child && child.exitCode === null && child.signalCode === null) {
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGKILL');
      await gone;
    }
  }
  if (dir && existsSync(dir)) rmSync(dir, { recursive: true, force: true });
});

test('Save in place writes the drawing whole, keeps the old file as a version, leaves nothing behind', async () => {
  const folder = freshFolder('in-place');
  const site = path.join(folder, 'Site.PDF');
  copyFileSync(sample, site);
  chmodSync(site, 0o644);
  const before = readFileSync(site);
  assert.equal(await call('forget_versions', { path: site }), 0, 'never saved: nothing kept');
  const doc = await openDoc(site);

  const saved = await call('save_doc', { doc, dest: null, copy: false });
  assert.deepEqual(Object.keys(saved), ['path', 'name', 'written', 'meta', 'versionsHoldRemoved']);
  assert.equal(saved.path, site);
  assert.equal(saved.name, 'Site.PDF');
  assert.equal(saved.written, true);
  assert.equal(saved.versionsHoldRemoved, 0);
  assert.equal(saved.meta.dirty, false);
  qpdfCheck(site);
  assert.deepEqual(leftovers(folder), []);
  assert.equal(statSync(site).mode & 0o777, 0o644, 'the file keeps its permissions');
  const kept = keptVersions(site);
  assert.equal(kept.length, 1);
  assert.deepEqual(readFileSync(path.join(versionsDir(site), kept[0])), before, 'the version is the old file');
  assert.equal(statSync(path.join(versionsDir(site), kept[0])).mode & 0o777, 0o600);

  // A second save in place compares against the file just written.
  const again = await call('save_doc', { doc, copy: false });
  assert.equal(again.path, site);
  assert.equal(keptVersions(site).length, 2);
  await call('close_pdf', { doc });

  const reopened = await call('open_pdf', { path: site });
  assert.equal(reopened.pages.length, 1);
  await call('close_pdf', { doc: reopened.id });
  assert.equal(await call('forget_versions', { path: site }), 2);
  assert.equal(existsSync(versionsDir(site)), false);
  assert.equal(await call('forget_versions', { path: site }), 0);
});

test('Save a copy writes the new file and leaves the document on its own file', async () => {
  const folder = freshFolder('copy');
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const original = readFileSync(own);
  const doc = await openDoc(own);
  const copy = path.join(folder, 'plan copy.pdf');
  const saved = await call('save_doc', { doc, dest: copy, copy: true });
  assert.equal(saved.path, copy);
  assert.equal(saved.name, 'plan copy.pdf');
  qpdfCheck(copy);
  assert.deepEqual(readFileSync(own), original, 'the original is untouched');
  assert.deepEqual(keptVersions(own), [], 'a copy keeps no version');
  assert.deepEqual(leftovers(folder), []);
  // The document still saves to its own file.
  const inPlace = await call('save_doc', { doc, copy: false });
  assert.equal(inPlace.path, own);
  await call('close_pdf', { doc });
  const reopened = await call('open_pdf', { path: copy });
  await call('close_pdf', { doc: reopened.id });
});

test('Save as moves the document to the new file', async () => {
  const folder = freshFolder('save-as');
  const own = path.join(folder, 'a.pdf');
  copyFileSync(sample, own);
  const doc = await openDoc(own);
  const other = path.join(folder, 'b.pdf');
  assert.equal((await call('save_doc', { doc, dest: other, copy: false })).path, other);
  assert.deepEqual(keptVersions(own), []);
  // From now on in-place saves go to the new file.
  assert.equal((await call('save_doc', { doc, copy: false })).path, other);
  assert.equal(keptVersions(other).length, 1);
  await call('close_pdf', { doc });
});

test('a file changed on disk since opening is not overwritten', async () => {
  const folder = freshFolder('changed');
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const doc = await openDoc(own);
  appendFileSync(own, '% changed elsewhere\n');
  const changed = readFileSync(own);
  await assert.rejects(call('save_doc', { doc, copy: false }), (e) => e === CHANGED);
  assert.deepEqual(readFileSync(own), changed);
  assert.deepEqual(leftovers(folder), []);
  // Save as still works.
  const elsewhere = path.join(folder, 'new.pdf');
  assert.equal((await call('save_doc', { doc, dest: elsewhere, copy: false })).path, elsewhere);
  await call('close_pdf', { doc });
});

test('a target that is a folder fails naming it, nothing left behind', async () => {
  const folder = freshFolder('dir-target');
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const original = readFileSync(own);
  const target = path.join(folder, 'taken.pdf');
  mkdirSync(target);
  const doc = await openDoc(own);
  await assert.rejects(call('save_doc', { doc, dest: target, copy: false }),
    (e) => typeof e === 'string' && e.startsWith(`could not replace ${target}: `));
  assert.deepEqual(readFileSync(own), original);
  assert.deepEqual(leftovers(folder), []);
  assert.ok(statSync(target).isDirectory());
  await call('close_pdf', { doc });
});

test('a read-only target folder fails naming the file, original untouched', async () => {
  const folder = freshFolder('read-only');
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const original = readFileSync(own);
  const doc = await openDoc(own);
  const locked = freshFolder('read-only-target');
  if (isRoot) execFileSync('mount', ['-t', 'tmpfs', '-o', 'ro,size=1m', 'tmpfs', locked]);
  else chmodSync(locked, 0o500);
  try {
    const target = path.join(locked, 'out.pdf');
    await assert.rejects(call('save_doc', { doc, dest: target, copy: false }),
      (e) => typeof e === 'string' && e.startsWith(`could not write ${path.join(locked, 'out.pdf.velmo-tmp')}: `));
    assert.deepEqual(readdirSync(locked), []);
    assert.deepEqual(readFileSync(own), original);
    // The document stays on its own file and still saves there.
    assert.equal((await call('save_doc', { doc, copy: false })).path, own);
  } finally {
    if (isRoot) execFileSync('umount', [locked]);
    else chmodSync(locked, 0o700);
  }
  await call('close_pdf', { doc });
});

test('a full folder fails, removes its temporary file and leaves the target as it was', { skip: !isRoot && 'needs a small tmpfs' }, async () => {
  const folder = freshFolder('full');
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=8k', 'tmpfs', folder]);
  try {
    const own = path.join(dir, 'big.pdf');
    copyFileSync(sample, own);
    assert.ok(statSync(own).size > 8 * 1024, 'the drawing does not fit the folder');
    const target = path.join(folder, 'plan.pdf');
    writeFileSync(target, 'the old file');
    const doc = await openDoc(own);
    await assert.rejects(call('save_doc', { doc, dest: target, copy: false }),
      (e) => typeof e === 'string' && e.startsWith(`could not write ${path.join(folder, 'plan.pdf.velmo-tmp')}: `));
    assert.deepEqual(readdirSync(folder), ['plan.pdf']);
    assert.equal(readFileSync(target, 'utf8'), 'the old file');
    await call('close_pdf', { doc });
  } finally {
    execFileSync('umount', [folder]);
  }
});

test('a closed document is not saved', async () => {
  const folder = freshFolder('closed');
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const doc = await openDoc(own);
  const saving = call('save_doc', { doc, copy: false }).then(() => 'saved', (e) => e);
  await call('close_pdf', { doc });
  const first = await saving;
  // Saved before the close got there, or refused after it; never half written.
  assert.ok(first === 'saved' || first === 'document is closed', first);
  await assert.rejects(call('save_doc', { doc, dest: path.join(folder, 'x.pdf'), copy: false }),
    (e) => e === 'document is closed');
  assert.deepEqual(leftovers(folder), []);
  assert.ok(!existsSync(path.join(folder, 'x.pdf')));
  qpdfCheck(own);
});

test('save_doc and forget_versions read their arguments strictly', async () => {
  await assert.rejects(call('save_doc', { doc: 1 }), (e) => e === 'command save_doc missing required key copy');
  await assert.rejects(call('save_doc', { doc: 1, dest: 'a\u0000b.pdf', copy: false }), (e) => /NUL/.test(e));
  // An empty destination names no file: refused before anything is written.
  const folder = freshFolder('empty-dest');
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const doc = await openDoc(own);
  await assert.rejects(call('save_doc', { doc, dest: '', copy: true }),
    (e) => e === 'invalid args `dest` for command `save_doc`: invalid value: string "", expected a file path');
  assert.deepEqual(leftovers(process.cwd()), []);
  await call('close_pdf', { doc });
  await assert.rejects(call('forget_versions', {}), (e) => e === 'command forget_versions missing required key path');
});

const LENGTH = { kind: 'length', page: 0, geom: { t: 'poly', pts: [[200, 200], [900, 200]] } };
const CLOUD = { kind: 'cloud', page: 0, geom: { t: 'poly', pts: [[400, 400], [900, 400], [900, 700], [400, 700]] } };

async function addMarkups(doc, drafts, at = base) {
  await call('markup_cmd', { doc, cmd: { kind: 'add', drafts } }, at);
  return (await call('markups_state', { doc }, at)).markups;
}

/** The markups as the file stores them: numbers to two decimals, without what is drawn from them. */
// Every write stamps an annotation's M with the write time, so `modified`
// read back is the save's time, not the edit's: compared on its own.
const rounded = (value) => JSON.parse(JSON.stringify(value, (key, v) => {
  if (key === 'bbox' || key === 'shape' || key === 'modified') return undefined;  // drawn from the rest, or the write time
  return typeof v === 'number' ? Math.round(v * 100) / 100 : v;
}));

/** Gray pixels of page 1 at 18 dpi (a quarter point per pixel): width, height, bytes. */
function grayPixels(file) {
  const out = execFileSync('pdftoppm', ['-r', '18', '-gray', '-f', '1', '-l', '1', file], { maxBuffer: 1 << 28 });
  const header = out.subarray(0, 64).toString('latin1').split(/\s+/);
  const [w, h] = [Number(header[1]), Number(header[2])];
  return { w, h, px: out.subarray(out.length - w * h) };
}

/** Pixels that differ between two renders, inside and outside a box of view points. */
function inkChange(a, b, [x, y, w, h]) {
  const s = 18 / 72;
  let inside = 0;
  let outside = 0;
  for (let row = 0; row < a.h; row++) {
    for (let col = 0; col < a.w; col++) {
      if (Math.abs(a.px[row * a.w + col] - b.px[row * a.w + col]) < 40) continue;
      const inBox = col >= (x - 10) * s && col <= (x + w + 10) * s && row >= (y - 10) * s && row <= (y + h + 10) * s;
      if (inBox) inside++; else outside++;
    }
  }
  return { inside, outside };
}

test('a markup-only save appends one update that other tools read and draw; a second save writes nothing', async () => {
  const at = await startHost({ VELMO_TEST_SAVE_IN_FULL: undefined });
  const folder = freshFolder('markup-only');
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const original = readFileSync(own);
  const doc = await openDoc(own, at);
  const added = await addMarkups(doc, [LENGTH, CLOUD], at);
  assert.equal(added.length, 2);
  assert.equal((await call('markups_state', { doc }, at)).meta.dirty, true);

  const saved = await call('save_doc', { doc, copy: false }, at);
  assert.equal(saved.written, true);
  assert.equal(saved.meta.dirty, false);
  const written = readFileSync(own);
  assert.ok(written.length > original.length);
  assert.deepEqual(written.subarray(0, original.length), original, 'the old bytes are a prefix of the new file');
  qpdfCheck(own);
  assert.deepEqual(leftovers(folder), []);
  assert.equal(keptVersions(own).length, 1, 'the replaced file is kept as a version');

  const again = await call('save_doc', { doc, copy: false }, at);
  assert.equal(again.written, false);
  assert.deepEqual(readFileSync(own), written, 'nothing changed: nothing written');
  await call('close_pdf', { doc }, at);

  const reopened = await openDoc(own, at);
  const state = await call('markups_state', { doc: reopened }, at);
  assert.deepEqual(rounded(state.markups), rounded(added), 'the markups come back from the file equal');
  for (const [i, m] of state.markups.entries())
    assert.ok(Date.parse(m.modified) >= Date.parse(added[i].modified), `${m.modified} is the write time`);
  assert.equal(state.meta.dirty, false);
  await call('close_pdf', { doc: reopened }, at);

  const change = inkChange(grayPixels(sample), grayPixels(own), [400, 400, 500, 300]);
  assert.ok(change.inside > 20, `pdftoppm draws the cloud (${change.inside} pixels changed)`);
  const line = inkChange(grayPixels(sample), grayPixels(own), [200, 190, 700, 20]);
  assert.ok(line.inside > 20, `pdftoppm draws the length line (${line.inside} pixels changed)`);
});

test('a full save writes the markups into the new file and relinks them, so the next markup save changes them', async () => {
  const folder = freshFolder('markups-full');
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const doc = await openDoc(own);
  const added = await addMarkups(doc, [LENGTH, CLOUD]);
  const saved = await call('save_doc', { doc, copy: false });
  assert.equal(saved.written, true);
  assert.equal(saved.meta.dirty, false);
  qpdfCheck(own);
  assert.deepEqual(leftovers(folder), []);
  const first = await openDoc(own);
  assert.deepEqual(rounded((await call('markups_state', { doc: first })).markups), rounded(added),
    'the full save wrote the markups');
  await call('close_pdf', { doc: first });

  // Undo past the save point and a new step: dirty stays true.
  await call('markup_cmd', { doc, cmd: { kind: 'undo' } });
  assert.equal((await call('markups_state', { doc })).meta.dirty, true);
  await addMarkups(doc, [CLOUD]);
  assert.equal((await call('markups_state', { doc })).meta.dirty, true);
  const second = await call('save_doc', { doc, copy: false });
  assert.equal(second.meta.dirty, false);
  const now = (await call('markups_state', { doc })).markups;
  await call('close_pdf', { doc });
  qpdfCheck(own);

  const reopened = await openDoc(own);
  const state = await call('markups_state', { doc: reopened });
  // A fresh read numbers the markups' ids from 1; their display numbers stay.
  const withoutId = (list) => rounded(list).map(({ id, ...rest }) => rest);
  assert.deepEqual(withoutId(state.markups), withoutId(now), 'after two full saves the file holds each markup once');
  assert.equal(state.markups.length, 1, "the undone markups are gone from the file");
  await call('close_pdf', { doc: reopened });

  // The markup-only save of the reopened file writes nothing new.
  const at = await startHost({ VELMO_TEST_SAVE_IN_FULL: undefined });
  const viaMarkups = await openDoc(own, at);
  const before = readFileSync(own);
  assert.equal((await call('save_doc', { doc: viaMarkups, copy: false }, at)).written, false);
  assert.deepEqual(readFileSync(own), before);
  await call('close_pdf', { doc: viaMarkups }, at);
});

test('Save as and Save a copy keep the markups after the file changed, went away or was saved by another document', async () => {
  const at = await startHost({ VELMO_TEST_SAVE_IN_FULL: undefined });
  const gone = 'plan.pdf is no longer where Velmo opened it (it was moved or deleted). Use Save as to keep your markups in a new file.';
  const cases = [
    { name: 'appended', change: (own) => appendFileSync(own, '% appended elsewhere\n'), refusal: CHANGED },
    {
      name: 'replaced',
      change: (own) => {
        const bytes = readFileSync(own);
        writeFileSync(`${own}.new`, Buffer.concat([bytes.subarray(0, bytes.length - 200), Buffer.from('% rewritten\n')]));
        renameSync(`${own}.new`, own);
      },
      refusal: CHANGED,
    },
    { name: 'deleted', change: (own) => rmSync(own), refusal: gone },
    {
      name: 'saved by another document',
      change: async (own) => {
        const other = await openDoc(own, at);
        await addMarkups(other, [LENGTH], at);
        assert.equal((await call('save_doc', { doc: other, copy: false }, at)).written, true);
        await call('close_pdf', { doc: other }, at);
      },
      refusal: CHANGED,
    },
  ];
  for (const c of cases) {
    for (const copy of [false, true]) {
      const label = `${c.name}, ${copy ? 'Save a copy' : 'Save as'}`;
      const folder = freshFolder(`changed-${c.name.replaceAll(' ', '-')}-${copy}`);
      const own = path.join(folder, 'plan.pdf');
      copyFileSync(sample, own);
      const original = readFileSync(own);
      const doc = await openDoc(own, at);
      const added = await addMarkups(doc, [CLOUD], at);
      await c.change(own);
      const onDisk = existsSync(own) ? readFileSync(own) : null;

      await assert.rejects(call('save_doc', { doc, copy: false }, at), (e) => e === c.refusal, label);
      const target = path.join(folder, 'kept markups.pdf');
      const saved = await call('save_doc', { doc, dest: target, copy }, at);
      assert.equal(saved.path, target, label);
      assert.equal(saved.written, true, label);
      const written = readFileSync(target);
      assert.ok(written.length > original.length, label);
      assert.deepEqual(written.subarray(0, original.length), original, `${label}: the file as opened, then the markups`);
      qpdfCheck(target);
      if (onDisk === null) assert.equal(existsSync(own), false, label);
      else assert.deepEqual(readFileSync(own), onDisk, `${label}: the own file is left as the other program made it`);
      assert.deepEqual(leftovers(folder), [], label);
      await call('close_pdf', { doc }, at);

      const reopened = await openDoc(target, at);
      const state = await call('markups_state', { doc: reopened }, at);
      assert.deepEqual(rounded(state.markups), rounded(added), `${label}: the markups are in the new file`);
      await call('close_pdf', { doc: reopened }, at);
    }
  }
});

const COMPRESS = ['--object-streams=generate', '--compress-streams=y', '--recompress-flate', '--compression-level=9',
  '--remove-unreferenced-resources=yes'];

test('a stand-in qpdf on PATH is handed its arguments on standard input only', async () => {
  const folder = freshFolder('stand-in');
  const bin = freshFolder('stand-in-bin');
  writeFileSync(path.join(bin, 'qpdf'), `#!/bin/sh
printf '%s\n' "$@" >> '${bin}/argv'
input=$(cat)
printf '%s\n---\n' "$input" >> '${bin}/stdin'
in=$(printf '%s\n' "$input" | tail -n 2 | head -n 1)
out=$(printf '%s\n' "$input" | tail -n 1)
cp "$in" "$out"
`);
  chmodSync(path.join(bin, 'qpdf'), 0o755);
  const plan = {
    security: { kind: 'set', value: { userPassword: 'open sesame', ownerPassword: '', allowPrint: true,
      allowCopy: false, allowEdit: false, allowComments: true, allowForms: true } },
    optimize: { linearize: true },
    prune: true,
  };
  const at = await startHost({ PATH: `${bin}:${process.env.PATH}`, VELMO_TEST_SAVE_PLAN: JSON.stringify(plan) });
  const own = path.join(folder, 'Site.PDF');
  copyFileSync(sample, own);
  const doc = await openDoc(own, at);
  await call('save_doc', { doc, copy: false }, at);
  const temp = path.join(folder, 'Site.pdf.velmo-tmp');
  const step = path.join(folder, 'Site.pdf.velmo-step');
  const runs = readFileSync(path.join(bin, 'stdin'), 'utf8').split('---\n').filter(Boolean).map((r) => r.split('\n').slice(0, -1));
  assert.deepEqual(runs, [
    ['--encrypt', 'open sesame', 'open sesame', '256', '--print=full', '--extract=n', '--modify=annotate', '--', temp, step],
    ['--password=open sesame', ...COMPRESS, '--linearize', temp, step],
  ]);
  assert.equal(readFileSync(path.join(bin, 'argv'), 'utf8'), '@-\n@-\n', 'no password on a command line');
  assert.deepEqual(leftovers(folder), []);
  await call('close_pdf', { doc }, at);
});

test('with the real qpdf the saved file is protected with 256-bit AES, compressed, and opens with its password', async () => {
  const folder = freshFolder('real-qpdf');
  const plan = {
    security: { kind: 'set', value: { userPassword: 'u1', ownerPassword: 'o1', allowPrint: false, allowCopy: true,
      allowEdit: true, allowComments: true, allowForms: true } },
    optimize: { linearize: false },
    prune: false,
  };
  const at = await startHost({ VELMO_TEST_SAVE_PLAN: JSON.stringify(plan) });
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const doc = await openDoc(own, at);
  const copy = path.join(folder, 'protected.pdf');
  await call('save_doc', { doc, dest: copy, copy: false }, at);
  execFileSync('qpdf', ['--password=u1', '--check', copy], { encoding: 'utf8' });
  const shown = execFileSync('qpdf', ['--password=o1', '--show-encryption', copy], { encoding: 'utf8' });
  assert.match(shown, /R = 6/);
  assert.match(shown, /print high resolution: not allowed/);
  await assert.rejects(call('open_pdf', { path: copy }, at), (e) => e === 'password');
  const reopened = await call('open_pdf', { path: copy, password: 'u1' }, at);
  await call('close_pdf', { doc: reopened.id }, at);
  assert.deepEqual(leftovers(folder), []);
  await call('close_pdf', { doc }, at);
});

test('a protected full save carries the markups, encrypted with the file, and they open with its password', async () => {
  const folder = freshFolder('protected-markups');
  const plan = {
    security: { kind: 'set', value: { userPassword: 'u2', ownerPassword: 'o2', allowPrint: true, allowCopy: true,
      allowEdit: true, allowComments: true, allowForms: true } },
    optimize: { linearize: false },
    prune: false,
  };
  const at = await startHost({ VELMO_TEST_SAVE_PLAN: JSON.stringify(plan) });
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const doc = await openDoc(own, at);
  const added = await addMarkups(doc, [LENGTH, CLOUD], at);
  const target = path.join(folder, 'protected.pdf');
  const saved = await call('save_doc', { doc, dest: target, copy: false }, at);
  assert.equal(saved.meta.dirty, false);
  execFileSync('qpdf', ['--password=u2', '--check', target], { encoding: 'utf8' });
  await call('close_pdf', { doc }, at);

  const reopened = await call('open_pdf', { path: target, password: 'u2' }, at);
  let state;
  for (let i = 0; i < 500 && (state = await call('markups_state', { doc: reopened.id }, at)).meta.load.state === 'loading'; i++)
    await new Promise((r) => setTimeout(r, 10));
  assert.deepEqual(rounded(state.markups), rounded(added));
  await call('close_pdf', { doc: reopened.id }, at);
  assert.deepEqual(leftovers(folder), []);
});

test('without qpdf a save that needs it says so and writes nothing', async () => {
  const folder = freshFolder('no-qpdf');
  const empty = freshFolder('no-qpdf-bin');
  const plan = { security: { kind: 'remove' }, optimize: null, prune: false };
  const at = await startHost({ PATH: empty, VELMO_TEST_SAVE_PLAN: JSON.stringify(plan) });
  const own = path.join(folder, 'plan.pdf');
  copyFileSync(sample, own);
  const original = readFileSync(own);
  const doc = await openDoc(own, at);
  await assert.rejects(call('save_doc', { doc, copy: false }, at), (e) => e === 'qpdf is missing from this install');
  assert.deepEqual(readFileSync(own), original);
  assert.deepEqual(leftovers(folder), []);
  await call('close_pdf', { doc }, at);
});

test('a document closed while its save waits for another save is not saved', async () => {
  const folder = freshFolder('queued');
  const bin = freshFolder('queued-bin');
  const gate = path.join(bin, 'gate');
  execFileSync('mkfifo', [gate]);
  // Holds the first save (and with it the change lock) until the test opens the gate.
  writeFileSync(path.join(bin, 'qpdf'), `#!/bin/sh
input=$(cat)
touch '${bin}/started'
cat '${gate}' > /dev/null
in=$(printf '%s\\n' "$input" | tail -n 2 | head -n 1)
out=$(printf '%s\\n' "$input" | tail -n 1)
cp "$in" "$out"
`);
  chmodSync(path.join(bin, 'qpdf'), 0o755);
  const plan = { security: { kind: 'keep' }, optimize: { linearize: false }, prune: false };
  const at = await startHost({ PATH: `${bin}:${process.env.PATH}`, VELMO_TEST_SAVE_PLAN: JSON.stringify(plan) });
  const first = path.join(folder, 'first.pdf');
  const second = path.join(folder, 'second.pdf');
  copyFileSync(sample, first);
  copyFileSync(sample, second);
  const original = readFileSync(second);
  const a = await openDoc(first, at);
  const b = await openDoc(second, at);

  const savingA = call('save_doc', { doc: a, copy: false }, at);
  // A is inside qpdf, holding the change lock and the sessions.
  while (!existsSync(path.join(bin, 'started'))) await new Promise((r) => setTimeout(r, 5));
  // B queues behind A; the close that follows waits for A's write too. In
  // either order B finds its document closed.
  const savingB = call('save_doc', { doc: b, copy: false }, at).then(() => 'saved', (e) => e);
  const closing = call('close_pdf', { doc: b }, at);
  writeFileSync(gate, '');  // A goes on
  await savingA;
  await closing;
  assert.equal(await savingB, 'document is closed');
  assert.deepEqual(readFileSync(second), original);
  assert.deepEqual(leftovers(folder), []);
  await call('close_pdf', { doc: a }, at);
});

/** A PDF whose page tree lists its one A3 sheet object twice, as some tools write it. */
function sharedPagePdf(file) {
  const content = 'BT /F1 36 Tf 100 700 Td (Shared sheet) Tj ET';
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1191 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
}

test('each listing of a page object the tree names twice keeps its own markups through a save', async () => {
  for (const [name, env] of [['markups only', { VELMO_TEST_SAVE_IN_FULL: undefined }], ['in full', {}]]) {
    const at = await startHost(env);
    const folder = freshFolder(`shared-page-${name.replace(' ', '-')}`);
    const own = path.join(folder, 'sheets.pdf');
    sharedPagePdf(own);
    const doc = await openDoc(own, at);
    await addMarkups(doc, [LENGTH, { ...CLOUD, page: 1 }], at);
    assert.equal((await call('save_doc', { doc, copy: false }, at)).written, true, name);
    await call('close_pdf', { doc }, at);

    const check = execFileSync('qpdf', ['--check', own], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    assert.match(check, /No syntax or stream encoding errors/, name);
    assert.match(execFileSync('pdfinfo', [own], { encoding: 'utf8' }), /Pages:\s+2\n/, name);
    for (const page of ['1', '2'])
      assert.match(execFileSync('pdftotext', ['-f', page, '-l', page, own, '-'], { encoding: 'utf8' }), /Shared sheet/);
    assert.deepEqual(annotsByPage(own).map((annots) => annots.map((a) => a.subtype)), [['/Line'], ['/Polygon']], name);
    const reopened = await openDoc(own, at);
    const { markups } = await call('markups_state', { doc: reopened }, at);
    assert.deepEqual(markups.map((m) => [m.kind, m.page]), [['length', 0], ['cloud', 1]], name);
    await call('close_pdf', { doc: reopened }, at);
  }
});
