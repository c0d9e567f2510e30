// The editor's redaction in its real window: a page before it is marked, the
// marks shown over its words, then the same page after applying them, black
// boxes with their labels in place of the words. The screenshots are kept when
// OSTRANE_REDACT_SHOTS names a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writePdf } from './support.mjs';

const file = realWindowFile('ostrane-redaction-window-', undefined, 'ostrane');
const skip = file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

/** Share of near-black pixels in the screenshot's middle band. */
function darkShare(shot) {
  let dark = 0;
  let all = 0;
  for (let y = Math.floor(shot.height * 0.15); y < shot.height * 0.85; y += 2)
    for (let x = Math.floor(shot.width * 0.2); x < shot.width * 0.8; x += 2) {
      const [r, g, b] = shot.rgb(x, y);
      all++;
      if (r < 30 && g < 30 && b < 30) dark++;
    }
  return dark / all;
}

/** Pixels of a page-space box that differ between two screenshots of the same view. */
function changedIn(before, after, seen, [x, y, w, h]) {
  const edge = (before.width - seen.inner[0]) / 2;
  const [left, top] = [edge + seen.page[0] + x * seen.zoom, edge + seen.page[1] + y * seen.zoom];
  let changed = 0;
  let all = 0;
  for (let py = Math.floor(top); py < top + h * seen.zoom; py++)
    for (let px = Math.floor(left); px < left + w * seen.zoom; px++) {
      const [a, b] = [before.rgb(px, py), after.rgb(px, py)];
      all += 1;
      if (Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) > 60) changed += 1;
    }
  return { changed, all };
}

test('marks shown in the window, then applied as black boxes with their labels', { skip }, async () => {
  const pdf = path.join(file.dir, 'memo.pdf');
  const lines = Array.from({ length: 12 }, (_, i) => `BT /F1 16 Tf 72 ${760 - i * 28} Td (Line ${i + 1}: the Secret plan stays here) Tj ET`).join(' ');
  writePdf(pdf, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${lines.length} >>\nstream\n${lines}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
  const go = path.join(file.dir, 'go');
  const probe = probeSource('ostrane_redaction', { '@GO@': JSON.stringify(go) }, 'ostrane');
  const window = await file.start({ probe, args: [pdf], env: { OSTRANE_PERF_EXIT: undefined } });
  const shots = process.env.OSTRANE_REDACT_SHOTS;
  const seen = await reported(window.log, 'plain');
  const plain = await window.screenshot(shots && path.join(shots, 'redaction-plain.png'));
  writeFileSync(go, '');
  const markedAt = await reported(window.log, 'marked');
  const marked = await window.screenshot(shots && path.join(shots, 'redaction-marked.png'));
  assert.equal(markedAt.count, 12);
  assert.deepEqual([markedAt.page, markedAt.zoom], [seen.page, seen.zoom], 'the page stayed where it was');
  // Each mark shows over its word; the words before it on the line look as they did.
  assert.equal(seen.rects.length, 12);
  for (const [x, y, w, h] of seen.rects) {
    const over = changedIn(plain, marked, seen, [x - 1, y - 1, w + 2, h + 2]);
    assert.ok(over.changed >= 100, `the mark at ${[x, y, w, h]} changed ${over.changed} of ${over.all} pixels`);
    const rest = changedIn(plain, marked, seen, [72, y + 2, x - 72 - 6, h - 4]);
    assert.ok(rest.changed <= 4, `the words before the mark at ${[x, y]} changed ${rest.changed} of ${rest.all} pixels`);
  }
  const report = await reported(window.log, 'applied');
  const applied = await window.screenshot(shots && path.join(shots, 'redaction-applied.png'));
  assert.equal(report.marks, 12);
  assert.equal(report.traces, 0);
  // The boxes turn part of the page black that was not before.
  assert.ok(darkShare(applied) > darkShare(marked) + 0.01, `${darkShare(marked)} -> ${darkShare(applied)}`);
});
