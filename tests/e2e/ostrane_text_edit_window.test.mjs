// In-place text editing in the PDF editor's real window under Xvfb: a line of
// an opened file is pressed in the Edit mode, typed into with the X keyboard
// (xdotool), drawn with its caret and the Edit toolbar, and Escape keeps the
// change as the step "Edit text". The screenshot is kept when
// OSTRANE_SCREENSHOT names a file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { probeSource, realWindowFile, reported, reportedWhere, writeAppSettings, writePdf } from './support.mjs';

const app = realWindowFile('ostrane-text-edit-', undefined, 'ostrane');
const skip = app.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

test('a line is pressed, typed into with the keyboard, shown with its caret, and kept as "Edit text"', { skip }, async () => {
  const dir = app.dir;
  const file = path.join(dir, 'notes.pdf');
  const content = 'BT /F1 20 Tf 1 0 0 1 72 740 Tm (GENERAL NOTES REV A) Tj ET';
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
  ]);
  const probe = probeSource('ostrane_text_edit', { '@FILE@': JSON.stringify(file) }, 'ostrane');
  // The first-start tour has been seen: it would hold the keyboard.
  writeAppSettings(path.join(dir, 'config'), { onboarded: 1 }, 'ostrane');
  const window = await app.start({ probe });
  await reported(window.log, 'probe-ready');
  assert.equal(await reported(window.log, 'edit-open'), 'GENERAL NOTES REV A');
  await window.x('xdotool', ['windowfocus', '--sync', window.id]);
  await window.x('xdotool', ['key', 'BackSpace']);
  await window.x('xdotool', ['type', '--delay', '40', 'B2']);
  await reportedWhere(window.log, 'accepted', (t) => t === 'GENERAL NOTES REV B2');
  await new Promise((r) => setTimeout(r, 600));
  const shotFile = process.env.OSTRANE_SCREENSHOT;
  if (shotFile) await window.screenshot(shotFile);
  // The Edit toolbar's outline blue reaches the screen around the line.
  const shot = await window.screenshot();
  let blue = 0;
  for (let y = 0; y < shot.height; y += 2)
    for (let x = 0; x < shot.width; x += 2) {
      const [r, g, b] = shot.rgb(x, y);
      if (Math.abs(r - 0x28) < 30 && Math.abs(g - 0x55) < 30 && Math.abs(b - 0xf9) < 30) blue += 1;
    }
  assert.ok(blue > 20, `only ${blue} samples of the outline blue`);
  await window.x('xdotool', ['key', 'Escape']);
  await reported(window.log, 'edit-closed');
  assert.equal(await reportedWhere(window.log, 'undo-label', (l) => l !== null), 'Edit text');
});
