// The file tools through the test host and the real engine: n-up and
// booklets, exporting pages, combining, repairing with qpdf, measuring
// compression, e-mailing a copy through a stand-in xdg-email, saving
// pictures, attached files, page numbering and the document tools' state.
// Every written file is read back with poppler or qpdf.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { hostCommand, openLoaded, startTestHost, writePdf as writeObjects } from './support.mjs';
import {
  afterHandOffWaitMs, endedAndReaped, killStayingMail, processThere, settlesWithin, stayingMailPid, stayingMailScript,
} from './mail_stand_in.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');

let dir;
let config;
let runtime;
let stubs;
let base;
const hosts = [];

const call = (cmd, args = {}) => hostCommand(base, cmd, args);
const pdftotext = (file, page) =>
  execFileSync('pdftotext', ['-layout', '-f', String(page), '-l', String(page), file, '-'], { encoding: 'utf8' });
const pageCount = (file) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
const pageSizes = (file) =>
  [...execFileSync('pdfinfo', ['-f', '1', '-l', '999', file], { encoding: 'utf8' })
    .matchAll(/Page\s+\d+ size:\s+([\d.]+ x [\d.]+) pts/g)].map((m) => m[1]);
const numbersOn = (file, page) => [...pdftotext(file, page).matchAll(/Page(\d+)/g)].map((m) => Number(m[1]));

function freshFolder(name) {
  const folder = path.join(dir, name);
  mkdirSync(folder, { recursive: true });
  return folder;
}

/** A PDF written by hand: objects after the catalog (1) and page tree (2); pages numbered "PageN". */
function writePdf(file, { pages = 1, size = [595, 842], catalog = '', extra = [], lines = 0 } = {}) {
  const objects = ['', '', '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const kids = [];
  for (let i = 1; i <= pages; i++) {
    let content = `BT /F1 40 Tf 100 300 Td (Page${i}) Tj ET`;
    for (let l = 0; l < lines; l++) content += `\n${l % 500} ${l % 700} m ${(l * 7) % 500} ${(l * 3) % 700} l S`;
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${size.join(' ')}] ` +
      `/Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length + 2} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  const first = objects.length + 1;
  objects[0] = `<< /Type /Catalog /Pages 2 0 R ${catalog} >>`
    .replace(/#(\d+)/g, (_, n) => String(first + Number(n)));
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  for (const body of extra) objects.push(body.replace(/#(\d+)/g, (_, n) => String(first + Number(n))));
  writeObjects(file, objects);
  return file;
}

/** `pages` pages that all name one embedded TrueType font whose 30,000-byte program no compression makes smaller. */
function writeSharedFont(file, pages) {
  let seed = 11;
  let program = '';
  for (let i = 0; i < 30000; i++) program += String.fromCharCode((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 24);
  const widths = Array(95).fill(600).join(' ');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '',
    `<< /Type /Font /Subtype /TrueType /BaseFont /SheetSans /FirstChar 32 /LastChar 126 /Widths [${widths}] /FontDescriptor 4 0 R >>`,
    '<< /Type /FontDescriptor /FontName /SheetSans /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 5 0 R >>',
    `<< /Length ${program.length} /Length1 ${program.length} >>\nstream\n${program}\nendstream`,
  ];
  const kids = [];
  for (let i = 1; i <= pages; i++) {
    const content = `BT /F1 40 Tf 100 300 Td (Page${i}) Tj ET`;
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length + 2} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  writeObjects(file, objects);
  return file;
}

/** How many distinct embedded font programs qpdf finds in the file. */
const fontPrograms = (file) =>
  new Set([...execFileSync('qpdf', ['--qdf', '--object-streams=disable', file, '-']).toString('latin1')
    .matchAll(/\/FontFile[23]? (\d+) 0 R/g)].map((m) => m[1])).size;
/** The permission bits a saved document gets here. */
const savedMode = () => 0o666 & ~process.umask();
const modeOf = (file) => statSync(file).mode & 0o777;

// Files are opened with openLoaded: writing out needs the markups read.
const noPassword = { password: null };

async function refused(promise) {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error('the command succeeded');
}

/** A stand-in for xdg-email: records its arguments one per line and ends with `code`. */
function standInMail(code) {
  writeStandIn(`#!/bin/sh\nprintf '%s\\n' "$@" > '${stubs}/xdg-email.argv'\nexit ${code}\n`);
}

/** The stand-in xdg-email, first on the host's PATH, made of this script. */
function writeStandIn(text) {
  const script = path.join(stubs, 'xdg-email');
  writeFileSync(script, text);
  chmodSync(script, 0o755);
}

before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'velmo-files-'));
  config = path.join(dir, 'config');
  runtime = freshFolder('runtime');
  chmodSync(runtime, 0o700);
  stubs = freshFolder('stubs');
  standInMail(0);
  const started = await startTestHost({
    dir, config, env: { XDG_RUNTIME_DIR: runtime, PATH: `${stubs}:${process.env.PATH}` }, stderr: 'inherit',
  });
  hosts.push(started.host);
  base = started.base;
});

