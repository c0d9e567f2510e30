// The document view in the real velmo window on a virtual X display: a probe
// in the page turns the document view on for a four-page A4 document in the
// "two" layout and reports where the first two pages are; the window's
// screenshot (kept next to the build) shows both pages side by side, each
// with its own drawing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { probeInFrame, realWindowFile, reported, stopChild } from './support.mjs';
import { BLOCK, bar, writeA4Document } from './docview_fixture.mjs';

const win = realWindowFile('velmo-window-docview-');
const { skip, buildDir } = win;

// Runs inside the window (VELMO_TEST_PROBE): document view, two pages a row,
// then reports the page boxes once their pictures are drawn.
const PROBE = probeInFrame(`
  async function run() {
    const doc = await until((s) => s.docs.find((d) => d.meta && d.meta.load && d.meta.load.state === "ready"));
    const { setState, actions } = window.__velmo;
    setState({ mode: "select", tool: "select", docLayout: "two" });
    actions.setDocView(true, doc.id);
    const boxes = await until(() => {
      const pages = [...document.querySelectorAll('[data-testid="docview"] .docview-page')];
      const drawn = pages.length >= 2 && pages.every((p) => p.dataset.drawn && p.dataset.drawn.endsWith(":" + p.dataset.bitmap));
      return drawn && pages.slice(0, 2).map((p) => { const r = p.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; });
    });
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await delay(500);
    const s = window.__velmo.getState();
    const d = s.docs.find((x) => x.id === doc.id);
    await report("probe-docview", { boxes, zoom: d.dzoom.zoom, inner: [window.innerWidth, window.innerHeight] });
  }
`);

/** The share of dark pixels inside a rectangle of the screenshot, its edges left out. */
function darkShare(shot, [x, y, w, h], [ox, oy]) {
  let dark = 0;
  let all = 0;
  for (let row = Math.ceil(y + oy) + 1; row < y + oy + h - 1; row++)
    for (let col = Math.ceil(x + ox) + 1; col < x + ox + w - 1; col++) {
      all++;
      if (shot.gray(col, row) < 128) dark++;
    }
  return all ? dark / all : 0;
}

test('in the real window: the document view shows two A4 pages side by side with their own drawings', { skip: skip ?? false }, async () => {
  const file = path.join(win.dir, 'Reading.pdf');
  writeA4Document(file, 4);
  const { child, log, x, id, screenshot } = await win.start({ args: [file], probe: PROBE });

  const shown = await reported(log, 'probe-docview');
  const [left, right] = shown.boxes;
  assert.ok(Math.abs(left[1] - right[1]) < 0.5, 'the two pages share a row');
  assert.ok(Math.abs(right[0] - (left[0] + left[2]) - 16) < 0.5, 'with 16 pixels between them');

  const at = (box, [px, py, pw, ph]) => [box[0] + px * shown.zoom, box[1] + py * shown.zoom, pw * shown.zoom, ph * shown.zoom];
  const grab = () => screenshot();
  // The window presents the page's frames a little after the page has made
  // them; a busy machine can lag by seconds, so look again until both blocks show.
  let shot = await grab();
  const offsetOf = (s) => [(s.width - shown.inner[0]) / 2, (s.height - shown.inner[1]) / 2];
  const blocksShown = (s) => [left, right].every((box) => darkShare(s, at(box, BLOCK), offsetOf(s)) > 0.9);
  for (let look = 0; look < 40 && !blocksShown(shot); look++) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    shot = await grab();
  }
  await x('import', ['-window', id, path.join(buildDir, 'window-docview-screenshot.png')]);
  const offset = offsetOf(shot);
  assert.ok(offset.every((o) => o >= 0 && o <= 40), `the page lies inside the window (${offset})`);
  for (const [n, box] of [[1, left], [2, right]]) {
    assert.ok(darkShare(shot, at(box, BLOCK), offset) > 0.9, `page ${n}'s block is drawn`);
    assert.ok(darkShare(shot, at(box, bar(n)), offset) > 0.9, `page ${n}'s own bar is drawn`);
    assert.ok(darkShare(shot, at(box, bar(n === 1 ? 2 : 1)), offset) < 0.05, `page ${n} has no other page's bar`);
  }
  await stopChild(child);
});
