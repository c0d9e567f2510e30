// A paginated text document in the PDF editor's real window: its sheets on
// screen, and the PDF printed from it through the web view, checked with
// poppler's pdfinfo and pdftotext against the editor's pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const file = realWindowFile('ostrane-docs-window-', buildDir, 'ostrane');
const skip = file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

const words = (text) => text.replace(/\s+/g, ' ').trim();
// Letters and digits only, without the pairs the font sets as one ligature,
// which pdftotext cannot spell out.
const letters = (text) => text.replace(/[^A-Za-z0-9]/g, '').replace(/ti|fi|fl|ff|ft/g, '');

test('the sheets show the header, footer and page numbers, and the PDF has the same pages and text', { skip }, async () => {
  const { dir } = file;
  const dest = path.join(dir, 'printed', 'plan.pdf');
  const probe = probeSource('ostrane_docs', { '@DEST@': dest }, 'ostrane');
  // The welcome tour has been seen.
  writeAppSettings(path.join(dir, 'config'), { onboarded: 1 }, 'ostrane');
  const window = await file.start({ probe, env: { OSTRANE_PERF_EXIT: undefined } });
  const { sheets, starts, offsets } = await reported(window.log, 'docs-layout');
  const shotFile = process.env.OSTRANE_SCREENSHOT ?? path.join(dir, 'docs.png');
  await window.screenshot(shotFile);
  assert.ok(sheets.length >= 3, `${sheets.length} sheets`);
  // Each page start begins at its sheet's content area, fonts and all loaded.
  assert.ok(offsets.every((o) => Math.abs(o) < 1.5), JSON.stringify(offsets));
  sheets.forEach((text, i) => {
    assert.match(text, /Draft plan/);
    assert.match(text, new RegExp(`Company\\s+Page ${i + 1} of ${sheets.length}`));
  });

  const printed = await reported(window.log, 'docs-printed', 150_000);
  assert.equal(printed.printed, true, JSON.stringify(printed.toasts));
  assert.equal(printed.kept, true);
  assert.ok(printed.toasts.some(([kind, title, body]) => kind === 'success' && title === 'PDF made' && body === 'plan.pdf'), JSON.stringify(printed.toasts));
  const info = execFileSync('pdfinfo', [dest], { encoding: 'utf8' });
  assert.equal(Number(/^Pages:\s+(\d+)/m.exec(info)[1]), sheets.length, info);
  const [w, h] = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(info).slice(1).map(Number);
  assert.ok(Math.abs(w - 595.28) < 1.5 && Math.abs(h - 841.89) < 1.5, info);
  assert.ok(!printed.toasts.some(([kind]) => kind === 'error'), JSON.stringify(printed.toasts));
  // Every printed page carries the header above its text and the footer with its number below it.
  for (let page = 1; page <= sheets.length; page++) {
    const text = words(execFileSync('pdftotext', ['-f', String(page), '-l', String(page), '-layout', dest, '-'], { encoding: 'utf8' }));
    const body = letters(starts[page - 1]).slice(0, 20);
    assert.ok(letters(text).startsWith(letters('Draft plan') + body), `page ${page} begins "${text.slice(0, 60)}", the editor's "${starts[page - 1]}"`);
    assert.match(text, new RegExp(`Company\\s+Page ${page} of ${sheets.length}$`), `page ${page} ends "${text.slice(-60)}"`);
  }

  const refused = await reported(window.log, 'docs-print-refused', 150_000);
  assert.deepEqual(refused, { failed: false, toast: ['error', 'Could not make the PDF'], kept: true, printing: false, busy: null });

  // The empty sheet between two page breaks is a page of the PDF too.
  const breaks = await reported(window.log, 'docs-breaks-printed', 150_000);
  assert.deepEqual(breaks, { sheets: 3, printed: true });
  const breaksFile = `${dest}.breaks.pdf`;
  assert.equal(Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [breaksFile], { encoding: 'utf8' }))[1]), 3);
  const pageText = (page) => words(execFileSync('pdftotext', ['-f', String(page), '-l', String(page), breaksFile, '-'], { encoding: 'utf8' }));
  assert.deepEqual([1, 2, 3].map(pageText), ['First sheet', '', 'Third sheet']);
});