after(async () => {
  for (const child of hosts) {
    if (child.exitCode === null && child.signalCode === null) {
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGKILL');
      await gone;
    }
  }
  if (dir && existsSync(dir)) rmSync(dir, { recursive: true, force: true });
});

test('A booklet of eight A4 pages prints as four sheets in folding order; five across is refused', async () => {
  const folder = freshFolder('booklet');
  const source = writePdf(path.join(folder, 'Set.pdf'), { pages: 8 });
  const { id: doc } = await openLoaded(base, source, noPassword);
  const dest = path.join(folder, 'Set (booklet).pdf');
  assert.equal(await call('n_up', { doc, cols: 2, rows: 1, booklet: true, dest }), dest);
  assert.deepEqual(pageSizes(dest), Array(4).fill('842 x 595'));
  assert.deepEqual([1, 2, 3, 4].map((p) => numbersOn(dest, p)), [[8, 1], [2, 7], [6, 3], [4, 5]]);
  assert.equal(await refused(call('n_up', { doc, cols: 5, rows: 1, booklet: true, dest: path.join(folder, 'x.pdf') })),
    'Choose up to four across and four down.');
  assert.equal(await refused(call('n_up', { doc, cols: 2, rows: 2, booklet: false, dest: source })),
    "Choose another file name: Velmo can't write over the file it is reading from.");
  assert.deepEqual(readdirSync(folder).sort(), ['Set (booklet).pdf', 'Set.pdf']);
  assert.deepEqual(readdirSync(runtime).flatMap((f) => readdirSync(path.join(runtime, f))), [], 'no working file left');
});

test('Export pages follows the order of uids; an unknown uid writes nothing', async () => {
  const folder = freshFolder('export');
  const opened = await openLoaded(base, writePdf(path.join(folder, 'Sheets.pdf'), { pages: 5, size: [2384, 1684] }), noPassword);
  const uids = opened.pages.map((p) => p.uid);
  const dest = path.join(folder, 'Sheets (2 sheets).pdf');
  assert.equal(await call('export_pages', { doc: opened.id, uids: [uids[4], uids[0], uids[4]], dest }), dest);
  assert.equal(pageCount(dest), 3);
  assert.deepEqual([1, 2, 3].map((p) => numbersOn(dest, p)), [[5], [1], [5]]);
  assert.deepEqual(pageSizes(dest), Array(3).fill('2384 x 1684'));
  const missing = path.join(folder, 'missing.pdf');
  assert.equal(await refused(call('export_pages', { doc: opened.id, uids: [uids[0], 999], dest: missing })),
    'page not found');
  assert.equal(await refused(call('export_pages', { doc: opened.id, uids: [], dest: missing })), 'Select pages first.');
  assert.equal(existsSync(missing), false);
  const error = await refused(call('export_pages', { doc: opened.id, uids, dest: path.join(folder, 'no', 'such', 'f.pdf') }));
  assert.match(error, /No such file or directory/);
  assert.deepEqual(readdirSync(folder).sort(), ['Sheets (2 sheets).pdf', 'Sheets.pdf']);
});

test('Combining PDFs and pictures; a protected PDF stops it and nothing is written', async () => {
  const folder = freshFolder('combine');
  const a = writePdf(path.join(folder, 'a.pdf'), { pages: 2 });
  const picture = path.join(folder, 'photo.png');
  execFileSync('pdftoppm', ['-png', '-r', '9', '-singlefile', a, picture.slice(0, -4)]);
  const dest = path.join(folder, 'a (combined).pdf');
  assert.equal(await call('combine_files', { paths: [a, picture, a], dest }), dest);
  assert.equal(pageCount(dest), 5);
  assert.deepEqual(numbersOn(dest, 4), [1]);
  const locked = path.join(folder, 'locked.pdf');
  execFileSync('qpdf', ['--encrypt', 'u', 'o', '256', '--', a, locked]);
  const blocked = path.join(folder, 'blocked.pdf');
  assert.equal(await refused(call('combine_files', { paths: [a, locked], dest: blocked })),
    `${locked} is password protected, so it can't be combined.`);
  assert.equal(await refused(call('combine_files', { paths: [], dest: blocked })), 'Choose some files to combine.');
  assert.match(await refused(call('combine_files', { paths: [path.join(folder, 'gone.pdf')], dest: blocked })),
    /^could not read .*gone\.pdf: No such file or directory$/);
  assert.equal(existsSync(blocked), false);
  // The destination may be one of the inputs: they were read first.
  assert.equal(await call('combine_files', { paths: [a, a], dest: a }), a);
  assert.equal(pageCount(a), 4);
  assert.deepEqual(readdirSync(folder).filter((n) => n.includes('velmo-tmp')), []);
});

