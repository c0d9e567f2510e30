// Text recognition through the test host, the real engine and the real
// Tesseract: a sheet scanned at 300 dpi (drawn by poppler, put back as one
// picture) is read word by word and by a dragged box; the language list, the
// skip rule and the refusals answer as the app shows them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { hostCommand, startTestHost, stopChild } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');

let dir;
let host;
let base;

const call = (cmd, args = {}) => hostCommand(base, cmd, args);

/** A PDF of numbered objects, object 1 the catalog; streams given as Buffers. */
function writePdf(file, objects) {
  const parts = [Buffer.from('%PDF-1.7\n', 'latin1')];
  let length = parts[0].length;
  const offsets = [];
  for (const [i, body] of objects.entries()) {
    offsets.push(length);
    const chunk = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`, 'latin1'),
      Buffer.isBuffer(body) ? body : Buffer.from(body, 'latin1'), Buffer.from('\nendobj\n', 'latin1')]);
    parts.push(chunk);
    length += chunk.length;
  }
  let tail = `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) tail += `${String(at).padStart(10, '0')} 00000 n \n`;
  tail += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${length}\n%%EOF\n`;
  parts.push(Buffer.from(tail, 'latin1'));
  writeFileSync(file, Buffer.concat(parts));
  return file;
}

const stream = (dict, data) => Buffer.concat([
  Buffer.from(`<< ${dict} /Length ${data.length} >>\nstream\n`, 'latin1'), Buffer.from(data), Buffer.from('\nendstream', 'latin1'),
]);

/** An A4 page of Helvetica text. */
function textPdf(file, content) {
  return writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    stream('', Buffer.from(content, 'latin1')),
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
}

/** The page of `source` as a scanned sheet: poppler draws it in grey, the picture fills a page of its own. */
function scannedPdf(source, file) {
  const stem = path.join(dir, 'scan');
  execFileSync('pdftoppm', ['-r', '300', '-gray', '-singlefile', source, stem]);
  const pgm = readFileSync(`${stem}.pgm`);
  // P5 header: magic, width, height, maximum, each followed by white space.
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(pgm[at]))) at++;
    let word = '';
    while (!/\s/.test(String.fromCharCode(pgm[at]))) word += String.fromCharCode(pgm[at++]);
    fields.push(word);
  }
  const [, width, height] = fields.map(Number);
  const pixels = pgm.subarray(at + 1);
  return writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>',
    stream('', Buffer.from('q 595 0 0 842 0 0 cm /Im Do Q', 'latin1')),
    stream(`/Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceGray /BitsPerComponent 8`, pixels),
  ]);
}

/** pdftotext's word boxes of a file: {text: [x0, y0, x1, y1]}. */
function popplerWords(file) {
  const html = execFileSync('pdftotext', ['-bbox', file, '-']).toString();
  const out = {};
  for (const m of html.matchAll(/<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)<\/word>/g))
    out[m[5]] = m.slice(1, 5).map(Number);
  return out;
}

before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'velmo-ocr-'));
  ({ host, base } = await startTestHost({ dir, env: { LANG: 'C.UTF-8' }, stderr: 'inherit' }));
});

after(async () => {
  await stopChild(host);
  if (dir) rmSync(dir, { recursive: true, force: true });
});

const open = (file) => call('open_pdf', { path: file, password: null, markups: false });

test('recognition is offered with the installed languages', async () => {
  assert.equal(await call('ocr_available'), true);
  const languages = await call('ocr_languages');
  assert.ok(languages.some((l) => l.tag === 'en' && l.name === 'English'), JSON.stringify(languages));
});

test('a scanned sheet is read word by word where its words stand', async () => {
  const original = textPdf(path.join(dir, 'text.pdf'),
    'BT /F1 26 Tf 60 720 Td (GROUND FLOOR PLAN) Tj 0 -50 Td (SCALE 1:100) Tj ET');
  const scan = scannedPdf(original, path.join(dir, 'scanned.pdf'));
  const doc = await open(scan);
  const truth = popplerWords(original);
  const words = await call('ocr_page', { doc: doc.id, uid: doc.pages[0].uid, lang: 'en-GB', skipIfText: true });
  // Readings of tiles cut through neighbouring letters may keep a stray mark
  // such as "-" at a word's edge, so words are matched by their letters.
  const letters = (t) => t.replace(/[^A-Za-z0-9]/g, '');
  for (const text of ['GROUND', 'FLOOR', 'PLAN', 'SCALE']) {
    const word = words.find((w) => letters(w.text) === text);
    assert.ok(word, `${text} in ${JSON.stringify(words.map((w) => w.text))}`);
    const [x0, , x1] = truth[text];
    // A stray mark widens the box on its side only.
    if (word.text === text) assert.ok(Math.abs(word.rect[0] - x0) < 3.5, `${text} starts at ${word.rect[0]}, poppler says ${x0}`);
    else assert.ok(word.rect[0] < x0 && x0 - word.rect[0] < 15, `${word.text} starts at ${word.rect[0]}, poppler says ${x0}`);
    assert.ok(Math.abs(word.rect[0] + word.rect[2] - x1) < 3.5, `${text} ends at ${word.rect[0] + word.rect[2]}, poppler says ${x1}`);
  }

  // A box dragged around the first line.
  const [gx0, gy0] = truth.GROUND;
  const [, , px1, py1] = truth.PLAN;
  const scanText = await call('scan_region', {
    doc: doc.id, uid: doc.pages[0].uid, area: [gx0 - 6, gy0 - 6, px1 - gx0 + 12, py1 - gy0 + 12],
  });
  assert.equal(scanText.uid, doc.pages[0].uid);
  assert.deepEqual(scanText.lines.map((l) => l.text), ['GROUND FLOOR PLAN']);
  assert.ok(scanText.paper.every((c) => c >= 250), `paper ${scanText.paper}`);
  assert.ok(scanText.ink.every((c) => c < 80), `ink ${scanText.ink}`);
  await call('close_pdf', { doc: doc.id });
});

test('a sheet with its own text is skipped when asked, and refusals say why', async () => {
  const doc = await open(textPdf(path.join(dir, 'typed.pdf'), 'BT /F1 20 Tf 72 700 Td (A TYPED SHEET WITH ENOUGH TEXT) Tj ET'));
  const uid = doc.pages[0].uid;
  assert.equal(await call('ocr_page', { doc: doc.id, uid, lang: null, skipIfText: true }), null);
  // Its text is sound, so it is not in the picture recognised: nothing else is there.
  assert.deepEqual(await call('ocr_page', { doc: doc.id, uid, skipIfText: false }), []);
  await assert.rejects(call('ocr_page', { doc: doc.id, uid, lang: 'tlh', skipIfText: false }),
    (e) => e === 'Tesseract has no text recognition for that language. Add it in your package manager (the tesseract-ocr language packages).');
  await assert.rejects(call('ocr_page', { doc: doc.id, uid: 999, lang: null, skipIfText: false }), (e) => e === 'page not found');
  // A small box is refused before the engine is asked: the document need not even be open.
  await assert.rejects(call('scan_region', { doc: 4000, uid, area: [10, 10, 7.9, 6] }),
    (e) => e === 'Drag a bigger box around the text.');
  await assert.rejects(call('scan_region', { doc: 4000, uid, area: [10, 10, 8, 6] }), (e) => e === 'document is closed');
  await assert.rejects(call('scan_region', { doc: doc.id, uid, area: [10, 10, 8] }), (e) => /area/.test(e));
  await call('close_pdf', { doc: doc.id });
});
