// The editor's redaction in its real window: a page with marks shown by the
// redaction toolbar, then the same page after applying them, black boxes
// with their labels in place of the words. The screenshots are kept when
// OSTRANE_REDACT_SHOTS names a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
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
  const probe = probeSource('ostrane_redaction', {}, 'ostrane');
  const window = await file.start({ probe, args: [pdf], env: { OSTRANE_PERF_EXIT: undefined } });
  const shots = process.env.OSTRANE_REDACT_SHOTS;
  assert.equal(await reported(window.log, 'marked'), 12);
  const marked = await window.screenshot(shots && path.join(shots, 'redaction-marked.png'));
  const report = await reported(window.log, 'applied');
  const applied = await window.screenshot(shots && path.join(shots, 'redaction-applied.png'));
  assert.equal(report.marks, 12);
  assert.equal(report.traces, 0);
  // The boxes turn part of the page black that was not before.
  assert.ok(darkShare(applied) > darkShare(marked) + 0.01, `${darkShare(marked)} -> ${darkShare(applied)}`);
});
