// The main toolbar in the real velmo window on a virtual X display, with a
// drawing set open: the window is sized to a common laptop width and to the
// size the app opens at on a 1,450-pixel screen, and a probe in the page
// reports the toolbar after each resize. The web view's own fonts and layout
// must fit the row as Chromium's do; the screenshots are kept next to the
// build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { probeInFrame, realWindowFile, reported, stopChild } from './support.mjs';
import { assertFits, measureToolbar } from './toolbar_fit.mjs';

const win = realWindowFile('velmo-window-toolbar-');
const { skip, buildDir } = win;
const makeFixture = path.join(buildDir, 'make_fixture');

const SIZES = [
  [1450, 900],
  [1280, 800],
];

// Runs inside the window (VELMO_TEST_PROBE): once the drawing is ready, and
// again after every resize once the page has laid itself out, reports the
// toolbar under a label that carries the page's size.
const PROBE = probeInFrame(`
  const measure = ${measureToolbar.toString()};
  async function settled() {
    await until((s) => s.winW === window.innerWidth);
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await delay(300);
  }
  let pending = Promise.resolve();
  let first = true;
  const reportNow = () => {
    pending = pending.then(async () => {
      await settled();
      const size = window.innerWidth + "x" + window.innerHeight;
      await report(first ? "probe-toolbar-start" : "probe-toolbar-" + size, { size: [window.innerWidth, window.innerHeight], ...measure() });
      first = false;
    });
  };
  async function run() {
    await until((s) => s.docs.find((d) => d.meta && d.meta.load && d.meta.load.state === "ready" && d.view));
    window.addEventListener("resize", reportNow);
    reportNow();
  }
`);

test('in the real window: the toolbar fits its row at 1,450 × 900 and 1,280 × 800', { skip: skip ?? false }, async () => {
  const file = path.join(win.dir, 'Set.pdf');
  const made = spawnSync(makeFixture, ['drawing-set', file, '3'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const { child, log, x, id, screenshot } = await win.start({ args: [file], probe: PROBE });

  // The X window is larger than the page by the frame that the window draws
  // around it for resizing.
  const start = await reported(log, 'probe-toolbar-start');
  const { stdout: info } = await x('xwininfo', ['-id', id]);
  const frame = [Number(info.match(/Width: (\d+)/)[1]) - start.size[0], Number(info.match(/Height: (\d+)/)[1]) - start.size[1]];
  assert.ok(frame.every((f) => f >= 0 && f <= 40), `the window's frame is ${frame}`);

  for (const [width, height] of SIZES) {
    await x('xdotool', ['windowsize', id, String(width + frame[0]), String(height + frame[1])]);
    const shown = await reported(log, `probe-toolbar-${width}x${height}`);
    assertFits(width, shown);
    const names = shown.controls.map((c) => c.name);
    for (const name of ['Select', 'Markup', 'Measure', 'Compare', 'Sign', 'Undo', 'Redo', 'Review panel', 'Export review']) {
      assert.ok(names.includes(name), `${name} shows at ${width} px`);
    }
    const modeWords = shown.controls.filter((c) => ['Select', 'Markup', 'Measure', 'Compare'].includes(c.name)).map((c) => c.word);
    assert.deepEqual(modeWords, width >= 1439 ? ['Select', 'Markup', 'Measure', 'Compare'] : ['', '', '', ''], `mode words at ${width} px`);
    // The window presents the page's frames a little after the page has made
    // them: look until the toolbar row shows its icons.
    const rowInked = (shot) => {
      const [ox, oy] = [Math.round((shot.width - width) / 2), Math.round((shot.height - height) / 2)];
      const row = oy + Math.round((shown.bar.top + shown.bar.bottom) / 2);
      let inked = 0;
      for (let col = ox; col < ox + width; col++) if (shot.gray(col, row) < 128) inked++;
      return inked > 20;
    };
    for (let look = 0; look < 40 && !rowInked(await screenshot()); look++) await new Promise((r) => setTimeout(r, 250));
    await screenshot(path.join(buildDir, `window-toolbar-${width}x${height}.png`));
  }
  await stopChild(child);
});
