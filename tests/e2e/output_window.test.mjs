// Printing in the real velmo window on a virtual X display: the Print dialog
// prints one sheet of a set, with its markup, through WebKit's print dialog
// to a PDF file (VELMO_TEST_PRINT_TO). The printed page is read back with
// pdfinfo, pdftotext and pdftoppm, and kept as a picture beside the build.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { endWindowDisplay, parsePpm, probeSource, reported, startWindow, startWindowDisplay, stopChild, writePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = existsSync(velmoTest) ? null : `no ${velmoTest}`;
const children = [];
let dir;
let display;

before(async () => {
  if (skip) return;
  ({ dir, display } = await startWindowDisplay('velmo-window-print-', children));
});

after(() => endWindowDisplay(children, dir));

/** Two A1 sheets around an A4 portrait one, each with its name in text: only the A4 is printed. */
function writeSet(file) {
  const sizes = [[2384, 1684], [595, 842], [2384, 1684]];
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '', '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const kids = [];
  sizes.forEach(([w, h], i) => {
    // A thick black bar across the lower half of the sheet, and its name above it.
    const content = `BT /F1 30 Tf 60 ${h - 500} Td (PrintedSheet${i + 1}) Tj ET 0 g 60 ${h * 0.25} ${w - 120} ${h * 0.1} re f`;
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}] /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length + 2} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  });
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${kids.length} >>`;
  writePdf(file, objects);
}

/** The share of pixels darker than `below` in a box given as fractions of the picture. */
function darkShare(shot, [fx0, fy0, fx1, fy1], below = 100) {
  let dark = 0;
  let all = 0;
  for (let y = Math.round(fy0 * shot.height); y < Math.round(fy1 * shot.height); y += 2) {
    for (let x = Math.round(fx0 * shot.width); x < Math.round(fx1 * shot.width); x += 2) {
      all += 1;
      if (shot.gray(x, y) < below) dark += 1;
    }
  }
  return dark / all;
}

/** The share of pixels that are clearly coloured (not grey) in a box. */
function colouredShare(shot, [fx0, fy0, fx1, fy1]) {
  let coloured = 0;
  let all = 0;
  for (let y = Math.round(fy0 * shot.height); y < Math.round(fy1 * shot.height); y++) {
    for (let x = Math.round(fx0 * shot.width); x < Math.round(fx1 * shot.width); x++) {
      all += 1;
      const [r, g, b] = shot.rgb(x, y);
      if (Math.max(r, g, b) - Math.min(r, g, b) > 80) coloured += 1;
    }
  }
  return coloured / all;
}

/**
 * Starts the window on the set, prints the typed sheet list through the Print
 * dialog into `name`/sheet.pdf (the folder made first unless `makeFolder` is
 * false); answers the probe's report and the PDF's path.
 */
async function printInWindow(name, list, makeFolder = true, env = {}) {
  const file = path.join(dir, 'Tower.pdf');
  writeSet(file);
  const printed = path.join(dir, name, 'sheet.pdf');
  if (makeFolder) mkdirSync(path.dirname(printed), { recursive: true });
  const probe = probeSource('print', { '@LIST@': list });
  const { child, log } = await startWindow({
    display, dir, children, args: [file], probe, probeFile: `${name}.js`, log: `${name}.log`, config: `config-${name}`,
    env: { VELMO_TEST_PRINT_TO: printed, ...env }, waitForWindow: false,
  });
  const shown = await reported(log, 'probe-printed', 90_000);
  await stopChild(child);
  return { shown, printed };
}

const pageSize = (file) => /Page size:\s+([\d.]+ x [\d.]+) pts/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1];

test('in the real window: the Print dialog prints the chosen sheet, with its markup, to a PDF', { skip: skip ?? false }, async () => {
  const { shown, printed } = await printInWindow('portrait', '2');
  assert.deepEqual(shown.outcome, { error: null });
  assert.deepEqual(shown.busy, ['Preparing 1 sheet for printing…']);
  assert.deepEqual(shown.alt, ['Sheet 2']);
  assert.equal(shown.title, 'Tower.pdf');
  assert.equal(shown.dialog, null);

  const info = execFileSync('pdfinfo', [printed], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+1\n/, 'one sheet, one printed page');
  assert.ok(pageSize(printed).split(' x ').map(Number).reduce((w, h) => w < h), 'a portrait sheet prints on portrait paper');
  // The page holds a picture of the sheet, not the window's own text.
  assert.equal(execFileSync('pdftotext', [printed, '-'], { encoding: 'utf8' }).trim(), '');
  execFileSync('pdftoppm', ['-r', '40', '-png', '-singlefile', printed, path.join(buildDir, 'window-printed-page')]);
  const page = parsePpm(execFileSync('pdftoppm', ['-r', '40', '-singlefile', printed], { maxBuffer: 64 << 20 }));
  // The A4 sheet fills the A4 paper: its black bar lies across the lower half
  // (64 % to 73 % down), its upper part is white but for the name and the markup.
  assert.ok(darkShare(page, [0.2, 0.66, 0.8, 0.72]) > 0.9, 'the black bar is printed');
  assert.ok(darkShare(page, [0.2, 0.8, 0.8, 0.95]) < 0.02, 'below the bar the sheet is white');
  assert.ok(colouredShare(page, [0.5, 0.05, 0.95, 0.35]) > 0.002, 'the rectangle markup is printed in colour');
  assert.ok(colouredShare(page, [0.05, 0.4, 0.45, 0.6]) < 0.001, 'away from the markup nothing is coloured');
});

test('in the real window: landscape sheets print on landscape paper, one sheet a page', { skip: skip ?? false }, async () => {
  const { shown, printed } = await printInWindow('landscape', '1, 3');
  assert.deepEqual(shown.outcome, { error: null });
  assert.deepEqual(shown.alt, ['Sheet 1', 'Sheet 3']);
  const info = execFileSync('pdfinfo', [printed], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+2\n/);
  const [w, h] = pageSize(printed).split(' x ').map(Number);
  assert.ok(w > h, `landscape paper (${w} x ${h})`);
  execFileSync('pdftoppm', ['-r', '30', '-png', '-f', '1', '-l', '1', '-singlefile', printed, path.join(buildDir, 'window-printed-landscape')]);
  for (const n of [1, 2]) {
    const page = parsePpm(execFileSync('pdftoppm', ['-r', '30', '-f', String(n), '-l', String(n), '-singlefile', printed], { maxBuffer: 64 << 20 }));
    assert.ok(darkShare(page, [0.2, 0.66, 0.8, 0.72]) > 0.9, `the black bar of printed page ${n}`);
  }
});

test('in the real window: Landscape picked in the dialog by hand prints the sheet turned onto landscape paper', { skip: skip ?? false }, async () => {
  const { shown, printed } = await printInWindow('by-hand', '2', true, { VELMO_TEST_PRINT_LANDSCAPE_BY_HAND: '1' });
  assert.deepEqual(shown.outcome, { error: null });
  const info = execFileSync('pdfinfo', [printed], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+1\n/);
  const [w, h] = pageSize(printed).split(' x ').map(Number);
  assert.ok(w > h, `landscape paper (${w} x ${h})`);
  execFileSync('pdftoppm', ['-r', '40', '-png', '-singlefile', printed, path.join(buildDir, 'window-printed-by-hand')]);
  const page = parsePpm(execFileSync('pdftoppm', ['-r', '40', '-singlefile', printed], { maxBuffer: 64 << 20 }));
  // The A4 sheet stands upright in the middle of the wide paper: its bar lies
  // across the middle third, 64 % to 73 % down, and the paper beside it is white.
  assert.ok(darkShare(page, [0.35, 0.66, 0.65, 0.71]) > 0.9, 'the black bar is printed');
  assert.ok(darkShare(page, [0.02, 0.1, 0.18, 0.9]) < 0.02, 'left of the sheet the paper is white');
  assert.ok(darkShare(page, [0.82, 0.1, 0.98, 0.9]) < 0.02, 'right of the sheet the paper is white');
});

test('in the real window: a print the system cannot write is reported to the user', { skip: skip ?? false }, async () => {
  const { shown, printed } = await printInWindow('nowhere', '2', false);
  assert.match(shown.outcome.error, /sheet\.pdf.*No such file or directory/);
  assert.deepEqual(shown.toasts, [['Could not print', shown.outcome.error]]);
  assert.ok(!existsSync(printed));
});
