// The PDF editor's real window under Xvfb showing a page before and after its
// engine drew a header, a Bates number and a watermark on it. The screenshot
// of the marked page is kept when OSTRANE_MARKS_SHOT names a file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings, writePdf } from './support.mjs';

const win = realWindowFile('ostrane-marks-window-', undefined, 'ostrane');
const skip = win.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

/** Samples (every second pixel) in a page-space box as the window shows it that pass `test`. */
function countIn(shot, seen, [x, y, w, h], test) {
  const edge = (shot.width - seen.inner[0]) / 2;
  const [left, top] = [edge + seen.page[0] + x * seen.zoom, edge + seen.page[1] + y * seen.zoom];
  let n = 0;
  for (let py = Math.floor(top); py < top + h * seen.zoom; py += 2)
    for (let px = Math.floor(left); px < left + w * seen.zoom; px += 2) if (test(...shot.rgb(px, py))) n += 1;
  return n;
}
const dark = (r, g, b) => r < 110 && g < 110 && b < 120;
// The watermark's red, faded by its opacity over white.
const faded = (r, g, b) => r > 190 && g > 100 && g < 175 && Math.abs(g - b) < 20 && r - g > 50;

test('a marked page shows its header, Bates number and watermark where the engine put them', { skip }, async () => {
  const dir = win.dir;
  const file = path.join(dir, 'letter.pdf');
  const go = path.join(dir, 'go');
  const content = '0.6 w ' + Array.from({ length: 20 }, (_, i) => `72 ${700 - i * 28} m 523 ${700 - i * 28} l`).join(' ') + ' S';
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ]);
  const probe = probeSource('ostrane_marks', { '@FILE@': JSON.stringify(file), '@GO@': JSON.stringify(go) }, 'ostrane');
  writeAppSettings(path.join(dir, 'config'), { onboarded: 1 }, 'ostrane');
  const window = await win.start({ probe, env: { OSTRANE_PERF_EXIT: undefined } });
  const plainAt = await reported(window.log, 'plain-drawn');
  const plain = await window.screenshot();
  writeFileSync(go, '');
  const marked = await reported(window.log, 'marks-ready');
  const shot = await window.screenshot(process.env.OSTRANE_MARKS_SHOT);
  assert.deepEqual([marked.ok, marked.undo], [true, 'Add header and footer']);
  assert.deepEqual([marked.page, marked.zoom], [plainAt.page, plainAt.zoom], 'the page stayed where it was');
  // The engine's text of the page has the header at the top and the Bates number at the bottom right.
  const [w, h] = [595, 842];
  assert.ok(marked.header && marked.header[1] < 80 && Math.abs(marked.header[0] + marked.header[2] / 2 - w / 2) < 20, `header at ${marked.header}`);
  assert.ok(marked.bates && marked.bates[1] > h - 80 && marked.bates[0] > w / 2, `Bates number at ${marked.bates}`);
  // Blank in both boxes before; ink in them after.
  for (const [what, box] of [['header', marked.header], ['Bates number', marked.bates]]) {
    const before = countIn(plain, plainAt, box, dark);
    const after = countIn(shot, marked, box, dark);
    assert.equal(before, 0, `${what} box already inked before the marks`);
    assert.ok(after > 10, `only ${after} dark samples in the ${what} box`);
  }
  // The watermark crosses the page's middle, which had no red before.
  const middle = [150, 250, 295, 342];
  assert.equal(countIn(plain, plainAt, middle, faded), 0);
  const red = countIn(shot, marked, middle, faded);
  assert.ok(red > 400, `only ${red} samples of the watermark's red`);
});
