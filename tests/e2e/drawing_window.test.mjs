// The rect tool with the real pointer in the real velmo window (WebKitGTK on a
// virtual X display): the web view has no raw pointer updates, so previews come
// from the moves alone; they are drawn while dragging and the stored rectangle
// lies where the pointer went on an A1 sheet. Selected and dragged away, it
// moves by the drag, and its orange selection outline shows around its new box.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { probedPageOffset, probeSource, realWindowFile, reported, stopChild } from './support.mjs';

const win = realWindowFile('velmo-window-drawing-');
const skip = win.skip ?? false;

test('in the real window: a dragged rectangle shows previews, is stored where the pointer went, and moves with its outline', { skip }, async () => {
  const file = path.join(win.dir, 'A1.pdf');
  const made = spawnSync(path.join(win.buildDir, 'make_fixture'), ['drawing', file], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const { child, log, id, x, screenshot } = await win.start({ args: [file], probe: probeSource('drawing') });
  // A first move over the window tells the page's offset on the screen.
  const { at, ready, offset } = await probedPageOffset({ x, id, log });
  assert.deepEqual(ready.size, [2384, 1684]);
  // Page points to screen pixels and back, through the page's offset on the
  // screen and the sheet's place and view as last seen.
  let placed = { ...ready, offset };
  const screen = ([px, py]) => [
    Math.round(placed.offset[0] + placed.sheet[0] + placed.view.x + px * placed.view.zoom),
    Math.round(placed.offset[1] + placed.sheet[1] + placed.view.y + py * placed.view.zoom),
  ];
  const pagePoint = ([sx, sy]) => [
    (sx - placed.offset[0] - placed.sheet[0] - placed.view.x) / placed.view.zoom,
    (sy - placed.offset[1] - placed.sheet[1] - placed.view.y) / placed.view.zoom,
  ];
  const [s0, s1] = [screen([700, 600]), screen([1100, 900])];
  // Alt places the corners freely, away from the drawing's lines.
  await x('xdotool', ['keydown', 'alt', 'mousemove', '--sync', String(s0[0]), String(s0[1]), 'mousedown', '1']);
  for (let i = 1; i <= 10; i++) {
    const p = [Math.round(s0[0] + ((s1[0] - s0[0]) * i) / 10), Math.round(s0[1] + ((s1[1] - s0[1]) * i) / 10)];
    await x('xdotool', ['mousemove', '--sync', String(p[0]), String(p[1]), 'sleep', '0.05']);
  }
  await x('xdotool', ['sleep', '0.3', 'mouseup', '1', 'keyup', 'alt']);
  const drawn = await reported(log, 'probe-drawn');
  assert.equal(drawn.hasRaw, false, 'WebKitGTK has no raw pointer updates');
  assert.equal(drawn.raw, 0);
  assert.ok(drawn.changes > 0, 'previews were drawn while dragging');
  assert.equal(drawn.kind, 'rect');
  assert.ok(drawn.paths > 0, 'shaped by the back end');
  // Had the window's content or the sheet moved since the first move (the
  // window's frame settling under load, say), the drag maps through where they were then.
  placed = { ...drawn, offset: [s0[0] - drawn.down[0], s0[1] - drawn.down[1]] };
  const [p0, p1] = [pagePoint(s0), pagePoint(s1)];
  const expected = [p0[0], p0[1], p1[0] - p0[0], p1[1] - p0[1]];
  drawn.geom.r.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 1e-3, `r ${drawn.geom.r} where the pointer went ${expected}`));

  // The select tool's key, a click on the rectangle's left edge clear of its handles, and a drag of (80, 50) pixels.
  const edge = screen([expected[0], expected[1] + expected[3] / 4]);
  await x('xdotool', ['key', 'v', 'mousemove', '--sync', String(edge[0]), String(edge[1]), 'click', '1', 'sleep', '0.3', 'mousedown', '1']);
  for (let i = 1; i <= 8; i++) await x('xdotool', ['mousemove', '--sync', String(edge[0] + i * 10), String(Math.round(edge[1] + i * 6.25)), 'sleep', '0.05']);
  await x('xdotool', ['sleep', '0.2', 'mouseup', '1']);
  const moved = await reported(log, 'probe-moved');
  assert.equal(moved.tool, 'select');
  assert.deepEqual(moved.sel.length, 1, 'the rectangle is selected');
  [80 / placed.view.zoom, 50 / placed.view.zoom].forEach((d, i) => assert.ok(Math.abs(moved.geom.r[i] - expected[i] - d) < 0.01, `moved by the drag: ${moved.geom.r}`));
  // Its outline: 4 pixels out from its box, orange, where the window shows it.
  const shot = await screenshot(path.join(win.dir, 'moved.png'));
  const [left, top] = [at('X'), at('Y')];
  const [bx, by, bw, bh] = moved.bbox;
  const [o0, o1] = [screen([bx, by]), screen([bx + bw, by + bh])].map(([sx, sy]) => [sx - left, sy - top]);
  const want = [o0[0] - 4, o0[1] - 4, o1[0] + 4, o1[1] + 4];
  let seen = null;
  for (let py = want[1] - 8; py <= want[3] + 8; py++)
    for (let px = want[0] - 8; px <= want[2] + 8; px++) {
      const [r, g, b] = shot.rgb(px, py);
      if (r < 200 || g < 70 || g > 140 || b > 90) continue;
      seen = seen ? [Math.min(seen[0], px), Math.min(seen[1], py), Math.max(seen[2], px), Math.max(seen[3], py)] : [px, py, px, py];
    }
  assert.ok(seen, 'an orange outline shows around the moved rectangle');
  seen.forEach((v, i) => assert.ok(Math.abs(v - want[i]) <= 3, `outline ${seen} around the moved box ${want}`));
  await stopChild(child);
});
