// The tool row in the real velmo window on a virtual X display, with a
// drawing set open: at 1,450 and 1,600 pixels, in the markup and the measure
// mode (chosen with the keys M and D), a probe in the page reports the row and
// the main toolbar. The web view must draw every button's icon, the words only
// in the wider window, one line of buttons that never overlap, and leave the
// main toolbar fitting its row. The screenshots are kept next to the build.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { endWindowDisplay, reported, startWindow, startWindowDisplay, stopChild } from './support.mjs';
import { assertFits, measureToolbar, measureToolRow } from './toolbar_fit.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');
const skip = existsSync(velmoTest) ? null : `no ${velmoTest}`;
const children = [];
let dir;
let display;

const ROWS = { markup: { key: 'm', toolbar: 'Markup tools', count: 21 }, measure: { key: 'd', toolbar: 'Measuring tools', count: 8 } };

// Runs inside the window (VELMO_TEST_PROBE): whenever the mode or the page's
// size changes to a mode with a tool row, reports the row and the toolbar
// once the page has laid itself out, under a label with the mode and size.
const PROBE = `(() => {
  "use strict";
  if (window !== window.top || location.protocol !== "velmo:") return;
  const shell = window.__SHELL__;
  const report = (label, detail) => shell.invoke("perf_report", { label, detail: JSON.stringify(detail) });
  const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const measureBar = ${measureToolbar.toString()};
  const measureRow = ${measureToolRow.toString()};
  const ROWS = ${JSON.stringify(Object.fromEntries(Object.entries(ROWS).map(([m, r]) => [m, r.toolbar])))};
  async function run() {
    for (;;) {
      const s = window.__velmo && window.__velmo.getState();
      if (s && s.docs.find((d) => d.meta && d.meta.load && d.meta.load.state === "ready" && d.view)) break;
      await delay(50);
    }
    await report("probe-start", { size: [window.innerWidth, window.innerHeight] });
    let last = "";
    for (;;) {
      const s = window.__velmo.getState();
      const size = window.innerWidth + "x" + window.innerHeight;
      const now = s.mode + "-" + size;
      if (now !== last && ROWS[s.mode] && s.winW === window.innerWidth) {
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        await delay(300);
        const again = window.__velmo.getState();
        if (again.mode === s.mode && window.innerWidth + "x" + window.innerHeight === size) {
          last = now;
          await report("probe-row-" + now, { size: [window.innerWidth, window.innerHeight], toolbar: measureBar(), row: measureRow(ROWS[s.mode]) });
        }
      }
      await delay(100);
    }
  }
  run().catch((e) => report("probe-failed", String(e && e.stack ? e.stack : e)));
})();`;

before(async () => {
  if (skip) return;
  ({ dir, display } = await startWindowDisplay('velmo-window-tool-row-', children));
});

after(() => endWindowDisplay(children, dir));

test('in the real window: the tool rows show their icons, words from 1,536 px, at 1,450 and 1,600 px', { skip: skip ?? false }, async () => {
  const file = path.join(dir, 'Set.pdf');
  const made = spawnSync(makeFixture, ['drawing-set', file, '3'], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const { child, log, x, id, screenshot } = await startWindow({ display, dir, children, args: [file], probe: PROBE });

  // The X window is larger than the page by the frame drawn around it.
  const start = await reported(log, 'probe-start');
  const { stdout: info } = await x('xwininfo', ['-id', id]);
  const frame = [Number(info.match(/Width: (\d+)/)[1]) - start.size[0], Number(info.match(/Height: (\d+)/)[1]) - start.size[1]];
  assert.ok(frame.every((f) => f >= 0 && f <= 40), `the window's frame is ${frame}`);

  for (const width of [1450, 1600]) {
    await x('xdotool', ['windowsize', id, String(width + frame[0]), String(900 + frame[1])]);
    for (const mode of ['markup', 'measure']) {
      await x('xdotool', ['key', ROWS[mode].key]);
      const shown = await reported(log, `probe-row-${mode}-${width}x900`);
      const at = `${mode} at ${width} px`;
      assertFits(width, { window: shown.size[0], ...shown.toolbar });
      const { buttons, row } = shown.row;
      assert.equal(buttons.length, ROWS[mode].count, at);
      for (const b of buttons) {
        assert.ok(b.paths.length > 0, `${at}: ${b.name} has its icon`);
        assert.equal(b.word, width >= 1536 ? b.name : '', `${at}: the word of ${b.name}`);
        assert.ok(!b.clipped && b.box.width >= 31.5, `${at}: ${b.name} is whole`);
        assert.ok(b.box.top >= row.top && b.box.bottom <= row.bottom, `${at}: ${b.name} lies in the row`);
      }
      for (let i = 1; i < buttons.length; i++) assert.ok(buttons[i].box.left >= buttons[i - 1].box.right - 0.5, `${at}: ${buttons[i].name} overlaps`);
      // The window presents the page's frames a little after the page makes
      // them: look until the row's middle line shows ink from the icons.
      const rowInked = (shot) => {
        const [ox, oy] = [Math.round((shot.width - width) / 2), Math.round((shot.height - 900) / 2)];
        const line = oy + Math.round((row.top + row.bottom) / 2);
        let inked = 0;
        for (let col = ox; col < ox + width; col++) if (shot.gray(col, line) < 128) inked++;
        return inked > 40;
      };
      for (let look = 0; look < 40 && !rowInked(await screenshot()); look++) await new Promise((r) => setTimeout(r, 250));
      await screenshot(path.join(buildDir, `window-tool-row-${mode}-${width}.png`));
    }
  }
  await stopChild(child);
});
