// The find bar in the real velmo window on a virtual X display: a probe in the
// page searches an A1 sheet for "A-101"; the window's screenshot shows the
// current hit in orange and the other hits in yellow, where the page says.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { endWindowDisplay, probeSource, reported, startWindow, startWindowDisplay, stopChild, writePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');

const skip = existsSync(velmoTest) ? false : `no ${velmoTest}`;
const children = [];
let dir;
let display;

before(async () => {
  if (skip) return;
  ({ dir, display } = await startWindowDisplay('velmo-window-find-', children));
});

after(() => endWindowDisplay(children, dir));

/** An A1 sheet with "A-101" three times on one line, close enough for the neighbours to stay in view when the first is zoomed to. */
function writeSheet(file) {
  const content = [
    'BT /F1 24 Tf 300 900 Td (A-101) Tj ET',
    'BT /F1 24 Tf 390 900 Td (A-101) Tj ET',
    'BT /F1 24 Tf 480 900 Td (A-101) Tj ET',
    '2 w 100 100 m 2284 100 l 2284 1584 l 100 1584 l s',
  ].join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2384 1684] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  writePdf(file, objects);
}


/** The part of rectangle a inside rectangle b, or null. */
function clip([ax, ay, aw, ah], [bx, by, bw, bh]) {
  const x = Math.max(ax, bx);
  const y = Math.max(ay, by);
  const w = Math.min(ax + aw, bx + bw) - x;
  const h = Math.min(ay + ah, by + bh) - y;
  return w > 8 && h > 8 ? [x, y, w, h] : null;
}

/** Pixels inside a rectangle tinted like a mark over white paper: yellow (green close to red) or orange (green well under red). */
function tinted(shot, [x, y, w, h], [ox, oy], kind) {
  let n = 0;
  for (let row = Math.ceil(y + oy) + 2; row < y + oy + h - 2; row++)
    for (let col = Math.ceil(x + ox) + 2; col < x + ox + w - 2; col++) {
      const [r, g, b] = shot.rgb(col, row);
      const warm = r > 150 && b < r - 60;
      if (!warm) continue;
      if (kind === 'yellow' ? g > 200 && r - g < 36 : r - g > 36 && g < 225) n++;
    }
  return n;
}

test('in the real window: the hits of a search are drawn on the sheet', { skip }, async () => {
  const file = path.join(dir, 'Sheet.pdf');
  writeSheet(file);
  const probe = probeSource('find');
  const { child, log, screenshot } = await startWindow({ display, dir, children, args: [file], probe });

  const shown = await reported(log, 'probe-find');
  assert.deepEqual(shown.hits, [0, 0, 0]);
  assert.equal(shown.status, '1 of 3');
  const current = shown.marks.filter((m) => m.current);
  const others = shown.marks.filter((m) => !m.current);
  assert.equal(current.length, 1);
  assert.equal(others.length, 2);

  const shot = await screenshot(path.join(buildDir, 'window-find-screenshot.png'));
  const offset = [(shot.width - shown.inner[0]) / 2, (shot.height - shown.inner[1]) / 2];
  assert.ok(offset.every((o) => o >= 0 && o <= 40), `the page lies inside the window (${offset})`);
  const area = ([, , w, h]) => Math.max(1, (w - 4) * (h - 4));
  const c = clip(current[0].rect, shown.sheet);
  assert.ok(c, 'the current hit is in view');
  assert.ok(tinted(shot, c, offset, 'orange') > 0.3 * area(c), `the current hit is orange in the screenshot (${c})`);
  // After the zoom to the current hit, the others may lie partly or wholly outside the sheet's view.
  const inView = others.map((m) => clip(m.rect, shown.sheet)).filter(Boolean);
  assert.ok(inView.length > 0, 'another hit is in view');
  for (const r of inView) assert.ok(tinted(shot, r, offset, 'yellow') > 0.3 * area(r), `another hit is yellow in the screenshot (${r})`);
  assert.equal(tinted(shot, c, offset, 'yellow'), 0, 'the current hit is not drawn like the others');
  await stopChild(child);
});
