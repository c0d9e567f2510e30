// The review panel in the real velmo window (WebKitGTK on a virtual X display):
// a comment typed with the real keyboard is kept when the user then clicks the
// sheet, which clears the selection and takes the panel's fields away.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { probedPageOffset, probeSource, realWindowFile, reported, stopChild } from './support.mjs';

const win = realWindowFile('velmo-window-review-');
const skip = win.skip ?? false;

test('in the real window: a comment typed in the review panel is kept after a click on the sheet', { skip }, async () => {
  const file = path.join(win.dir, 'A1.pdf');
  const made = spawnSync(path.join(win.buildDir, 'make_fixture'), ['drawing', file], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const typed = 'Move the door 300 left';
  const { child, log, id, x, screenshot } = await win.start({ args: [file], probe: probeSource('review', { '@TYPED@': typed }) });
  // A first move over the window tells the page's offset on the screen.
  const { ready, offset } = await probedPageOffset({ x, id, log });
  const screen = ([cx, cy]) => [String(Math.round(offset[0] + cx)), String(Math.round(offset[1] + cy))];

  await x('xdotool', ['mousemove', '--sync', ...screen(ready.field), 'click', '1', 'sleep', '0.3']);
  await screenshot(path.join(win.buildDir, 'review-window-clicked.png'));
  await x('xdotool', ['type', '--delay', '20', typed]);
  await reported(log, 'probe-typed');
  await screenshot(path.join(win.buildDir, 'review-window-typed.png'));
  await x('xdotool', ['mousemove', '--sync', ...screen(ready.sheet), 'click', '1']);
  const done = await reported(log, 'probe-done');
  await screenshot(path.join(win.buildDir, 'review-window-after-click.png'));
  assert.equal(done.comment, typed);
  await stopChild(child);
});
