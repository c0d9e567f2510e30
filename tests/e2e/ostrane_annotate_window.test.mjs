// The PDF editor's real window under Xvfb with one annotation of every kind on
// an A4 page, drawn by the engine and shown under the annotate tools. The
// screenshot is kept (OSTRANE_LOOK_DIR, else the test's folder is printed).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings, writePdf } from './support.mjs';

const win = realWindowFile('ostrane-annotate-', undefined, 'ostrane');
const skip = win.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

test('every annotation kind in the real window', { skip }, async () => {
  const file = path.join(win.dir, 'plan.pdf');
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    '<< /Length 52 >>\nstream\nBT /F1 18 Tf 64 770 Td (Site plan revision C) Tj ET\nendstream',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
  writeAppSettings(path.join(win.dir, 'config'), { onboarded: 1, theme: 'light' }, 'ostrane');
  const probe = probeSource('ostrane_annotate', { '@FILE@': JSON.stringify(file) }, 'ostrane');
  const window = await win.start({ probe, env: { OSTRANE_PERF_EXIT: undefined } });
  try {
    assert.equal(await reported(window.log, 'annots-ready'), 12);
    await window.x('xdotool', ['windowsize', '--sync', window.id, '1400', '1000']);
    await new Promise((r) => setTimeout(r, 1500));
    const keep = path.join(process.env.OSTRANE_LOOK_DIR ?? win.dir, 'ostrane-every-annotation.png');
    const shot = await window.screenshot(keep);
    console.log(`screenshot: ${keep}`);
    // The page shows the kinds' colours: red ink and arrows, blue outlines, the green fill, the yellow highlight.
    const count = (test) => {
      let n = 0;
      for (let y = 0; y < shot.height; y++) for (let x = 0; x < shot.width; x++) if (test(...shot.rgb(x, y))) n++;
      return n;
    };
    assert.ok(count((r, g, b) => r > 180 && g < 80 && b < 80) > 200, 'red');
    assert.ok(count((r, g, b) => g > 170 && r < 140 && b < 140) > 2000, 'green fill');
    assert.ok(count((r, g, b) => r > 230 && g > 200 && b < 170 && b > 60) > 500, 'highlight');
    assert.ok(count((r, g, b) => b > 200 && r < 90 && g < 130) > 200, 'blue');
  } finally {
    const ended = new Promise((resolve) => window.child.once('exit', resolve));
    window.child.kill();
    await ended;
  }
});
