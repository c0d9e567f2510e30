// Output from sheets through the page, the test host and the real engine:
// pictures of chosen sheets (sizes checked against pdftoppm), a split into
// PDFs (qpdf), four sheets to a page (pdfinfo, pdftotext -bbox), e-mailing a
// copy through a stand-in xdg-email, and the export dialog as it looks.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { commandMissing, openDrawingInPage, startPageSession, writePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const skip = !existsSync(path.join(buildDir, 'velmo-test'))
  ? 'no velmo-test in the build'
  : await commandMissing(buildDir, 'export_page_picture');

let session;
let act;
let set;

// Four sheets of real drawing sizes, labelled A-101 … A-104: an A1 landscape,
// an A4 portrait, an A4 turned a quarter (shown landscape), and an A1 whose
// crop box starts away from the origin.
const SHEETS = [
  { box: '/MediaBox [0 0 2384 1684]', text: 'SheetOne', shown: [2384, 1684] },
  { box: '/MediaBox [0 0 595 842]', text: 'SheetTwo', shown: [595, 842] },
  { box: '/MediaBox [0 0 595 842] /Rotate 90', text: 'SheetThree', shown: [842, 595] },
  { box: '/MediaBox [0 0 2384 1684] /CropBox [100 50 1290 892]', text: 'SheetFour', shown: [1190, 842] },
];

