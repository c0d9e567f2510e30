// The PDF editor's real window under Xvfb showing a page with a header, a
// Bates number and a watermark that its engine drew. The screenshot is kept
// when OSTRANE_MARKS_SHOT names a file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings, writePdf } from './support.mjs';

const win = realWindowFile('ostrane-marks-window-', undefined, 'ostrane');
const skip = win.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

test('a marked page shows its watermark and texts in the window', { skip }, async () => {
  const dir = win.dir;
  const file = path.join(dir, 'letter.pdf');
  const content = '0.6 w ' + Array.from({ length: 20 }, (_, i) => `72 ${700 - i * 28} m 523 ${700 - i * 28} l`).join(' ') + ' S';
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ]);
  const probe = probeSource('ostrane_marks', { '@FILE@': JSON.stringify(file) }, 'ostrane');
  writeAppSettings(path.join(dir, 'config'), { onboarded: 1 }, 'ostrane');
  const window = await win.start({ probe, env: { OSTRANE_PERF_EXIT: undefined } });
  assert.deepEqual(await reported(window.log, 'marks-ready'), { ok: true, undo: 'Add header and footer' });
  const shot = await window.screenshot(process.env.OSTRANE_MARKS_SHOT);
  // The watermark's red, faded by its opacity over white, and the dark text.
  let red = 0;
  let dark = 0;
  for (let y = 0; y < shot.height; y += 2) {
    for (let x = 0; x < shot.width; x += 2) {
      const [r, g, b] = shot.rgb(x, y);
      if (r > 190 && g > 100 && g < 175 && Math.abs(g - b) < 20 && r - g > 50) red += 1;
      if (r < 80 && g < 80 && b < 90) dark += 1;
    }
  }
  assert.ok(red > 400, `only ${red} samples of the watermark's red`);
  assert.ok(dark > 50, `only ${dark} samples of dark text`);
});
