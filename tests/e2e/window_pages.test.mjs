// The page tools in the real velmo window on a virtual X display: a probe in
// the page turns the first sheet of a four-sheet set and moves it to the end;
// the window's screenshot shows the rail in the new order, with the turned
// sheet upright at the bottom.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { commandMissing, endWindowDisplay, probeSource, reported, startWindow, startWindowDisplay, stopChild } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');

const skip = !existsSync(velmoTest) ? `no ${velmoTest}` : await commandMissing(buildDir, 'edit_pages');
const children = [];
let dir;
let display;

before(async () => {
  if (skip) return;
  ({ dir, display } = await startWindowDisplay('velmo-window-pages-', children));
});

after(() => endWindowDisplay(children, dir));


/** Dark pixels (the drawing's lines) inside a rectangle of the screenshot. */
function darkIn(shot, [x, y, w, h], [ox, oy]) {
  x += ox;
  y += oy;
  let dark = 0;
  for (let row = Math.ceil(y) + 2; row < y + h - 2; row++)
    for (let col = Math.ceil(x) + 2; col < x + w - 2; col++) if (shot.gray(col, row) < 140) dark++;
  return dark;
}

test('in the real window: after a rotate and a reorder the rail shows the new order', { skip: skip ?? false }, async () => {
  const file = path.join(dir, 'Set.pdf');
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing-set', file, '4']);
  const probe = probeSource('pages');
  const { child, log, screenshot } = await startWindow({ display, dir, children, args: [file], probe });

  const shown = await reported(log, 'probe-pages');
  const [first, ...rest] = shown.before;
  assert.deepEqual(shown.pages.map((p) => p.uid), [...rest, first], 'the first sheet went to the end');
  assert.deepEqual(shown.history, ['Rotate page', 'Move pages']);
  assert.deepEqual(shown.rail.map((r) => r.uid), [...rest, first], 'the rail lists the sheets in the new order');
  const turned = shown.pages.at(-1);
  assert.ok(turned.h > turned.w, 'the turned A1 sheet is upright');

  const shot = await screenshot(path.join(buildDir, 'window-pages-screenshot.png'));
  // The window keeps an even margin around the page for its frame's shadow.
  const offset = [(shot.width - shown.inner[0]) / 2, (shot.height - shown.inner[1]) / 2];
  assert.ok(offset.every((o) => o >= 0 && o <= 40), `the page lies inside the window (${offset})`);
  shown.rail.forEach((r, i) => {
    const [, , w, h] = r.rect;
    const last = i === shown.rail.length - 1;
    assert.equal(h > w, last, `rail picture ${i + 1} is ${last ? 'upright' : 'landscape'} (${w} × ${h})`);
    assert.ok(darkIn(shot, r.rect, offset) > 30, `the screenshot shows the drawing in rail picture ${i + 1}`);
  });
  // The sheet shown is the turned one, drawn upright: its picture is taller
  // than wide and the drawing reaches down into its lowest fifth (a picture
  // of the sheet as it was before, or of another sheet, leaves that white).
  const [sx, sy, sw, sh] = shown.sheet.rect;
  assert.ok(sh > sw, `the sheet's picture is upright (${sw} × ${sh})`);
  const lowest = [sx, sy + sh * 0.8, sw, sh * 0.2];
  assert.ok(darkIn(shot, lowest, offset) > 200, 'the turned sheet is drawn down to its foot');
  await stopChild(child);
});
