// Drawing and editing markups with the pointer and keys in Chromium against the
// real back end of `velmo-test`: every markup on screen comes from the back
// end's shapes, and every change is one command in the shared history.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, sheetPointer, startPageSession, writeOnePagePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');

/** A one-page landscape A4 PDF (842 × 595) with a frame and a cross of lines. */
function writeA4Landscape(file) {
  const content = '1 w 40 40 762 515 re S 100 300 m 700 300 l S 400 60 m 400 540 l S';
  writeOnePagePdf(file, [0, 0, 842, 595], content);
}

/** In the page: the box around the painted pixels of the markup canvas, in screen pixels. */
function inkBoxOf() {
  const canvas = document.querySelector('[data-testid="markup-canvas"]');
  const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  let [x0, y0, x1, y1] = [Infinity, Infinity, -1, -1];
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      if (data[(y * width + x) * 4 + 3] === 0) continue;
      x0 = Math.min(x0, x);
      x1 = Math.max(x1, x);
      y0 = Math.min(y0, y);
      y1 = Math.max(y1, y);
    }
  if (x1 < 0) return null;
  const r = canvas.getBoundingClientRect();
  const k = canvas.width / r.width;
  return { x: r.left + x0 / k, y: r.top + y0 / k, width: (x1 - x0 + 1) / k, height: (y1 - y0 + 1) / k };
}