function writeSet(file) {
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /D /P (A-) /St 101 >>] >> >>',
    '',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  const kids = [];
  for (const sheet of SHEETS) {
    const x = sheet.box.includes('CropBox') ? 200 : 60;
    const y = sheet.box.includes('CropBox') ? 400 : 300;
    const content = `BT /F1 36 Tf ${x} ${y} Td (${sheet.text}) Tj ET 4 w ${x} ${y - 40} m ${x + 400} ${y - 40} l S`;
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(`<< /Type /Page /Parent 2 0 R ${sheet.box} /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length + 2} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${kids.length} >>`;
  writePdf(file, objects);
  return file;
}

/** Width and height of a PNG file, from its header. */
function pngSize(file) {
  const bytes = readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG', `${file} is a PNG`);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

/** The size pdftoppm gives page `n` (1-based) at 72 dpi from its crop box: the independent reading of the page's shown box. */
function popplerSize(file, n, folder) {
  const prefix = path.join(folder, `poppler-${n}`);
  execFileSync('pdftoppm', ['-r', '72', '-cropbox', '-png', '-singlefile', '-f', String(n), '-l', String(n), file, prefix]);
  return pngSize(`${prefix}.png`);
}

const pageCount = (file) => Number(execFileSync('qpdf', ['--show-npages', file], { encoding: 'utf8' }).trim());

/** Words of a PDF page with their boxes, from pdftotext -bbox. */
function wordsOf(file, page = 1) {
  const html = execFileSync('pdftotext', ['-bbox', '-f', String(page), '-l', String(page), file, '-'], { encoding: 'utf8' });
  const size = /<page width="([\d.]+)" height="([\d.]+)"/.exec(html);
  const words = [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map(
    (m) => ({ text: m[5], x: (Number(m[1]) + Number(m[3])) / 2, y: (Number(m[2]) + Number(m[4])) / 2 }),
  );
  return { width: Number(size[1]), height: Number(size[2]), words };
}

const folder = (name) => {
  const at = path.join(session.dir, name);
  mkdirSync(at, { recursive: true });
  return at;
};

before(async () => {
  if (skip) return;
  session = await startPageSession({
    prefix: 'velmo-output-',
    prepare: (dir) => {
      const stubs = path.join(dir, 'stubs');
      mkdirSync(stubs);
      const script = path.join(stubs, 'xdg-email');
      writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" > '${stubs}/xdg-email.argv'\nexit 0\n`);
      chmodSync(script, 0o755);
      const runtime = path.join(dir, 'runtime');
      mkdirSync(runtime, { mode: 0o700 });
      writeSet(path.join(dir, 'Tower Set.pdf'));
    },
    env: (dir) => ({ PATH: `${path.join(dir, 'stubs')}:${process.env.PATH}`, XDG_RUNTIME_DIR: path.join(dir, 'runtime') }),
  });
  act = session.act;
  set = path.join(session.dir, 'Tower Set.pdf');
  await openDrawingInPage(session.page, set);
});

after(async () => {
  await session?.close();
});

test('exports three sheets as PNG pictures named after the set and the sheet, each of the sheet’s shown size', { skip: skip ?? false }, async () => {
  const out = folder('pictures');
  const written = await act((dir) => window.__velmo.output.exportSheets('png', [0, 2, 3], 72, false, dir), out);
  const names = ['Tower Set A-101.png', 'Tower Set A-103.png', 'Tower Set A-104.png'];
  assert.deepEqual(written, names.map((n) => path.join(out, n)));
  assert.deepEqual(readdirSync(out).sort(), names);
  const compared = folder('poppler');
  for (const [k, sheet] of [0, 2, 3].entries()) {
    const size = pngSize(written[k]);
    assert.deepEqual(size, SHEETS[sheet].shown, `${names[k]} has the sheet's shown size`);
    assert.deepEqual(size, popplerSize(set, sheet + 1, compared), `${names[k]} matches pdftoppm`);
  }
  const toasts = await act(() => window.__velmo.getState().toasts.map((t) => [t.title, t.body, t.action?.label]));
  assert.deepEqual(toasts.at(-1), ['3 pictures exported', out, 'Show']);
  assert.equal(await act(() => window.__velmo.getState().busy), null);
});

test('an exported picture with markups differs from one without them, and a folder that cannot be written stops the export', { skip: skip ?? false }, async () => {
  await act(() => window.__velmo.actions.addMarkups([{ kind: 'rect', page: 0, geom: { t: 'rect', r: [600, 400, 500, 300] } }]));
  const withMarks = folder('with');
  const without = folder('without');
  const [a] = await act((dir) => window.__velmo.output.exportSheets('png', [0], 72, true, dir), withMarks);
  const [b] = await act((dir) => window.__velmo.output.exportSheets('png', [0], 72, false, dir), without);
  const diff = spawnSync('compare', ['-metric', 'AE', a, b, 'null:'], { encoding: 'utf8' });
  const changed = Number(diff.stderr.trim().split(/\s/)[0]);
  assert.ok(changed > 500, `the rectangle's outline changes pixels (${changed})`);
  // Outside the rectangle's outline the pictures agree: crop both to the sheet's far corner.
  const corner = (f) => execFileSync('convert', [f, '-crop', '400x300+1900+1300', '-format', '%#', 'info:'], { encoding: 'utf8' });
  assert.equal(corner(a), corner(b));
  // A folder that is a file cannot take pictures: the export stops with the back end's words.
  const notFolder = path.join(session.dir, 'Tower Set.pdf', 'pictures');
  assert.deepEqual(await act((dir) => window.__velmo.output.exportSheets('jpg', [1], 72, false, dir), notFolder), []);
  const last = await act(() => window.__velmo.getState().toasts.at(-1));
  assert.equal(last.title, 'Export stopped');
  assert.ok(last.body.length > 0, 'the toast says why');
  assert.equal(await act(() => window.__velmo.getState().busy), null);
  await act(() => window.__velmo.actions.undo());
});

test('splits the set into two PDFs of two sheets each, never over an existing file', { skip: skip ?? false }, async () => {
  const out = folder('split');
  const groups = await act(() => {
    const s = window.__velmo.getState();
    const d = s.docs.find((x) => x.id === s.active);
    const g = window.__velmo.output.splitGroups('every', '2', d.pages, []);
    return g.groups.map((group) => group.map((i) => d.pages[i].uid));
  });
  const run = () => act(([dir, g]) => {
    const s = window.__velmo.getState();
    return window.__velmo.output.splitInto(s.active, g, dir);
  }, [out, groups]);
  const first = await run();
  assert.deepEqual(first, [path.join(out, 'Tower Set part 1.pdf'), path.join(out, 'Tower Set part 2.pdf')]);
  assert.deepEqual(first.map(pageCount), [2, 2]);
  const texts = first.map((f) => execFileSync('pdftotext', [f, '-'], { encoding: 'utf8' }));
  assert.match(texts[0], /SheetOne[\s\S]*SheetTwo/);
  assert.match(texts[1], /SheetThree[\s\S]*SheetFour/);
  const again = await run();
  assert.equal(readdirSync(out).length, 4, 'the second split wrote beside the first');
  assert.ok(again.every((f) => !first.includes(f)));
});

test('puts four sheets to a page on one sheet of the first page’s size, in reading order', { skip: skip ?? false }, async () => {
  const dest = path.join(folder('nup'), 'Tower Set (4 per sheet).pdf');
  const written = await act((d) => window.__velmo.output.nUp(2, 2, false, d), dest);
  assert.equal(written, dest);
  const info = execFileSync('pdfinfo', [dest], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+1\n/);
  assert.match(info, /Page size:\s+2384 x 1684 pts/);
  const { width, height, words } = wordsOf(dest);
  const at = (text) => words.find((w) => w.text === text);
  const quadrant = (w) => [w.x < width / 2 ? 'left' : 'right', w.y < height / 2 ? 'top' : 'bottom'].join(' ');
  assert.deepEqual(
    ['SheetOne', 'SheetTwo', 'SheetThree', 'SheetFour'].map((t) => quadrant(at(t))),
    ['left top', 'right top', 'left bottom', 'right bottom'],
  );
  const s = await act(() => {
    const state = window.__velmo.getState();
    return { path: state.docs.find((d) => d.id === state.active).path, toast: state.toasts.at(-1).title };
  });
  assert.deepEqual(s, { path: dest, toast: '4 pages per sheet' });
  await act((p) => {
    const state = window.__velmo.getState();
    const back = state.docs.find((d) => d.path === p);
    window.__velmo.setState({ active: back.id });
  }, set);
});

test('e-mails a copy through xdg-email with the copy attached', { skip: skip ?? false }, async () => {
  await act(() => window.__velmo.output.emailCopy());
  const argv = readFileSync(path.join(session.dir, 'stubs', 'xdg-email.argv'), 'utf8').trimEnd().split('\n');
  assert.deepEqual(argv.slice(0, 3), ['--subject', 'Tower Set', '--attach']);
  assert.equal(argv.length, 4);
  assert.equal(path.basename(argv[3]), 'Tower Set.pdf');
  assert.ok(argv[3].startsWith(path.join(session.dir, 'runtime')), 'the copy lies in the runtime folder');
  assert.equal(pageCount(argv[3]), 4);
  const last = await act(() => window.__velmo.getState().toasts.at(-1).title);
  assert.equal(last, 'Copy handed to your mail app');
});

test('saving every picture of a set drawn only with lines and text says there are none', { skip: skip ?? false }, async () => {
  const out = folder('saved pictures');
  await act((dir) => window.__velmo.output.savePictures(dir), out);
  const last = await act(() => window.__velmo.getState().toasts.at(-1));
  assert.deepEqual([last.kind, last.title], ['info', 'No pictures to save']);
  assert.deepEqual(readdirSync(out), []);
});

test('the export dialog: a bad sheet list disables its button; it looks like a dialog', { skip: skip ?? false }, async () => {
  const page = session.page;
  await act(() => window.__velmo.setState({ dialog: 'exportPages', toasts: [] }));
  const dialog = page.getByRole('dialog', { name: 'Export sheets' });
  await dialog.waitFor();
  assert.equal(await dialog.getByRole('radio', { name: /All 4/ }).isChecked(), true);
  await dialog.getByRole('textbox', { name: 'Sheets to use' }).fill('7');
  assert.equal(await dialog.getByRole('alert').textContent(), 'There are 4 sheets: 7 is outside them');
  assert.equal(await dialog.getByRole('button', { name: 'Choose a folder…' }).isDisabled(), true);
  await dialog.getByRole('textbox', { name: 'Sheets to use' }).fill('A-102, 4-3');
  assert.equal(await dialog.getByRole('button', { name: 'Choose a folder…' }).isDisabled(), false);
  const shot = path.join(buildDir, 'export-dialog-screenshot.png');
  await page.screenshot({ path: shot });
  const box = await dialog.boundingBox();
  assert.ok(box.width > 200 && box.height > 200, 'the dialog has room for its choices');
  // The panel stands out from the dimmed window around it.
  const gray = (x, y) =>
    Number(execFileSync('convert', [shot, '-crop', `1x1+${Math.round(x)}+${Math.round(y)}`, '-colorspace', 'gray', '-format', '%[fx:int(255*p{0,0})]', 'info:'], { encoding: 'utf8' }));
  assert.ok(Math.abs(gray(box.x + 6, box.y + box.height - 6) - gray(box.x - 20, box.y + box.height - 6)) > 20);
  await page.keyboard.press('Escape');
  assert.equal(await act(() => window.__velmo.getState().dialog), null);
});