test('Extracted sheets and combined files hold a font their pages share once, written with the mode of a save', async () => {
  const folder = freshFolder('shared-font');
  const four = writeSharedFont(path.join(folder, 'Four.pdf'), 4);
  const two = writeSharedFont(path.join(folder, 'Two.pdf'), 2);
  assert.equal(fontPrograms(four), 1);
  const opened = await openLoaded(base, four, noPassword);
  const uids = opened.pages.map((p) => p.uid);
  const part = path.join(folder, 'Four (2 sheets).pdf');
  assert.equal(await call('export_pages', { doc: opened.id, uids: [uids[1], uids[3]], dest: part }), part);
  assert.deepEqual([1, 2].map((p) => numbersOn(part, p)), [[2], [4]]);
  assert.equal(fontPrograms(part), 1);
  assert.ok(statSync(part).size < statSync(four).size, `${statSync(part).size} bytes for half of ${statSync(four).size}`);
  const combined = path.join(folder, 'Four (combined).pdf');
  assert.equal(await call('combine_files', { paths: [four, two], dest: combined }), combined);
  assert.equal(pageCount(combined), 6);
  assert.equal(fontPrograms(combined), 2, 'one font program from each file');
  // A second copy of either font program alone would add its 30,000 bytes.
  assert.ok(statSync(combined).size < statSync(four).size + statSync(two).size + 30000, `${statSync(combined).size} bytes`);
  const sheets = path.join(folder, 'Four (4 per sheet).pdf');
  assert.equal(await call('n_up', { doc: opened.id, cols: 2, rows: 2, booklet: false, dest: sheets }), sheets);
  for (const written of [part, combined, sheets]) assert.equal(modeOf(written), savedMode(), written);
});

test('Repair writes a numbered copy each time; a hopeless file gives qpdf\'s words and leaves nothing', async () => {
  const folder = freshFolder('repair');
  const site = writePdf(path.join(folder, 'Site.pdf'), { pages: 2 });
  // Break every offset of the cross-reference table.
  writeFileSync(site, readFileSync(site, 'latin1').replace(/\d{10} 00000 n/g, '0000000003 00000 n'), 'latin1');
  const first = await call('repair_pdf', { path: site, dest: null });
  assert.equal(first, path.join(folder, 'Site (repaired).pdf'));
  assert.equal(await call('repair_pdf', { path: site, dest: null }), path.join(folder, 'Site (repaired) (2).pdf'));
  execFileSync('qpdf', ['--check', first]);
  assert.deepEqual(numbersOn(first, 2), [2]);
  assert.equal(await refused(call('repair_pdf', { path: site, dest: site })),
    "Choose another file name: Velmo can't write over the file it is reading from.");
  const noise = path.join(folder, 'noise.pdf');
  writeFileSync(noise, 'not a PDF at all');
  const error = await refused(call('repair_pdf', { path: noise, dest: null }));
  assert.match(error, /^This PDF is too damaged to repair \(.*noise\.pdf.*\)\.$/);
  assert.deepEqual(readdirSync(folder).sort(), ['Site (repaired) (2).pdf', 'Site (repaired).pdf', 'Site.pdf', 'noise.pdf']);
});

test('Compression preview measures a compressed copy and leaves no working file', async () => {
  const folder = freshFolder('compress');
  // Uncompressed line work, as an old plotter driver writes it.
  const file = writePdf(path.join(folder, 'Plan.pdf'), { pages: 3, size: [2384, 1684], lines: 3000 });
  const { id: doc } = await openLoaded(base, file, noPassword);
  const [before, after] = await call('compress_preview', { doc, linearize: false, shrink: null });
  assert.equal(before, readFileSync(file).length);
  assert.ok(after > 0 && after < before / 2, `${after} < ${before} / 2`);
  const [, linearized] = await call('compress_preview', { doc, linearize: true, shrink: null });
  assert.ok(linearized > after, 'linearising adds its hint tables');
  assert.deepEqual(readdirSync(runtime).flatMap((f) => readdirSync(path.join(runtime, f))), []);
  assert.deepEqual(await call('doc_tools', { doc }),
    { encrypted: false, protect: 'keep', openPassword: false, restricted: false, optimize: null, mail: true });
});

