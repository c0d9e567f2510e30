// The editor's file tools through the real back end: combining, n-up,
// the optimise preview, exports and e-mailing a copy through xdg-email.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { hostCommand, scratchSpace, solidPng, startTestHost, writePdf } from './support.mjs';
import {
  afterHandOffWaitMs, endedAndReaped, killStayingMail, processThere, settlesWithin, stayingMailPid, stayingMailScript,
} from './mail_stand_in.mjs';

const space = scratchSpace('ostrane-file-tools-');

function pagesPdf(file, count) {
  const kids = [...Array(count).keys()].map((i) => `${4 + 2 * i} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${count} >>`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  for (let i = 0; i < count; i += 1) {
    const content = `BT /F1 24 Tf 72 700 Td (Page ${i + 1}) Tj ET`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${5 + 2 * i} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  writePdf(file, objects);
}

// A folder for PATH holding qpdf and, when given, an xdg-email script.
function toolFolder(xdgEmail) {
  const dir = space.tempDir();
  symlinkSync('/usr/bin/qpdf', path.join(dir, 'qpdf'));
  if (xdgEmail) {
    writeFileSync(path.join(dir, 'xdg-email'), xdgEmail);
    chmodSync(path.join(dir, 'xdg-email'), 0o755);
  }
  return dir;
}

async function startHost(pathFolder, settings = null) {
  const runtime = space.tempDir();
  chmodSync(runtime, 0o700);
  const user = space.freshUser('ostrane', { XDG_RUNTIME_DIR: runtime, PATH: pathFolder ?? process.env.PATH });
  if (settings) {
    mkdirSync(user.appDir, { recursive: true });
    writeFileSync(path.join(user.appDir, 'settings.json'), JSON.stringify(settings));
  }
  const { host, base } = await startTestHost({ dir: user.home, config: user.env.XDG_CONFIG_HOME, app: 'ostrane', settings: null, env: user.env });
  space.children.push(host);
  const call = (cmd, a = {}) => hostCommand(base, cmd, a);
  const refused = (cmd, a = {}) => hostCommand(base, cmd, a).then((v) => assert.fail(`${cmd} answered ${JSON.stringify(v)}`), (e) => String(e?.message ?? e));
  return { call, refused, runtime };
}

test('combining, n-up and the preview answer through their commands', async () => {
  const host = await startHost();
  const dir = space.tempDir();
  const x = path.join(dir, 'x.pdf');
  pagesPdf(x, 5);
  assert.match(await host.refused('combine_files', { paths: [] }), /no files/);
  const combined = await host.call('combine_files', { paths: [x, x] });
  assert.equal(combined.name, 'x (combined).pdf');
  assert.deepEqual(combined.pages.map((p) => p.uid), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
  assert.equal(combined.untitled, true);
  assert.equal(combined.dirty, true);
  const booklet = await host.call('n_up', { doc: combined.id, cols: 2, rows: 1, booklet: true });
  assert.equal(booklet.name, 'x (combined) (booklet).pdf');
  assert.equal(booklet.pages.length, 6);
  assert.match(await host.refused('n_up', { doc: combined.id, cols: 256, rows: 1, booklet: false }), /invalid value/);
  assert.match(await host.refused('n_up', { doc: 99, cols: 2, rows: 1, booklet: false }), /document not found/);

  const sizes = await host.call('optimize_preview', { doc: combined.id, linearize: true, shrink: null });
  assert.ok(Array.isArray(sizes) && sizes.length === 2 && sizes.every((n) => Number.isInteger(n) && n > 0), JSON.stringify(sizes));
  assert.ok(await host.refused('optimize_preview', { doc: combined.id, linearize: false, shrink: { dpi: 150, quality: 256 } }));
  assert.deepEqual((await host.call('optimize_preview', { doc: combined.id, linearize: false, shrink: { dpi: 150, quality: 75 } })).length, 2);

  const pictures = path.join(dir, 'pictures');
  assert.equal(await host.call('export_images', { doc: combined.id, uids: [3], dir: pictures, format: 'jpg', dpi: 50 }), 1);
  assert.equal(await host.call('export_images', { doc: combined.id, uids: [3], dir: pictures, format: 'jpg', dpi: 50 }), 1);
  assert.ok(existsSync(path.join(pictures, 'x (combined) p03.jpg')));
  assert.ok(existsSync(path.join(pictures, 'x (combined) p03 (2).jpg')));
  const picked = path.join(dir, 'picked.pdf');
  assert.equal(await host.call('export_pages', { doc: combined.id, uids: [2, 1], dest: picked }), null);
  assert.equal(readFileSync(picked, 'latin1').slice(0, 5), '%PDF-');
  assert.deepEqual(await host.call('blank_pages', { doc: combined.id }), []);
});

test('an e-mailed copy goes to xdg-email from a private folder, or comes back as its path', async () => {
  const dir = space.tempDir();
  const argsFile = path.join(dir, 'xdg-email.args');
  const mailer = toolFolder(`#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done > '${argsFile}'\nexit 0\n`);
  const host = await startHost(mailer, { lockSignatures: false });
  const file = path.join(dir, 'plan.pdf');
  pagesPdf(file, 2);
  const doc = (await host.call('open_pdf', { path: file })).id;
  assert.equal(await host.call('email_copy', { doc, name: 'Q1: plan?.pdf' }), 'sent');
  const folder = path.join(host.runtime, 'Ostrane email');
  const copy = path.join(folder, 'Q1_ plan_.pdf');
  assert.deepEqual(readFileSync(argsFile, 'utf8').split('\n').slice(0, 4), ['--subject', 'Q1_ plan_.pdf', '--attach', copy]);
  assert.equal(statSync(folder).mode & 0o777, 0o700);
  assert.equal(readFileSync(copy, 'latin1').slice(0, 5), '%PDF-');
  const state = await host.call('doc_state', { doc });
  assert.equal(state.path, file, 'the open document keeps its own path');
  assert.equal(state.dirty, false);

  const failing = await startHost(toolFolder('#!/bin/sh\nexit 3\n'));
  const doc2 = (await failing.call('open_pdf', { path: file })).id;
  assert.equal(await failing.call('email_copy', { doc: doc2, name: 'Scan 3' }), path.join(failing.runtime, 'Ostrane email', 'Scan 3.pdf'));

  const without = await startHost(toolFolder(null));
  const doc3 = (await without.call('open_pdf', { path: file })).id;
  const kept = await without.call('email_copy', { doc: doc3, name: 'REPORT.PDF' });
  assert.equal(kept, path.join(without.runtime, 'Ostrane email', 'REPORT.PDF'));
  assert.ok(existsSync(kept));
  // A name longer than the system takes is cut before its ending.
  const long = `${'Quarterly site survey '.repeat(14)}.pdf`;
  const cut = await without.call('email_copy', { doc: doc3, name: long });
  assert.equal(path.dirname(cut), path.join(without.runtime, 'Ostrane email'));
  assert.ok(path.basename(cut).endsWith('.pdf') && long.startsWith(path.basename(cut).slice(0, -4)), cut);
  assert.ok(Buffer.byteLength(path.basename(cut)) <= 255, cut);
  assert.equal(readFileSync(cut, 'latin1').slice(0, 5), '%PDF-');
  assert.match(await without.refused('email_copy', { doc: 77, name: 'x' }), /document is closed/);
});

test('a mail program that stays open has the copy: the command answers after a short wait and the program is reaped when it ends', async () => {
  const dir = space.tempDir();
  const argsFile = path.join(dir, 'xdg-email.args');
  const pidFile = path.join(dir, 'xdg-email.pid');
  const host = await startHost(toolFolder(stayingMailScript(argsFile, pidFile)));
  const file = path.join(dir, 'letter.pdf');
  pagesPdf(file, 1);
  const doc = (await host.call('open_pdf', { path: file })).id;
  try {
    const answer = await settlesWithin(host.call('email_copy', { doc, name: 'Letter' }), afterHandOffWaitMs, 'email_copy');
    assert.equal(answer, 'sent');
    const copy = path.join(host.runtime, 'Ostrane email', 'Letter.pdf');
    assert.deepEqual(readFileSync(argsFile, 'utf8').split('\n').slice(0, 4), ['--subject', 'Letter', '--attach', copy]);
    assert.equal(readFileSync(copy, 'latin1').slice(0, 5), '%PDF-');
    const pid = stayingMailPid(pidFile);
    assert.ok(pid && processThere(pid), 'the answer came while the mail program still ran');
    assert.equal((await host.call('doc_state', { doc })).path, file);
    assert.ok(await endedAndReaped(pid), 'the ended mail program is not left a zombie');
  } finally {
    killStayingMail(pidFile);
  }
});

// What qpdf reads of a file's first page: its annotations' names and how many
// pictures its content draws.
function firstPage(file) {
  const json = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=pages', '--json-key=objects', file], { encoding: 'utf8' }));
  const resolve = (v) => (typeof v === 'string' && / R$/.test(v) ? json.objects[v] : v);
  const page = resolve(json.pages[0].object);
  const names = (resolve(page['/Annots']) ?? []).map((ref) => resolve(ref)['/NM']);
  return { names, pictures: json.pages[0].images.length };
}

// The red of the signature, where the page shows it, in the file as poppler draws it.
function redAt(file, [x, y]) {
  const ppm = execFileSync('pdftoppm', ['-r', '72', '-f', '1', '-l', '1', '-x', String(x), '-y', String(y), '-W', '1', '-H', '1', file]);
  const [r, g, b] = ppm.subarray(ppm.length - 3);
  return r > 180 && g < 90 && b < 90;
}

test('the mailed copy and exported pages lock the signatures placed in them only when the user has signatures locked', async () => {
  const dir = space.tempDir();
  const file = path.join(dir, 'contract.pdf');
  pagesPdf(file, 1);
  const png = (await solidPng(60, 30, [220, 30, 30])).toString('base64');
  for (const lockSignatures of [true, false]) {
    const host = await startHost(toolFolder(null), { lockSignatures });
    const doc = (await host.call('open_pdf', { path: file })).id;
    const rect = [100, 200, 120, 60];
    await host.call('edit_doc', { doc, edit: { kind: 'addAnnot', uid: 1, spec: { kind: 'image', rect, png, label: 'Signature' } } });
    const [signature] = await host.call('list_annots', { doc, uid: 1 });
    const copy = await host.call('email_copy', { doc, name: `signed ${lockSignatures}` });
    const mailed = firstPage(copy);
    if (lockSignatures) {
      assert.deepEqual(mailed, { names: [], pictures: 1 }, 'locked: the signature is page content');
    } else {
      assert.deepEqual(mailed, { names: [signature.id], pictures: 0 }, 'not locked: the signature stays an annotation');
    }
    assert.ok(redAt(copy, [rect[0] + 60, rect[1] + 30]), `the signature shows where it was placed (locked: ${lockSignatures})`);
    assert.ok(!redAt(copy, [rect[0] - 20, rect[1] + 30]));
    // Page export follows the lock the last save was given.
    const exported = path.join(dir, `exported ${lockSignatures}.pdf`);
    assert.equal(await host.call('export_pages', { doc, uids: [1], dest: exported }), null);
    assert.deepEqual(firstPage(exported), mailed, 'the exported page as the mailed one');
    // The open document keeps its signature as an annotation either way.
    assert.deepEqual((await host.call('list_annots', { doc, uid: 1 })).map((a) => a.id), [signature.id]);
    execFileSync('qpdf', ['--check', copy]);
  }
});
