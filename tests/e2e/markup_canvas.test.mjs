// The sheet's stored markups painted on canvases, in Chromium against the real
// back end of `velmo-test`: they appear where poppler draws them in the saved
// file, the pointer picks them by the hit rules (a click on a line's stroke, a
// selection box, a drag that moves one), and highlight fills blend with
// multiply over the drawing. On a turned A1 sheet and an A4 off the origin.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import path from 'node:path';
import { addPaintedMarkups, near, openDrawingInPage, paintedBoxIn, sheetPointer, startPageSession, writeOnePagePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');

// Each sheet has a black square in its middle, [x, y, w, h] in the PDF's own space
// and where it shows (the page's centre stays its centre under any turn).
const SHEETS = [
  { name: 'A1 turned a quarter', media: [0, 0, 1684, 2384], rotate: 90, shown: [2384, 1684], square: [742, 1092, 200, 200], dpi: 36 },
  { name: 'A4 off the origin', media: [200, 300, 795, 1142], rotate: 0, shown: [595, 842], square: [447.5, 671, 100, 100], dpi: 72 },
];

function writeSheet(file, s) {
  writeOnePagePdf(file, s.media, `0 g ${s.square.join(' ')} re f`, s.rotate);
}

/** Gray pixels of the page as pdftoppm draws it at `dpi`. */
function grayPixels(file, dpi) {
  const out = execFileSync('pdftoppm', ['-r', String(dpi), '-gray', file], { maxBuffer: 1 << 28 });
  const [, w, h] = out.subarray(0, 64).toString('latin1').split(/\s+/).map(Number);
  return { w, h, px: out.subarray(out.length - w * h) };
}

/** The box [x0, y0, x1, y1] (page points) of pixels that differ between two drawings inside a region of page points. */
function changedBox(a, b, region, dpi) {
  const k = dpi / 72;
  let box = null;
  for (let row = Math.max(0, Math.floor(region[1] * k)); row < Math.min(b.h, Math.ceil(region[3] * k)); row++)
    for (let col = Math.max(0, Math.floor(region[0] * k)); col < Math.min(b.w, Math.ceil(region[2] * k)); col++) {
      if (Math.abs(a.px[row * a.w + col] - b.px[row * b.w + col]) < 40) continue;
      box = box ? [Math.min(box[0], col), Math.min(box[1], row), Math.max(box[2], col + 1), Math.max(box[3], row + 1)] : [col, row, col + 1, row + 1];
    }
  return box && box.map((v) => v / k);
}

/**
 * The colour of a one-pixel PNG (8-bit RGB or RGBA). With a single pixel every
 * PNG row filter leaves the bytes as they are.
 */
function onePixel(png) {
  const chunks = [];
  for (let at = 8; at < png.length; ) {
    const len = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    if (type === 'IHDR') assert.deepEqual([png.readUInt32BE(at + 8), png.readUInt32BE(at + 12), png[at + 16]], [1, 1, 8]);
    if (type === 'IDAT') chunks.push(png.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  const row = inflateSync(Buffer.concat(chunks));
  return [row[1], row[2], row[3]];
}

/**
 * In the page: how two PNG screenshots of one size differ, read with the
 * browser's own decoder: the largest channel difference and how many pixels
 * differ by more than `level` in any channel.
 */
async function shotsDiffer([a, b, level]) {
  const pixels = async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    return { w: bitmap.width, h: bitmap.height, data: ctx.getImageData(0, 0, bitmap.width, bitmap.height).data };
  };
  const [pa, pb] = await Promise.all([pixels(a), pixels(b)]);
  if (pa.w !== pb.w || pa.h !== pb.h) return { size: [pa.w, pa.h, pb.w, pb.h] };
  let max = 0;
  let over = 0;
  for (let i = 0; i < pa.data.length; i += 4) {
    let worst = 0;
    for (let c = 0; c < 3; c++) worst = Math.max(worst, Math.abs(pa.data[i + c] - pb.data[i + c]));
    max = Math.max(max, worst);
    if (worst > level) over++;
  }
  return { max, over, pixels: pa.w * pa.h };
}

for (const sheet of SHEETS) {
  describe(`stored markups on the canvas of ${sheet.name}`, { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
    let session, page, act, file, original, ids;
    const [W, H] = sheet.shown;
    // The square where it shows: the middle of the sheet.
    const sq = [W / 2 - sheet.square[2] / 2, H / 2 - sheet.square[3] / 2, sheet.square[2], sheet.square[3]];
    const drafts = {
      rect: { kind: 'rect', page: 0, geom: { t: 'rect', r: [0.1 * W, 0.1 * H, 0.15 * W, 0.1 * H] }, style: {} },
      line: { kind: 'line', page: 0, geom: { t: 'poly', pts: [[0.1 * W, 0.7 * H], [0.4 * W, 0.7 * H]] }, style: {} },
      // Its left half on white paper, its right half over the black square.
      highlight: { kind: 'highlight', page: 0, geom: { t: 'quads', rects: [[sq[0] - sq[2] / 2, sq[1] + sq[3] / 4, sq[2], sq[3] / 2]] }, style: {} },
    };

    before(async () => {
      session = await startPageSession({
        prefix: 'velmo-markup-canvas-',
        prepare: (dir) => {
          file = path.join(dir, 'Sheet.pdf');
          writeSheet(file, sheet);
          original = grayPixels(file, sheet.dpi);
        },
      });
      ({ page, act } = session);
      // The sheet has no text, so the scan offer would come up over it in the middle of a screenshot.
      await act(() => window.__velmo.setState({ ocr: false }));
      await openDrawingInPage(page, file);
      ids = await addPaintedMarkups(page, Object.values(drafts));
    });

    after(() => session?.close());
    const doc = () => act(() => window.__velmo.getState().docs[0]);
    const { screen } = sheetPointer(() => page);
    const markup = async (i) => (await doc()).markups.find((m) => m.id === ids[i]);
    const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // The box of what the markup canvases paint inside a screen region.
    const painted = (region) => page.evaluate(paintedBoxIn, [region, 'canvas.markup-canvas']);
    // A fresh paint: the same records read anew, so every path is built from the reply's own path data.
    const paintAfresh = async () => {
      await act(() => {
        const { getState, actions } = window.__velmo;
        const d = getState().docs[0];
        actions.applyDelta(d.id, { changed: JSON.parse(JSON.stringify(d.markups)), removed: [], created: [], meta: d.meta, scales: d.scales });
      });
      await settle();
    };

    it('paints each markup where poppler draws it in the saved file', async () => {
      const d = await doc();
      assert.deepEqual([d.pages[0].w, d.pages[0].h], sheet.shown, 'the sheet shows turned');
      await page.locator('body').click({ position: { x: 5, y: 5 } }).catch(() => {});
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => window.__velmo.getState().toasts.some((t) => t.title === 'Saved' || t.title === 'Could not save'));
      assert.ok((await session.toastTitles()).includes('Saved'));
      // The toast would stand over the sheet in the screenshots of the tests below.
      await session.clearToasts();
      const saved = grayPixels(file, sheet.dpi);
      const { zoom } = (await doc()).view;
      // Two pixels of either drawing, and a point for the different anti-aliasing.
      const tolerance = 2 * (72 / sheet.dpi) + 2 / zoom + 1;
      for (const i of [0, 1]) {
        const m = await markup(i);
        const [x, y, w, h] = m.bbox;
        const region = [x - 10, y - 10, x + w + 10, y + h + 10];
        const inFile = changedBox(original, saved, region, sheet.dpi);
        assert.ok(inFile, `poppler draws the ${m.kind}`);
        const [sx0, sy0] = await screen([region[0], region[1]]);
        const [sx1, sy1] = await screen([region[2], region[3]]);
        const seen = await painted([sx0, sy0, sx1, sy1]);
        assert.ok(seen, `the canvas paints the ${m.kind}`);
        // Screen pixels back to page points.
        const [ox, oy] = await screen([0, 0]);
        const onSheet = [(seen[0] - ox) / zoom, (seen[1] - oy) / zoom, (seen[2] - ox) / zoom, (seen[3] - oy) / zoom];
        for (let k = 0; k < 4; k++) near(onSheet[k], inFile[k], tolerance, `${m.kind} edge ${k}`);
      }
    });

    it('a click on the line’s stroke selects it; 10 pixels off it does not', async () => {
      const line = drafts.line.geom.pts;
      const [x, y] = await screen([(line[0][0] + line[1][0]) / 2, line[0][1]]);
      await page.mouse.click(x, y + 10);
      assert.deepEqual((await doc()).sel, []);
      await page.mouse.click(x, y + 3);
      assert.deepEqual((await doc()).sel, [ids[1]]);
      await page.mouse.click(x, y - 10);
      assert.deepEqual((await doc()).sel, [], 'a click on the empty sheet clears the selection');
    });

    it('a click inside the highlight’s fill selects it, and inside the rectangle away from its edge does not', async () => {
      const [hx, hy, hw, hh] = drafts.highlight.geom.rects[0];
      await page.mouse.click(...(await screen([hx + hw / 4, hy + hh / 2])));
      assert.deepEqual((await doc()).sel, [ids[2]]);
      const [rx, ry, rw, rh] = drafts.rect.geom.r;
      await page.mouse.click(...(await screen([rx + rw / 2, ry + rh / 2])));
      assert.deepEqual((await doc()).sel, []);
    });

    it('a selection box with Shift picks the markups it overlaps', async () => {
      const [rx, ry, rw, rh] = drafts.rect.geom.r;
      const a = await screen([rx - 20, ry - 20]);
      const b = await screen([rx + rw / 2, ry + rh / 2]);
      await page.keyboard.down('Shift');
      await page.mouse.move(...a);
      await page.mouse.down();
      await page.mouse.move(...b, { steps: 4 });
      await page.mouse.up();
      await page.keyboard.up('Shift');
      assert.deepEqual((await doc()).sel, [ids[0]]);
    });

    it('dragging the selected rectangle by its edge moves it, and the canvas paints it there', async () => {
      const before = await markup(0);
      const { zoom } = (await doc()).view;
      const [rx, ry, rw, rh] = before.geom.r;
      const region = async ([x, y, w, h], dx = 0, dy = 0) => {
        const [x0, y0] = await screen([x - 10, y - 10]);
        const [x1, y1] = await screen([x + w + 10, y + h + 10]);
        return [x0 + dx, y0 + dy, x1 + dx, y1 + dy];
      };
      const paintedBefore = await painted(await region(before.bbox));
      // On the left edge, clear of its handles at the corner and the middle.
      const [ex, ey] = await screen([rx, ry + rh / 4]);
      const history = (await doc()).meta.history.length;
      await page.mouse.move(ex, ey);
      await page.mouse.down();
      await page.mouse.move(ex + 40, ey + 20, { steps: 5 });
      await page.mouse.up();
      await page.waitForFunction((r) => window.__velmo.getState().docs[0].markups.find((m) => m.id === r.id).geom.r[0] !== r.x, { id: ids[0], x: rx });
      const moved = await markup(0);
      near(moved.geom.r[0] - rx, 40 / zoom, 0.01, 'moved in x');
      near(moved.geom.r[1] - ry, 20 / zoom, 0.01, 'moved in y');
      assert.equal((await doc()).meta.history.length, history + 1, 'one command');
      await settle();
      const paintedAfter = await painted(await region(before.bbox, 40, 20));
      assert.ok(paintedAfter, 'painted at the new place');
      for (let k = 0; k < 4; k++) near(paintedAfter[k] - paintedBefore[k], k % 2 ? 20 : 40, 1.5, `edge ${k}`);
      const left = await painted(await region([rx, ry, rw, 0.01]));
      assert.equal(left, null, 'nothing is left at the old top edge');
    });

    it('the highlight blends with multiply: black stays black under it, white paper takes its colour', async () => {
      await act(() => window.__velmo.actions.setSelection([]));
      await page.waitForSelector('.sheet-picture[data-kind="main"]:not([hidden])');
      await settle();
      const [hx, hy, hw, hh] = drafts.highlight.geom.rects[0];
      const onWhite = await screen([hx + hw / 4, hy + hh / 2]);
      const onBlack = await screen([hx + (3 * hw) / 4, hy + hh / 2]);
      const pixel = async ([x, y]) => {
        const png = await page.screenshot({ clip: { x: Math.round(x), y: Math.round(y), width: 1, height: 1 } });
        return onePixel(png);
      };
      const black = await pixel(onBlack);
      const white = await pixel(onWhite);
      assert.ok(black.every((v) => v < 30), `under the highlight the black square stays black: ${black}`);
      const fill = (await markup(2)).shape.paths.find((p) => p.multiply).fill;
      // Over white, multiply shows the fill itself, as strong as its opacity makes it.
      const fillOpacity = (await markup(2)).shape.paths.find((p) => p.multiply).fillOpacity;
      for (let c = 0; c < 3; c++) near(white[c], 255 - fillOpacity * (255 - fill[c]), 6, `channel ${c} over white`);
    });

    it('after moving everything, the slid picture is what a fresh paint of the reply shows', async () => {
      // More kinds, with words and a measured length, beside the three markups above.
      const more = [
        { kind: 'text', page: 0, geom: { t: 'box', r: [0.55 * W, 0.1 * H, 0.2 * W, 0.06 * H], tip: null, knee: null }, text: 'Check this', style: {} },
        { kind: 'length', page: 0, geom: { t: 'poly', pts: [[0.55 * W, 0.3 * H], [0.85 * W, 0.32 * H]] }, style: {} },
        { kind: 'cloud', page: 0, geom: { t: 'poly', pts: [[0.6 * W, 0.5 * H], [0.75 * W, 0.5 * H], [0.75 * W, 0.6 * H], [0.6 * W, 0.6 * H]] }, style: {} },
        { kind: 'ellipse', page: 0, geom: { t: 'rect', r: [0.1 * W, 0.35 * H, 0.12 * W, 0.08 * H] }, style: {} },
        { kind: 'arrow', page: 0, geom: { t: 'poly', pts: [[0.1 * W, 0.85 * H], [0.3 * W, 0.8 * H]] }, style: {} },
      ];
      await act(async (list) => {
        const { getState, engine, actions } = window.__velmo;
        const d = getState().docs[0];
        actions.applyDelta(d.id, await engine.markupCmd(d.id, { kind: 'add', drafts: list }));
      }, more);
      // The page folds the slid picture back into one paint when idle; here the test says when.
      await page.evaluate(() => {
        window.__folds = [];
        window.requestIdleCallback = (run) => window.__folds.push(run);
        window.cancelIdleCallback = () => {};
        window.__velmo.markup.selectAll();
      });
      await settle();
      const rect = await markup(0);
      const [rx, ry, , rh] = rect.geom.r;
      const [ex, ey] = await screen([rx, ry + rh / 4]);
      const listBefore = (await doc()).markups.length;
      const clip = await page.getByTestId('sheet-view').boundingBox();
      const shot = async () => (await page.screenshot({ clip })).toString('base64');
      const unmoved = await shot();
      await page.mouse.move(ex, ey);
      await page.mouse.down();
      await page.mouse.move(ex + 37, ey + 23, { steps: 5 });
      await page.mouse.up();
      await page.waitForFunction((r) => window.__velmo.getState().docs[0].markups.find((m) => m.id === r.id).geom.r[0] !== r.x, { id: ids[0], x: rx });
      await settle();
      assert.equal((await doc()).markups.length, listBefore);
      const kept = await page.evaluate(() => document.querySelectorAll('canvas.markup-canvas[data-kept]').length);
      assert.equal(kept, 1, 'the moved markups stay on their slid canvas');

      const slid = await shot();
      // Folded back into one canvas, with the old path objects moved.
      await page.evaluate(() => window.__folds.splice(0).forEach((run) => run()));
      await settle();
      assert.equal(await page.evaluate(() => document.querySelectorAll('[data-kept]').length), 0, 'folded');
      const folded = await shot();
      await paintAfresh();
      const fresh = await shot();
      // What the move changes on screen, so that a picture left wrong would show.
      const moved = await page.evaluate(shotsDiffer, [unmoved, fresh, 16]);
      assert.ok(moved.over > 2000, `the move changes the picture: ${JSON.stringify(moved)}`);
      for (const [name, picture] of [['slid', slid], ['folded', folded]]) {
        const diff = await page.evaluate(shotsDiffer, [picture, fresh, 16]);
        // Path data comes in hundredths of a point, so an edge may shade a little differently.
        assert.ok(diff.over <= moved.over * 0.01, `the ${name} picture matches a fresh paint: ${JSON.stringify(diff)}`);
      }
    });

    it('a reply whose moved markup is not its old self shifted replaces the slid picture with a fresh paint', async () => {
      // The back end's move reply, with the rectangle's outline bent at one corner, as a
      // reply that moved a markup in some other way than the drag would look.
      await page.evaluate((id) => {
        const fetchNow = window.fetch;
        window.fetch = async (...args) => {
          const response = await fetchNow(...args);
          if (!String(args[0]).includes('/ipc/markup_cmd')) return response;
          const reply = await response.json();
          const rect = reply.changed?.find((m) => m.id === id);
          if (rect) rect.shape.paths[0].d = rect.shape.paths[0].d.replace(/^M(-?[\d.]+) (-?[\d.]+)/, (_, x, y) => `M${Number(x) + 30} ${Number(y) + 30}`);
          return new Response(JSON.stringify(reply), { headers: { 'Content-Type': 'application/json' } });
        };
        window.__velmo.markup.selectAll();
      }, ids[0]);
      await settle();
      const rect = await markup(0);
      const [rx, ry, , rh] = rect.geom.r;
      const [ex, ey] = await screen([rx, ry + rh / 4]);
      await page.mouse.move(ex, ey);
      await page.mouse.down();
      await page.mouse.move(ex - 31, ey + 17, { steps: 5 });
      await page.mouse.up();
      await page.waitForFunction((r) => window.__velmo.getState().docs[0].markups.find((m) => m.id === r.id).geom.r[0] !== r.x, { id: ids[0], x: rx });
      await settle();
      await page.waitForFunction(() => document.querySelectorAll('canvas.markup-canvas[data-kept]').length === 0);
      const clip = await page.getByTestId('sheet-view').boundingBox();
      const shot = async () => (await page.screenshot({ clip })).toString('base64');
      const shown = await shot();
      await paintAfresh();
      const diff = await page.evaluate(shotsDiffer, [shown, await shot(), 16]);
      assert.ok(diff.over < 50, `the sheet shows the reply's own shapes: ${JSON.stringify(diff)}`);
    });
  });
}