test('E-mail hands a safely named copy to xdg-email; without a mail program the copy\'s path comes back', async () => {
  const folder = freshFolder('mail');
  const file = writePdf(path.join(folder, 'x:y?.pdf'), { pages: 1 });
  const { id: doc } = await openLoaded(base, file, noPassword);
  standInMail(0);
  assert.equal(await call('email_copy', { doc }), 'sent');
  const argv = readFileSync(path.join(stubs, 'xdg-email.argv'), 'utf8').trimEnd().split('\n');
  assert.equal(argv.length, 4);
  assert.deepEqual(argv.slice(0, 3), ['--subject', 'x_y_', '--attach']);
  assert.match(argv[3], new RegExp(`^${runtime}/velmo-\\d+/Velmo email/${doc}-[0-9a-f]+/x_y_\\.pdf$`));
  assert.equal(pageCount(argv[3]), 1);
  standInMail(3);
  const copy = await call('email_copy', { doc });
  assert.notEqual(path.dirname(copy), path.dirname(argv[3]), 'each e-mail has its own folder');
  assert.equal(path.basename(copy), 'x_y_.pdf');
  assert.ok(existsSync(copy));
  assert.equal(await refused(call('email_copy', { doc: 9999 })), 'document is closed');
});

test('E-mail to a mail program that stays open answers "sent" after a short wait; the program is reaped when it ends', async () => {
  const folder = freshFolder('mail-open');
  const file = writePdf(path.join(folder, 'Site.pdf'), { pages: 1 });
  const { id: doc } = await openLoaded(base, file, noPassword);
  const argsFile = path.join(stubs, 'xdg-email.argv');
  const pidFile = path.join(stubs, 'xdg-email.pid');
  writeStandIn(stayingMailScript(argsFile, pidFile));
  try {
    assert.equal(await settlesWithin(call('email_copy', { doc }), afterHandOffWaitMs, 'email_copy'), 'sent');
    const argv = readFileSync(argsFile, 'utf8').trimEnd().split('\n');
    assert.deepEqual(argv.slice(0, 3), ['--subject', 'Site', '--attach']);
    assert.match(argv[3], new RegExp(`^${runtime}/velmo-\\d+/Velmo email/${doc}-[0-9a-f]+/Site\\.pdf$`));
    assert.equal(pageCount(argv[3]), 1);
    const pid = stayingMailPid(pidFile);
    assert.ok(pid && processThere(pid), 'the answer came while the mail program still ran');
    assert.ok(await endedAndReaped(pid), 'the ended mail program is not left a zombie');
  } finally {
    killStayingMail(pidFile);
    standInMail(0);
  }
});

test('Attached files are listed, saved, and opened from their own folder under a safe name', async () => {
  const folder = freshFolder('attached');
  const inner = readFileSync(writePdf(path.join(folder, 'inner.pdf'), { pages: 1 }), 'latin1');
  const file = writePdf(path.join(folder, 'Carrier.pdf'), {
    catalog: '/Names << /EmbeddedFiles << /Names [(..\\\\x.pdf) #0 0 R (run.exe) #2 0 R] >> >>',
    extra: [
      '<< /Type /Filespec /F (..\\\\x.pdf) /UF (..\\\\x.pdf) /EF << /F #1 0 R >> >>',
      `<< /Type /EmbeddedFile /Length ${inner.length} >>\nstream\n${inner}\nendstream`,
      '<< /Type /Filespec /F (run.exe) /UF (run.exe) /EF << /F #3 0 R >> >>',
      '<< /Type /EmbeddedFile /Length 2 >>\nstream\nMZ\nendstream',
    ],
  });
  const { id: doc } = await openLoaded(base, file, noPassword);
  assert.deepEqual(await call('list_attachments', { doc }), [
    { name: '..\\x.pdf', size: inner.length, use: 'velmo' },
    { name: 'run.exe', size: 2, use: 'saveOnly' },
  ]);
  const opened = await call('open_attachment', { doc, name: '..\\x.pdf' });
  assert.match(opened, new RegExp(`^${runtime}/velmo-\\d+/Velmo attachments/${doc}-[0-9a-f]+/x\\.pdf$`));
  assert.equal(readFileSync(opened, 'latin1'), inner);
  assert.equal(await refused(call('open_attachment', { doc, name: 'run.exe' })),
    'Velmo only opens PDFs, pictures, text and Office files without macros. Save it to open it yourself.');
  const saved = path.join(folder, 'out', 'run.exe');
  assert.equal(await call('save_attachment', { doc, name: 'run.exe', dest: saved }), null);
  assert.equal(readFileSync(saved, 'latin1'), 'MZ');
  assert.equal(await refused(call('save_attachment', { doc, name: 'RUN.exe', dest: saved })),
    'That attached file is no longer in the PDF.');
});

