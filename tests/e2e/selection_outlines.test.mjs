// The selection outlines on the sheet, in Chromium against the real back end
// of `velmo-test`: each selected markup's box, 4 pixels out, in orange; slid
// by a drag and standing at the moved boxes once the move's reply is in,
// including a markup the drag brought in from beyond the view. On a turned
// A1 sheet and an A4 off the origin.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { addPaintedMarkups, near, openDrawingInPage, paintedBoxIn, sheetPointer, startPageSession, writeOnePagePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');

const SHEETS = [
  { name: 'A1 turned a quarter', media: [0, 0, 1684, 2384], rotate: 90, shown: [2384, 1684] },
  { name: 'A4 off the origin', media: [200, 300, 795, 1142], rotate: 0, shown: [595, 842] },
];

function writeSheet(file, s) {
  writeOnePagePdf(file, s.media, '0 g 10 10 m 60 60 l S', s.rotate);
}

for (const sheet of SHEETS) {
  describe(`selection outlines on ${sheet.name}`, { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
    let session, page, act, file, ids;
    const [W, H] = sheet.shown;
    const drafts = [
      { kind: 'rect', page: 0, geom: { t: 'rect', r: [0.2 * W, 0.2 * H, 0.15 * W, 0.1 * H] }, style: {} },
      { kind: 'ellipse', page: 0, geom: { t: 'rect', r: [0.5 * W, 0.55 * H, 0.1 * W, 0.2 * H] }, style: {} },
      { kind: 'line', page: 0, geom: { t: 'poly', pts: [[0.6 * W, 0.2 * H], [0.8 * W, 0.3 * H]] }, style: {} },
    ];

    before(async () => {
      session = await startPageSession({
        prefix: 'velmo-outlines-',
        prepare: (dir) => {
          file = path.join(dir, 'Sheet.pdf');
          writeSheet(file, sheet);
        },
      });
      ({ page, act } = session);
      await openDrawingInPage(page, file);
      ids = await addPaintedMarkups(page, drafts);
    });

    after(() => session?.close());
    const doc = () => act(() => window.__velmo.getState().docs[0]);
    const { screen } = sheetPointer(() => page);
    const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // The box of the orange outline pixels inside a screen region.
    const orangeIn = (region) => page.evaluate(paintedBoxIn, [region, 'canvas.selection-outlines', true]);
    /** Each markup's outline as it should show: its box on screen, 4 pixels out, moved by (dx, dy) screen pixels. */
    const expected = async (m, dx = 0, dy = 0) => {
      const [x, y, w, h] = m.bbox;
      const [x0, y0] = await screen([x, y]);
      const [x1, y1] = await screen([x + w, y + h]);
      return [x0 - 4 + dx, y0 - 4 + dy, x1 + 4 + dx, y1 + 4 + dy];
    };
    const grown = (r, by) => [r[0] - by, r[1] - by, r[2] + by, r[3] + by];
    // The pen is 1.5 pixels wide, centred on the outline; dashes may leave a corner bare.
    const assertOutline = async (want, what) => {
      const seen = await orangeIn(grown(want, 6));
      assert.ok(seen, `${what}: an outline shows`);
      for (let k = 0; k < 4; k++) near(seen[k], want[k], 2.5, `${what}: edge ${k}`);
    };

    it('outlines each selected markup 4 pixels out from its box, and nothing else', async () => {
      await act(() => window.__velmo.markup.selectAll());
      await settle();
      for (const [i, m] of (await doc()).markups.entries()) await assertOutline(await expected(m), `markup ${i}`);
      // Between the markups the sheet has no outline.
      const [ex, ey] = await screen([0.05 * W, 0.6 * H]);
      assert.equal(await orangeIn([ex - 20, ey - 20, ex + 20, ey + 20]), null);
      await act(() => window.__velmo.actions.setSelection([]));
      await settle();
      const m = (await doc()).markups[0];
      assert.equal(await orangeIn(grown(await expected(m), 6)), null, 'no outline once nothing is selected');
    });

    it('a drag slides the outlines with the markups, and after the reply they stand at the moved boxes', async () => {
      await act(() => window.__velmo.markup.selectAll());
      await settle();
      const before = (await doc()).markups;
      const rect = before.find((m) => m.id === ids[0]);
      const [rx, ry, , rh] = rect.geom.r;
      const [ex, ey] = await screen([rx, ry + rh / 4]);
      await page.mouse.move(ex, ey);
      await page.mouse.down();
      await page.mouse.move(ex + 40, ey + 20, { steps: 5 });
      await settle();
      for (const m of before) await assertOutline(await expected(m, 40, 20), `dragging ${m.kind}`);
      await page.mouse.up();
      await page.waitForFunction((r) => window.__velmo.getState().docs[0].markups.find((m) => m.id === r.id).geom.r[0] !== r.x, { id: ids[0], x: rx });
      await settle();
      const moved = (await doc()).markups;
      for (const m of moved) await assertOutline(await expected(m), `moved ${m.kind}`);
      for (const m of before) {
        // Where the old box's left edge was, clear of the moved outline 40 pixels to the right.
        const [x0, y0, , y1] = await expected(m);
        assert.equal(await orangeIn([x0 - 3, y0 + 8, x0 + 3, y1 - 8]), null, `nothing left at the old ${m.kind}`);
      }
    });

    it('a markup the drag brings in from beyond the view gets its outline after the reply', async () => {
      // The view panned so that the rectangle lies just beyond the viewer's left edge.
      const rect = (await doc()).markups.find((m) => m.id === ids[0]);
      const { zoom } = (await doc()).view;
      await act(
        ({ id, x }) => {
          const s = window.__velmo.getState();
          window.__velmo.setState({ docs: s.docs.map((d) => (d.id === id ? { ...d, view: { ...d.view, x } } : d)) });
        },
        { id: (await doc()).id, x: -(rect.bbox[0] + rect.bbox[2]) * zoom - 30 },
      );
      await act(() => window.__velmo.markup.selectAll());
      await settle();
      const box = await page.getByTestId('sheet-view').boundingBox();
      assert.ok((await expected(rect))[2] < box.x, 'the rectangle starts beyond the view');
      const ellipse = (await doc()).markups.find((m) => m.id === ids[1]);
      const [cx, cy] = await screen([ellipse.geom.r[0], ellipse.geom.r[1] + ellipse.geom.r[3] / 2]);
      const by = rect.bbox[2] * zoom + 120;
      await page.mouse.move(cx, cy);
      await page.mouse.down();
      await page.mouse.move(cx + by, cy, { steps: 6 });
      await page.mouse.up();
      await page.waitForFunction((r) => window.__velmo.getState().docs[0].markups.find((m) => m.id === r.id).bbox[0] !== r.x, { id: ids[0], x: rect.bbox[0] });
      await settle();
      const now = (await doc()).markups.find((m) => m.id === ids[0]);
      const want = await expected(now);
      assert.ok(want[0] > box.x + 20, 'the rectangle is in view now');
      await assertOutline(want, 'the rectangle brought in');
    });
  });
}
