// A sheet's first picture in Chromium against the real back end of
// `velmo-test`: it is asked for once, as soon as the file is open (before the
// sheet's viewer is there, for the size the workspace will give it), at the
// scale the sheet keeps (fitted, or the place the file was left at), and that
// very picture is the one the sheet shows. Sheets of
// several sizes, turned, offset and cropped, as the fit differs for each.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, startPageSession, writeOnePagePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = existsSync(velmoTest) ? null : `no ${velmoTest}`;

const FRAME = (w, h) => `2 w 20 20 ${w - 40} ${h - 40} re S`;
const SHEETS = [
  { name: 'A4 portrait', box: [0, 0, 595, 842] },
  { name: 'A1 turned a quarter', box: [0, 0, 2384, 1684], rotate: 90 },
  { name: '36 x 24 in from (100, 200), cropped', box: [100, 200, 2692, 1928], crop: [150, 260, 2600, 1900] },
  { name: 'A4 landscape turned three quarters', box: [0, 0, 842, 595], rotate: 270 },
  { name: 'A1 turned half', box: [0, 0, 2384, 1684], rotate: 180 },
];

describe("a sheet's first picture", { skip: skip ?? false }, () => {
  let session, page, act, dir;
  /** The main renders the page asked for, with their regions. */
  let asked = [];

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-first-picture-',
      prepare: (folder) => {
        dir = folder;
        SHEETS.forEach((s, i) => {
          const [x0, y0, x1, y1] = s.box;
          writeOnePagePdf(path.join(folder, `${i}.pdf`), s.box, `1 0 0 1 ${x0} ${y0} cm ${FRAME(x1 - x0, y1 - y0)}`, s.rotate ?? 0, s.crop ?? null);
        });
      },
    });
    ({ page, act } = session);
    page.on('request', (request) => {
      if (!decodeURIComponent(new URL(request.url()).pathname).endsWith('/ipc/render')) return;
      const args = JSON.parse(request.postData() ?? '{}');
      if (args.kind === 'main') asked.push(args);
    });
  });

  after(() => session?.close());

  /** The shown main picture of the active sheet once it is there: its key and its bitmap's size. */
  const shownMain = () =>
    page
      .waitForFunction(() => {
        const s = window.__velmo.getState();
        const d = s.docs.find((x) => x.id === s.active);
        const p = d?.pages[d.page];
        const el = document.querySelector('.sheet-picture[data-kind="main"]');
        if (!p || !el || el.hidden || !el.dataset.picture?.startsWith(`${d.id}:${p.uid}:${p.rev}:`)) return null;
        return { doc: d.id, width: el.width, height: el.height, zoom: d.view.zoom };
      })
      .then((handle) => handle.jsonValue());

  const closeAll = () =>
    act(() => {
      const { actions, getState } = window.__velmo;
      for (const d of getState().docs) actions.closeDoc(d.id, true);
    });

  /** Notes in the page, at the first render asked for, whether the sheet's viewer was there yet. */
  const watchFirstAsk = () =>
    page.evaluate(() => {
      window.__firstAsk = null;
      if (window.__renderAsksWatched) return;
      window.__renderAsksWatched = true;
      const fetch = window.fetch;
      window.fetch = (resource, init) => {
        if (String(resource?.url ?? resource).endsWith('/ipc/render') && window.__firstAsk === null)
          window.__firstAsk = { viewerThere: !!document.querySelector('.sheet-view') };
        return fetch(resource, init);
      };
    });

  /** Opens sheet file i and checks its one main render against the picture shown; answers what is shown. */
  async function openAndCheck(i, what) {
    await closeAll();
    asked = [];
    await watchFirstAsk();
    await openDrawingInPage(page, path.join(dir, `${i}.pdf`));
    const shown = await shownMain();
    const first = await page.evaluate(() => window.__firstAsk);
    assert.deepEqual(first, { viewerThere: false }, `${what}: the picture is asked for before the sheet's viewer is there`);
    // Anything asked again would come within the main picture's wait.
    await page.waitForTimeout(400);
    const mine = asked.filter((a) => a.doc === shown.doc && a.page === 0);
    assert.equal(mine.length, 1, `${what}: main renders asked ${JSON.stringify(mine.map((a) => a.region))}`);
    const { region } = mine[0];
    assert.equal(shown.width, Math.round(region.w), `${what}: the sheet shows the picture it asked for`);
    assert.equal(shown.height, Math.round(region.h), `${what}: the sheet shows the picture it asked for`);
    return shown;
  }

  /** The active sheet's view, and the view it would start at in its viewer as laid out now. */
  const viewAndStart = () =>
    page.evaluate(() => {
      const { getState, view } = window.__velmo;
      const s = getState();
      const d = s.docs.find((x) => x.id === s.active);
      const el = document.querySelector('.sheet-view');
      return { view: d.view, start: view.startView(d.pages[d.page], { w: el.clientWidth, h: el.clientHeight }, null), height: el.clientHeight };
    });

  it('asks once for each sheet, and shows what it asked for, fitted to its viewer', async () => {
    for (const [i, sheet] of SHEETS.entries()) {
      await openAndCheck(i, sheet.name);
      const { view, start } = await viewAndStart();
      assert.deepEqual(view, start, `${sheet.name}: the sheet is fitted to its viewer`);
    }
  });

  it('fits a sheet opened beside another to the viewer it gets, whatever size the first one had', async () => {
    await closeAll();
    // Files not opened before, so that neither is put back at a remembered place.
    writeOnePagePdf(path.join(dir, 'beside-a4.pdf'), [0, 0, 595, 842], FRAME(595, 842), 0, null);
    writeOnePagePdf(path.join(dir, 'beside-a1.pdf'), [0, 0, 2384, 1684], FRAME(2384, 1684), 90, null);
    await openDrawingInPage(page, path.join(dir, 'beside-a4.pdf'));
    const before = await page.evaluate(() => document.querySelector('.sheet-view').clientHeight);
    await openDrawingInPage(page, path.join(dir, 'beside-a1.pdf'));
    await page.waitForTimeout(400);
    const { view, start, height } = await viewAndStart();
    assert.deepEqual(view, start, `the second sheet is fitted to its viewer (${before} px tall before it opened, ${height} px after)`);
  });

  it('fits a sheet to the viewer it gets when the window changed size while it opened', async () => {
    await closeAll();
    const file = path.join(dir, 'resized.pdf');
    writeOnePagePdf(file, [0, 0, 2384, 1684], FRAME(2384, 1684), 0, null);
    const size = page.viewportSize();
    let resized = false;
    // The first picture is asked for with the viewer's size as it was; the window then shrinks.
    await page.route('**/ipc/render', async (route) => {
      if (!resized) {
        resized = true;
        await page.setViewportSize({ width: size.width - 300, height: size.height - 200 });
      }
      await route.continue();
    });
    try {
      await openDrawingInPage(page, file);
      await page.waitForTimeout(400);
      const { view, start } = await viewAndStart();
      assert.ok(resized, 'the window was resized as the sheet opened');
      assert.deepEqual(view, start, 'the sheet is fitted to the viewer it got');
      const shown = await shownMain();
      assert.equal(shown.zoom, start.zoom, 'the picture shown is for that fit');
    } finally {
      await page.unroute('**/ipc/render');
      await page.setViewportSize(size);
    }
  });

  it('asks once for a sheet put back where it was left, at that zoom', async () => {
    const fitted = await openAndCheck(1, 'fitted');
    await act(() => window.__velmo.view.zoomTo(1));
    await page.waitForFunction(() => window.__velmo.getState().docs[0]?.view.zoom === 1);
    const back = await openAndCheck(1, 'put back');
    assert.equal(back.zoom, 1, 'the sheet comes back at the zoom it was left at');
    assert.ok(back.width > fitted.width, `the picture at 100 % (${back.width} px) is wider than the fitted one (${fitted.width} px)`);
  });
});