test('Page numbering comes back as ranges; properties and pictures of an open drawing', async () => {
  const folder = freshFolder('labels');
  const labelled = writePdf(path.join(folder, 'Labels.pdf'), {
    pages: 5,
    catalog: '/PageLabels << /Nums [0 << /S /D /P (A-) /St 100 >> 3 << /S /D /P (B-) >>] >>',
  });
  const { id: doc } = await openLoaded(base, labelled, noPassword);
  assert.deepEqual(await call('label_ranges', { doc }), [
    { start: 0, style: 'D', prefix: 'A-', first: 100 },
    { start: 3, style: 'D', prefix: 'B-', first: 1 },
  ]);
  const zeros = writePdf(path.join(folder, 'Zeros.pdf'), {
    pages: 2, catalog: '/PageLabels << /Nums [0 << /P (A-007) >> 1 << /P (A-008) >>] >>',
  });
  assert.deepEqual(await call('label_ranges', { doc: (await openLoaded(base, zeros, noPassword)).id }), [
    { start: 0, style: '', prefix: 'A-007', first: 1 },
    { start: 1, style: '', prefix: 'A-008', first: 1 },
  ]);
  const props = await call('doc_properties', { doc });
  assert.equal(props.pages, 5);
  assert.equal(props.version, '1.7');
  assert.equal(props.fileSize, readFileSync(labelled).length);
  assert.deepEqual(props.pageSize, [595, 842]);
  const pictures = path.join(folder, 'pictures');
  assert.equal(await call('save_pictures', { doc, dir: pictures }), 0);
  assert.deepEqual(readdirSync(pictures), []);
  assert.deepEqual(await call('outline_tree', { doc }), []);
});

/** Pixels of page 1 at 20 dpi whose red and blue differ: ink in colour, as markups are drawn. */
function colouredPixels(file) {
  const ppm = execFileSync('pdftoppm', ['-r', '20', '-f', '1', '-l', '1', file]);
  const header = ppm.toString('latin1', 0, 40).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  let count = 0;
  for (let i = header[0].length; i + 2 < ppm.length; i += 3) if (Math.abs(ppm[i] - ppm[i + 2]) > 60) count++;
  return count;
}

test('Markups travel with exported pages as markups, and print onto n-up sheets', async () => {
  const folder = freshFolder('markups');
  const opened = await openLoaded(base, writePdf(path.join(folder, 'Marked.pdf'), { pages: 3 }), noPassword);
  const doc = opened.id;
  const cloud = (page) => ({ kind: 'cloud', page, geom: { t: 'poly', pts: [[100, 100], [400, 100], [400, 300], [100, 300]] } });
  await call('markup_cmd', { doc, cmd: { kind: 'add', drafts: [cloud(0), cloud(2)] } });
  const uids = opened.pages.map((p) => p.uid);

  const exported = path.join(folder, 'Marked (2 sheets).pdf');
  await call('export_pages', { doc, uids: [uids[2], uids[1]], dest: exported });
  const copy = await openLoaded(base, exported, noPassword);
  const markups = (await call('markups_state', { doc: copy.id })).markups;
  assert.deepEqual(markups.map((m) => [m.kind, m.page]), [['cloud', 0]], 'only the chosen pages\' markups, once');
  assert.equal((await call('markups_state', { doc })).markups.length, 2, 'the source keeps its own');

  const sheets = path.join(folder, 'Marked (2 x 1 per sheet).pdf');
  await call('n_up', { doc, cols: 2, rows: 1, booklet: false, dest: sheets });
  assert.equal(pageCount(sheets), 2);
  assert.ok(colouredPixels(sheets) > 20, 'the cloud is drawn into the sheet');
  assert.equal(colouredPixels(writePdf(path.join(folder, 'Plain.pdf'), { pages: 2 })), 0);
});
