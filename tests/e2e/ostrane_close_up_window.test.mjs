// The PDF editor's real window under Xvfb on a 36 x 24 in sheet of thin
// strokes at 400 %: the part in view is drawn in a close-up at full
// sharpness, so the strokes show dark and the red box has hard edges. The
// screenshot is kept when OSTRANE_LOOK_DIR names a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings } from './support.mjs';
import { writeLinework } from './ostrane_page_steps.mjs';

const file = realWindowFile('ostrane-close-up-window-', undefined, 'ostrane');
const skip = file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

test('a large sheet at 400 % shows its strokes and edges sharp', { skip }, async () => {
  const pdf = path.join(file.dir, 'linework.pdf');
  writeLinework(pdf);
  const probe = probeSource('ostrane_close_up', { '@FILE@': JSON.stringify(pdf) }, 'ostrane');
  writeAppSettings(path.join(file.dir, 'config'), { onboarded: 1 }, 'ostrane');
  const window = await file.start({ probe, app: 'ostrane', env: { OSTRANE_PERF_EXIT: undefined } });
  await window.x('xdotool', ['windowsize', '--sync', window.id, '1400', '900']);
  assert.equal(await reported(window.log, 'close-up-ready', 30_000), '1.00');
  const shot = await window.screenshot(process.env.OSTRANE_LOOK_DIR ? path.join(process.env.OSTRANE_LOOK_DIR, 'ostrane-close-up.png') : undefined);
  const edge = Math.round((shot.width - 1400) / 2);
  // The red box's middle sits at the middle of the pane, right of the 168 px rail, below the bars.
  let red = [0, 0];
  let dark = 0;
  let softRed = 0;
  for (let y = edge + 120; y < shot.height - edge - 40; y += 1)
    for (let x = edge + 180; x < shot.width - edge - 20; x += 1) {
      const [r, g, b] = shot.rgb(x, y);
      if (r > 200 && g < 40 && b < 40) red = [red[0] + 1, red[1]];
      else if (r > 200 && g > 60 && g < 200 && b > 60 && b < 200) softRed += 1;
      if (r < 100 && g < 100 && b < 100) dark += 1;
    }
  // The box is 320 x 200 px at 400 %; drawn from the whole picture its edges would blur over many pixels.
  assert.ok(red[0] > 320 * 200 * 0.9, `red pixels ${red[0]}`);
  assert.ok(softRed < 320 * 2 + 200 * 2, `blurred edge pixels ${softRed}`);
  // Strokes 1.6 px wide show dark; from a picture a sixth as wide they would be faint grey.
  assert.ok(dark > 2000, `dark stroke pixels ${dark}`);
});
