// The dialogs in the real velmo window on a virtual X display, with a drawing
// set open: at 1,320 × 880 and at the window's smallest size (500 × 340) a
// probe in the page opens every dialog in turn and reports whether its
// content stays inside its box in the web view's own layout; the signing
// dialog is then left open and the window's screenshot kept next to the build.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { probeInFrame, realWindowFile, reported, stopChild } from './support.mjs';
import { DIALOG_IDS, assertFits, measureDialog } from './dialog_fit.mjs';

const win = realWindowFile('velmo-window-dialogs-');
const { skip, buildDir } = win;
const makeFixture = path.join(buildDir, 'make_fixture');

const SIZES = [
  [1320, 880],
  [500, 340],
];

// Runs inside the window (VELMO_TEST_PROBE): at the start and after every
// resize, once the page has laid itself out, measures each dialog and leaves
// the signing dialog open.
const PROBE = probeInFrame(`
  const measure = ${measureDialog.toString()};
  const ids = ${JSON.stringify(DIALOG_IDS)};
  const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  let pending = Promise.resolve();
  let first = true;
  const measureAll = () => {
    pending = pending.then(async () => {
      await until((s) => s.winW === window.innerWidth);
      const { setState } = window.__velmo;
      const dialogs = {};
      for (const id of ids) {
        setState({ dialog: id, presetPages: null });
        await poll(() => document.querySelector('[role="dialog"][aria-modal="true"], [role="alertdialog"][aria-modal="true"]'));
        await frames();
        await delay(300);
        dialogs[id] = measure();
        setState({ dialog: null });
        await frames();
      }
      setState({ dialog: "sign" });
      await poll(() => document.querySelector('[data-testid="sign-dialog"]'));
      await frames();
      await delay(300);
      const size = window.innerWidth + "x" + window.innerHeight;
      await report(first ? "probe-dialogs-start" : "probe-dialogs-" + size, { size: [window.innerWidth, window.innerHeight], dialogs });
      first = false;
    });
  };
  async function run() {
    await until((s) => s.docs.find((d) => d.meta && d.meta.load && d.meta.load.state === "ready" && d.view));
    window.addEventListener("resize", measureAll);
    measureAll();
  }
`);

test('in the real window: every dialog keeps its content inside its box at 1,320 × 880 and at 500 × 340', { skip: skip ?? false }, async () => {
  const file = path.join(win.dir, 'Set.pdf');
  const made = spawnSync(makeFixture, ['drawing-set', file, '3'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const { child, log, x, id, screenshot } = await win.start({ args: [file], probe: PROBE });

  const start = await reported(log, 'probe-dialogs-start', 120_000);
  const { stdout: info } = await x('xwininfo', ['-id', id]);
  const frame = [Number(info.match(/Width: (\d+)/)[1]) - start.size[0], Number(info.match(/Height: (\d+)/)[1]) - start.size[1]];
  assert.ok(frame.every((f) => f >= 0 && f <= 40), `the window's frame is ${frame}`);

  const failures = [];
  for (const [width, height] of SIZES) {
    await x('xdotool', ['windowsize', id, String(width + frame[0]), String(height + frame[1])]);
    const shown = await reported(log, `probe-dialogs-${width}x${height}`, 120_000);
    assert.deepEqual(shown.size, [width, height]);
    for (const [dialog, fit] of Object.entries(shown.dialogs)) {
      try {
        assertFits(fit, `${dialog} at ${width} × ${height}`);
      } catch (e) {
        failures.push(e.message);
      }
    }
    // The window presents the page's frames a little after the page has made them.
    await new Promise((resolve) => setTimeout(resolve, 500));
    await screenshot(path.join(buildDir, `window-sign-dialog-${width}x${height}.png`));
  }
  assert.deepEqual(failures, []);
  await stopChild(child);
});