describe('drawing and editing markups', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, dir, page, act, toastTitles, clearToasts;
  const fx = (name) => path.join(dir, name);

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-drawing-',
      prepare: (folder) => {
        dir = folder;
        writeA4Landscape(fx('A4L.pdf'));
        const made = spawnSync(makeFixture, ['drawing', fx('A1.pdf')], { encoding: 'utf8' });
        assert.equal(made.status, 0, made.stderr);
      },
    });
    ({ page, act, toastTitles, clearToasts } = session);
  });

  after(() => session?.close());
  const doc = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { id: d.id, view: d.view, markups: d.markups, sel: d.sel, meta: d.meta, page: d.page, pages: d.pages };
    });
  const setTool = (tool) => act((t) => window.__velmo.markup.setTool(t), tool);
  /** How many stored markups the sheet's markup canvas holds. */
  const drawnCount = () => page.$eval('[data-testid="markup-canvas"]', (c) => Number(c.dataset.markups));
  /** The painted pixels of the markup canvas, as a box in screen pixels, or null when nothing is painted. */
  const inkBox = () => page.evaluate(inkBoxOf);

  /** Opens a file and waits until its sheet is fitted and its markups are read. */
  async function open(file) {
    await act(() => {
      const { actions, getState } = window.__velmo;
      for (const d of getState().docs) actions.closeDoc(d.id, true);
    });
    await openDrawingInPage(page, file);
  }

  /** Screen positions of page points, and clicks there. */
  const { screen, clickAt } = sheetPointer(() => page);

  async function dragScreen([x0, y0], [x1, y1]) {
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x1, y1, { steps: 5 });
    await page.mouse.up();
  }

  const waitCount = (n) =>
    page.waitForFunction((n) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active)?.markups.length === n;
    }, n);

  it('draws a length by dragging, from the back end’s shape, and shows it at every zoom', async () => {
    await open(fx('A4L.pdf'));
    await setTool('length');
    // Alt keeps the points where they are pressed, so the check does not depend on snapping.
    await page.keyboard.down('Alt');
    await dragScreen(await screen([150, 200]), await screen([450, 200]));
    await page.keyboard.up('Alt');
    await waitCount(1);
    const [m] = (await doc()).markups;
    assert.equal(m.kind, 'length');
    const pts = m.geom.pts;
    assert.ok(Math.abs(pts[0][0] - 150) < 1 && Math.abs(pts[1][0] - 450) < 1, JSON.stringify(pts));
    assert.ok(m.shape.paths.length > 0 && m.shape.texts.length > 0, 'the back end shaped it with its label');
    assert.equal(await drawnCount(), 1);
    // The painted line spans its length at two zooms.
    for (const zoom of [1, 2.5]) {
      await act((z) => window.__velmo.view.zoomTo(z), zoom);
      await page.waitForFunction((z) => Math.abs(window.__velmo.getState().docs[0].view.zoom - z) < 1e-9, zoom);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
      const box = await inkBox();
      const { view } = await doc();
      assert.ok(box, `painted at zoom ${view.zoom}`);
      // The canvas covers the view, so a line running past its edge is painted up to there.
      const shown = await page.getByTestId('markup-canvas').boundingBox();
      const [left, right] = [(await screen([150, 200]))[0], (await screen([450, 200]))[0]];
      const span = Math.min(right, shown.x + shown.width) - Math.max(left, shown.x);
      assert.ok(Math.abs(box.width - span) < 40 * view.zoom, `width ${box.width} of ${span} at zoom ${view.zoom}`);
    }
    await act(() => window.__velmo.view.fitSheet());
  });

  it('the tool row coming and going does not move the sheet on screen', async () => {
    await setTool('select');
    const sheetTop = () =>
      act(() => {
        const d = window.__velmo.getState().docs[0];
        return document.querySelector('[data-testid="sheet-view"]').getBoundingClientRect().top + d.view.y;
      });
    const before = await sheetTop();
    await setTool('rect');
    await page.waitForSelector('.tool-bar[role="toolbar"]');
    assert.equal(await sheetTop(), before);
    await setTool('select');
    await page.waitForSelector('.tool-bar[role="toolbar"]', { state: 'detached' });
    assert.equal(await sheetTop(), before);
  });

  it('a polygon with two points and Enter says it needs three; with three it is added', async () => {
    await setTool('polygon');
    await clearToasts();
    await page.keyboard.down('Alt');
    await clickAt([150, 400]);
    await clickAt([300, 400]);
    await page.keyboard.press('Enter');
    assert.deepEqual(await toastTitles(), ['A polygon needs at least 3 points']);
    const before = (await doc()).markups.length;
    await clickAt([150, 400]);
    await clickAt([300, 400]);
    await clickAt([300, 500]);
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await waitCount(before + 1);
    const m = (await doc()).markups.at(-1);
    assert.equal(m.kind, 'polygon');
    assert.equal(m.geom.pts.length, 3);
    // The new markup is selected; the select tool shows one handle per corner.
    await setTool('select');
    assert.deepEqual((await doc()).sel, [m.id]);
    await page.waitForFunction(() => document.querySelectorAll('[data-handle]').length === 3);
  });

  for (const [file, width] of [['A4L.pdf', 120], ['A1.pdf', 333.76]]) {
    it(`a text-tool click makes a box ${width} points wide and its words are typed in place (${file})`, async () => {
      await open(fx(file));
      await setTool('text');
      const before = (await doc()).markups.length;
      await clickAt([100, 100]);
      await waitCount(before + 1);
      const m = (await doc()).markups.at(-1);
      assert.equal(m.kind, 'text');
      assert.ok(Math.abs(m.geom.r[0] - 100) < 0.01 && Math.abs(m.geom.r[1] - 100) < 0.01, JSON.stringify(m.geom.r));
      assert.ok(Math.abs(m.geom.r[2] - width) < 0.01, `width ${m.geom.r[2]}`);
      const editor = page.getByLabel('Markup text');
      await editor.waitFor();
      await editor.fill('Check the footing');
      await page.keyboard.press('Control+Enter');
      await page.waitForFunction((id) => {
        const s = window.__velmo.getState();
        return s.docs[0].markups.find((x) => x.id === id)?.text === 'Check the footing';
      }, m.id);
      assert.equal(await editor.count(), 0);
    });
  }

  it('an empty new text box left with Escape is taken back by undo', async () => {
    await setTool('text');
    const before = (await doc()).markups.length;
    await clickAt([600, 600]);
    await page.getByLabel('Markup text').waitFor();
    await page.keyboard.press('Escape');
    await waitCount(before);
  });

  it('a 2 px drag sends nothing, a 4 px drag sends one move, and undo and redo take it back and forth', async () => {
    await open(fx('A4L.pdf'));
    await setTool('rect');
    await page.keyboard.down('Alt');
    await dragScreen(await screen([200, 150]), await screen([350, 250]));
    await page.keyboard.up('Alt');
    await waitCount(1);
    await setTool('select');
    const start = (await doc()).markups[0];
    const history = (await doc()).meta.history.length;
    // Press on the rectangle's left edge, away from its handles.
    const [x, y] = await screen([start.geom.r[0], start.geom.r[1] + 25]);
    await dragScreen([x, y], [x + 2, y]);
    await page.waitForTimeout(300);
    let now = await doc();
    assert.deepEqual(now.markups[0].geom, start.geom, 'a 2 px drag moves nothing');
    assert.equal(now.meta.history.length, history, 'and sends nothing');
    await dragScreen([x, y], [x + 4, y]);
    await page.waitForFunction((r) => window.__velmo.getState().docs[0].markups[0].geom.r[0] !== r, start.geom.r[0]);
    now = await doc();
    assert.ok(Math.abs(now.markups[0].geom.r[0] - start.geom.r[0] - 4 / now.view.zoom) < 1e-6);
    assert.equal(now.meta.history.length, history + 1, 'one move');
    await page.keyboard.press('Control+z');
    await page.waitForFunction((r) => window.__velmo.getState().docs[0].markups[0].geom.r[0] === r, start.geom.r[0]);
    await page.keyboard.press('Control+y');
    await page.waitForFunction((r) => window.__velmo.getState().docs[0].markups[0].geom.r[0] !== r, start.geom.r[0]);
  });

  it('reshapes by a handle and deletes with the Delete key', async () => {
    const m = (await doc()).markups[0];
    await act((id) => window.__velmo.actions.setSelection([id]), m.id);
    const handle = page.locator('[data-handle="2"]');
    const box = await handle.boundingBox();
    const [cx, cy] = [box.x + box.width / 2, box.y + box.height / 2];
    await page.keyboard.down('Alt');
    await dragScreen([cx, cy], [cx + 50, cy + 30]);
    await page.keyboard.up('Alt');
    await page.waitForFunction((w) => window.__velmo.getState().docs[0].markups[0].geom.r[2] > w + 1, m.geom.r[2]);
    const { view } = await doc();
    const r = (await doc()).markups[0].geom.r;
    assert.ok(Math.abs(r[2] - m.geom.r[2] - 50 / view.zoom) < 0.5, JSON.stringify(r));
    await page.keyboard.press('Delete');
    await waitCount(0);
    await page.keyboard.press('Control+z');
    await waitCount(1);
  });

  it('copy and paste twice offsets each paste again by the page’s paste step', async () => {
    const m = (await doc()).markups[0];
    await act((id) => window.__velmo.actions.setSelection([id]), m.id);
    await page.keyboard.press('Control+c');
    await page.keyboard.press('Control+v');
    await waitCount(2);
    await page.keyboard.press('Control+v');
    await waitCount(3);
    const [, one, two] = (await doc()).markups;
    const step = 12 * Math.min(5, Math.max(0.8, Math.hypot(842, 595) / 1000));
    assert.ok(Math.abs(one.geom.r[0] - m.geom.r[0] - step) < 1e-6, `first paste ${one.geom.r[0] - m.geom.r[0]}`);
    assert.ok(Math.abs(two.geom.r[0] - m.geom.r[0] - 2 * step) < 1e-6, `second paste ${two.geom.r[0] - m.geom.r[0]}`);
    assert.deepEqual((await doc()).sel, [two.id]);
  });

  it('markups of a page the document does not have are not drawn, and a refused command changes nothing', async () => {
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    // The page's copy names a sheet the back end does not have.
    const ghost = await act(() => {
      const d = window.__velmo.getState().docs[0];
      const copy = { ...d.markups[0], id: 9998, page: 7 };
      window.__velmo.setState({ docs: [{ ...d, markups: [...d.markups, copy] }] });
      return copy;
    });
    await page.waitForTimeout(200);
    const onSheet = (await doc()).markups.filter((m) => m.page === 0).length;
    assert.equal(await drawnCount(), onSheet, 'the markup of a sheet the document does not have is not drawn');
    const before = await doc();
    await clearToasts();
    // Duplicating it asks for copies on that sheet, which the back end refuses.
    await act((id) => window.__velmo.actions.setSelection([id]), ghost.id);
    await page.keyboard.press('Control+d');
    await page.waitForFunction(() => window.__velmo.getState().toasts.some((t) => t.title === "That didn't work"));
    const body = await act(() => window.__velmo.getState().toasts.find((t) => t.title === "That didn't work").body);
    assert.ok(body.length > 0, 'the back end says why');
    await page.waitForTimeout(300);
    const now = await doc();
    assert.deepEqual(now.markups, before.markups);
    assert.deepEqual(now.meta, before.meta);
    assert.equal((await toastTitles()).length, 1, 'one message, no loop');
    assert.deepEqual(errors, []);
  });

  it('snaps the pointer to the drawing’s line ends and crossings with the length tool', async () => {
    await open(fx('A4L.pdf'));
    await act(() => window.__velmo.actions.setSetting('snap', true));
    await setTool('length');
    await page.waitForFunction(() => window.__velmo.snap.ready && window.__velmo.snap.segments > 0);
    // The two lines of the sheet cross at page point (400, 295): top-left origin, 595 high.
    const [x, y] = await screen([403, 297]);
    await page.mouse.move(x, y);
    await page.waitForSelector('.snap-marker[data-kind="cross"]');
    await page.mouse.down();
    const [x2, y2] = await screen([702, 296]);
    await page.mouse.move(x2, y2, { steps: 4 });
    await page.mouse.up();
    const m = await page.waitForFunction(() => {
      const d = window.__velmo.getState().docs[0];
      return d.markups.find((x) => x.kind === 'length');
    });
    const { geom } = await m.jsonValue();
    assert.ok(Math.abs(geom.pts[0][0] - 400) < 0.01 && Math.abs(geom.pts[0][1] - 295) < 0.01, JSON.stringify(geom));
    assert.ok(Math.abs(geom.pts[1][0] - 700) < 0.01 && Math.abs(geom.pts[1][1] - 295) < 0.01, JSON.stringify(geom));
  });
});
