// Printing a document from the PDF editor's real window: the Print dialog
// renders the pages, the web view's print dialog prints them to a PDF file
// (OSTRANE_TEST_PRINT_TO), and poppler's pdfinfo and pdftotext read it back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings, writePdf } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const file = realWindowFile('ostrane-print-window-', buildDir, 'ostrane');
const skip = file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

// Three A4 pages with a large page number each.
function numberedPdf(dest) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  for (let i = 1; i <= 3; i += 1) {
    const content = `0 0 0 rg 40 40 515 40 re f BT /F1 96 Tf 150 420 Td (Sheet${i}) Tj ET`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${3 + 2 * i} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  writePdf(dest, objects);
}

test('the Print dialog prints every page, one picture to a sheet, through the web view', { skip }, async () => {
  const { dir } = file;
  const source = path.join(dir, 'Three sheets.pdf');
  numberedPdf(source);
  const dest = path.join(dir, 'printed.pdf');
  writeAppSettings(path.join(dir, 'config'), { onboarded: 1 }, 'ostrane');
  const probe = probeSource('ostrane_print', {}, 'ostrane');
  const window = await file.start({ args: [source], probe, env: { OSTRANE_TEST_PRINT_TO: dest, OSTRANE_PERF_EXIT: undefined } });
  const printed = await reported(window.log, 'ostrane-printed', 120_000);
  assert.deepEqual(printed.outcome, { error: null }, JSON.stringify(printed));
  assert.deepEqual(printed.busy, ['Preparing 3 pages for printing…']);
  assert.equal(printed.frames, 1, 'the frame stays for a while after the dialog');
  const info = execFileSync('pdfinfo', [dest], { encoding: 'utf8' });
  assert.equal(Number(/^Pages:\s+(\d+)/m.exec(info)[1]), 3, info);
  // Pictures of the pages: no text comes back, but every sheet has ink.
  const text = execFileSync('pdftotext', [dest, '-'], { encoding: 'utf8' });
  assert.equal(text.replace(/\s/g, ''), '');
  const size = readFileSync(dest).length;
  assert.ok(size > 30_000, `${size} bytes for three page pictures`);
});
