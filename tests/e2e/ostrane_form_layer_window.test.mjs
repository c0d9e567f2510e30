// The PDF editor's form layer in its real window under Xvfb: an opened form
// shows its fields tinted blue, the focused box takes typing from the X
// keyboard (xdotool) on white, and Tab writes the value as an undoable step.
// The screenshot is kept when OSTRANE_SCREENSHOT names a file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { writeApplicationForm } from './ostrane_form_fixtures.mjs';
import { probeSource, realWindowFile, reported, reportedWhere, writeAppSettings } from './support.mjs';

const app = realWindowFile('ostrane-form-layer-', undefined, 'ostrane');
const skip = app.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

/** How many sampled pixels of the shot are within `tolerance` of `rgb`. */
function samplesNear(shot, [r0, g0, b0], tolerance) {
  let n = 0;
  for (let y = 0; y < shot.height; y += 2)
    for (let x = 0; x < shot.width; x += 2) {
      const [r, g, b] = shot.rgb(x, y);
      if (Math.abs(r - r0) <= tolerance && Math.abs(g - g0) <= tolerance && Math.abs(b - b0) <= tolerance) n += 1;
    }
  return n;
}

test('a form shows its tinted fields, takes typing in the focused box and keeps it with Tab', { skip }, async () => {
  const dir = app.dir;
  const file = path.join(dir, 'application.pdf');
  writeApplicationForm(file);
  const probe = probeSource('ostrane_form_layer', { '@FILE@': JSON.stringify(file) }, 'ostrane');
  // The first-start tour has been seen: it would hold the keyboard.
  writeAppSettings(path.join(dir, 'config'), { onboarded: 1 }, 'ostrane');
  const window = await app.start({ probe });
  assert.equal(await reported(window.log, 'probe-ready'), 7);
  await window.x('xdotool', ['windowfocus', '--sync', window.id]);
  await window.x('xdotool', ['type', '--delay', '40', 'ada@example.com']);
  await new Promise((r) => setTimeout(r, 600));
  const shotFile = process.env.OSTRANE_SCREENSHOT;
  if (shotFile) await window.screenshot(shotFile);
  const shot = await window.screenshot();
  // The 7 % blue tint over the white page, and the accent ring of the focused box.
  assert.ok(samplesNear(shot, [240, 243, 255], 3) > 400, 'the fields are tinted blue');
  assert.ok(samplesNear(shot, [0x28, 0x55, 0xf9], 20) > 20, 'the focused box has its ring');
  await window.x('xdotool', ['key', 'Tab']);
  assert.notEqual(await reportedWhere(window.log, 'undo-label', (l) => l !== null), null);
});
