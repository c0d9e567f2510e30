// The rect tool with the real pointer in the real velmo window (WebKitGTK on a
// virtual X display): the web view has no raw pointer updates, so previews come
// from the moves alone; they are drawn while dragging and the stored rectangle
// lies where the pointer went on an A1 sheet.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { endWindowDisplay, probeSource, reported, startWindow, startWindowDisplay, stopChild } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');
const skip = existsSync(velmoTest) ? false : `no ${velmoTest}`;
const children = [];
let dir;
let display;

before(async () => {
  if (skip) return;
  ({ dir, display } = await startWindowDisplay('velmo-window-drawing-', children));
});

after(() => endWindowDisplay(children, dir));

test('in the real window: a dragged rectangle shows previews and is stored where the pointer went', { skip }, async () => {
  const file = path.join(dir, 'A1.pdf');
  const made = spawnSync(makeFixture, ['drawing', file], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const { child, log, id, x } = await startWindow({ display, dir, children, args: [file], probe: probeSource('drawing') });
  const geometry = (await x('xdotool', ['getwindowgeometry', '--shell', id])).stdout;
  const at = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(geometry)[1]);
  // A first move over the window tells the page's offset on the screen.
  const probeAt = [at('X') + Math.round(at('WIDTH') / 2), at('Y') + Math.round(at('HEIGHT') / 2)];
  await x('xdotool', ['mousemove', '--sync', String(probeAt[0] - 5), String(probeAt[1] - 3)]);
  await reported(log, 'probe-armed');
  await x('xdotool', ['mousemove', '--sync', String(probeAt[0]), String(probeAt[1])]);
  const ready = await reported(log, 'probe-ready');
  assert.deepEqual(ready.size, [2384, 1684]);
  const offset = [probeAt[0] - ready.client[0], probeAt[1] - ready.client[1]];
  const { zoom } = ready.view;
  const screen = ([px, py]) => [
    Math.round(offset[0] + ready.sheet[0] + ready.view.x + px * zoom),
    Math.round(offset[1] + ready.sheet[1] + ready.view.y + py * zoom),
  ];
  const pagePoint = ([sx, sy]) => [
    (sx - offset[0] - ready.sheet[0] - ready.view.x) / zoom,
    (sy - offset[1] - ready.sheet[1] - ready.view.y) / zoom,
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
  const [p0, p1] = [pagePoint(s0), pagePoint(s1)];
  const expected = [p0[0], p0[1], p1[0] - p0[0], p1[1] - p0[1]];
  drawn.geom.r.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 1e-3, `r ${drawn.geom.r} where the pointer went ${expected}`));
  await stopChild(child);
});
