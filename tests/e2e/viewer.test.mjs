// The drawing app's viewer, tabs, chrome and saving in Chromium against the
// real back end of `velmo-test`, and the first paint of the real window.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startPageSession, stopChild as stop, writeOnePagePdf, writePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const velmo = path.join(buildDir, 'velmo');
const makeFixture = path.join(buildDir, 'make_fixture');

const MISSING = 'The file is no longer there. It may have been moved, renamed or deleted.';

/** A one-page A4 PDF with a frame and a diagonal, written out by hand. */
function writeA4(file) {
  const content = '2 w 40 40 515 762 re S 40 40 m 555 802 l S';
  writeOnePagePdf(file, [0, 0, 595, 842], content);
}

function run(cmd, args) {
  const done = spawnSync(cmd, args, { encoding: 'utf8' });
  assert.equal(done.status, 0, `${cmd} ${args.join(' ')}: ${done.stderr}`);
}

/** Polls a check of a file the back end writes after the page asked it to. */
async function eventually(check) {
  for (let i = 0; ; i++) {
    try {
      return check();
    } catch (e) {
      if (i >= 100) throw e;
      await new Promise((r) => setTimeout(r, 30));
    }
  }
}

describe('viewer against the real back end', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, dir, config, page, act, clearToasts, perfLog;
  const fx = (name) => path.join(dir, name);
  const settingsFile = () => path.join(config, 'com.quennid.velmo.test', 'settings.json');
  const settings = () => JSON.parse(readFileSync(settingsFile(), 'utf8'));

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-viewer-',
      // No update check reaches out from a test.
      settings: { checkUpdates: false },
      prepare: (folder) => {
        dir = folder;
        run(makeFixture, ['drawing', fx('A1.pdf')]);
        run(makeFixture, ['drawing-set', fx('Set.pdf'), '3']);
        run(makeFixture, ['site-plan', fx('Site.pdf')]);
        writeA4(fx('A4.pdf'));
        run('qpdf', ['--encrypt', 'open-sesame', 'owner-pass', '256', '--', fx('A1.pdf'), fx('Locked.pdf')]);
        perfLog = fx('perf.log');
      },
      env: () => ({ VELMO_TEST_SAVE_PATH: fx('Saved.pdf'), VELMO_PERF_LOG: perfLog }),
    });
    ({ config, page, act, clearToasts } = session);
  });

  after(() => session?.close());
  const openPath = (p, password = null) => act(([p, pw]) => window.__velmo.actions.openPath(p, pw), [p, password]);
  const active = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return d && { id: d.id, path: d.path, name: d.name, view: d.view, page: d.page, dirty: d.meta.dirty, count: s.docs.length };
    });
  const toasts = () => act(() => window.__velmo.getState().toasts.map((t) => [t.title, t.body ?? null]));
  const emit = (event, payload) =>
    act(([event, payload]) => window.__SHELL__.invoke('plugin:event|emit', { event, payload }), [event, payload]);
  const mainPainted = () =>
    page.waitForFunction(() => {
      const c = document.querySelector('canvas[data-kind="main"]');
      return c && !c.hidden && !document.querySelector('.sheet-opening');
    });
  const closeAll = () =>
    act(() => {
      const { actions, getState } = window.__velmo;
      for (const d of getState().docs) actions.closeDoc(d.id, true);
    });

  /**
   * Compares what the sheet view shows with PDFium's own picture of the same
   * view: where PDFium draws ink the screen is inked (within a pixel), where it
   * leaves a clear area the screen is white.
   */
  async function agreement() {
    const viewer = page.getByTestId('sheet-view');
    const shot = (await viewer.screenshot()).toString('base64');
    return act(async (png) => {
      const { getState, engine } = window.__velmo;
      const s = getState();
      const d = s.docs.find((x) => x.id === s.active);
      const { zoom, x, y } = d.view;
      const el = document.querySelector('[data-testid="sheet-view"]');
      const [w, h] = [el.clientWidth, el.clientHeight];
      const ox = Math.round(x);
      const oy = Math.round(y);
      const ref = await engine.render(d.id, d.page, { scale: zoom, x: -ox, y: -oy, w, h }, 'main');
      const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const ctx = new OffscreenCanvas(w, h).getContext('2d');
      ctx.drawImage(bitmap, 0, 0);
      const scr = ctx.getImageData(0, 0, w, h).data;
      const lum = (data, i) => (data[i * 4] + data[i * 4 + 1] + data[i * 4 + 2]) / 3;
      const p = d.pages[d.page];
      const [x0, y0] = [Math.max(3, ox + 3), Math.max(3, oy + 3)];
      const [x1, y1] = [Math.min(w - 3, ox + p.w * zoom - 3), Math.min(h - 3, oy + p.h * zoom - 3)];
      let ink = 0, inked = 0, clear = 0, white = 0;
      for (let j = y0; j < y1; j++) {
        for (let i = x0; i < x1; i++) {
          const k = j * w + i;
          if (lum(ref.data, k) < 96) {
            ink++;
            let hit = false;
            for (let dy = -1; dy <= 1 && !hit; dy++)
              for (let dx = -1; dx <= 1 && !hit; dx++) hit = lum(scr, k + dy * w + dx) < 200;
            if (hit) inked++;
          } else {
            let allWhite = true;
            for (let dy = -2; dy <= 2 && allWhite; dy++)
              for (let dx = -2; dx <= 2 && allWhite; dx++) allWhite = lum(ref.data, k + dy * w + dx) > 250;
            if (allWhite) {
              clear++;
              if (lum(scr, k) > 230) white++;
            }
          }
        }
      }
      return { ink, inked: inked / ink, white: white / clear };
    }, shot);
  }

  it('paints the first sheet where PDFium draws its lines and reports the first paint', async () => {
    await openPath(fx('A1.pdf'));
    await mainPainted();
    const got = await agreement();
    assert.ok(got.ink > 5000, `the sheet has ink: ${JSON.stringify(got)}`);
    assert.ok(got.inked > 0.95 && got.white > 0.98, JSON.stringify(got));
    await eventually(() =>
      assert.match(
        readFileSync(perfLog, 'utf8'),
        /^page-start\t\d+\.\d\tpage=\d+\.\dms scripts=\d+\.\dms\nfirst-paint\t\d+\.\d\tA1\.pdf pages=1 open=\d+\.\dms ui=\d+\.\dms$/m,
      ),
    );
  });

  it('zooms by wheel and keys, pans, fits, and sharpens a close view with a detail picture', async () => {
    const before = (await active()).view;
    const box = await page.getByTestId('sheet-view').boundingBox();
    const [px, py] = [box.x + 300, box.y + 200];
    await page.mouse.move(px, py);
    await page.mouse.wheel(0, 100);
    await page.waitForFunction((z) => window.__velmo.getState().docs[0].view.zoom !== z, before.zoom);
    const wheeled = (await active()).view;
    assert.ok(Math.abs(wheeled.zoom / before.zoom - Math.exp(-0.18)) < 1e-6);
    // The page point under the pointer stays there.
    assert.ok(Math.abs((300 - wheeled.x) / wheeled.zoom - (300 - before.x) / before.zoom) < 1e-6);

    await page.keyboard.press('Control+Equal');
    assert.ok(Math.abs((await active()).view.zoom / wheeled.zoom - 1.25) < 1e-9);
    await page.keyboard.press('Control+0');
    await page.waitForFunction((z) => window.__velmo.getState().docs[0].view?.zoom === z, before.zoom);

    await page.mouse.move(px, py);
    await page.mouse.down();
    await page.mouse.move(px + 40, py + 25, { steps: 4 });
    await page.mouse.up();
    const panned = (await active()).view;
    assert.deepEqual([panned.x - before.x, panned.y - before.y], [40, 25]);

    await act(() => window.__velmo.view.zoomTo(2));
    // The whole-page picture steps up to its 4096-pixel cap; the detail picture is drawn one to one.
    await page.waitForFunction((cap) => {
      const shown = (kind) => document.querySelector(`canvas[data-kind="${kind}"]:not([hidden])`)?.dataset.scale;
      return Math.abs(Number(shown('main')) - cap) < 1e-3 && Number(shown('detail')) === 2;
    }, 4096 / 2384);
    const sharp = await agreement();
    assert.ok(sharp.inked > 0.97 && sharp.white > 0.99, JSON.stringify(sharp));
  });

  it('skips a render that a newer wanted set replaced, without drawing it', async () => {
    // The engine works lane by lane: with it busy on main pictures, a thumbnail
    // asked before the rail's newer wanted set is answered "skipped" when its
    // turn comes. A fast engine may get there first; then the try is repeated.
    // The page itself holds thumbnails back while sheet pictures are on their
    // way, so the stale one goes straight to the back end here.
    // Three busy renders leave the browser's connections to this host (six,
    // one of them the event stream) free for the thumbnail and the wanted set.
    const tries = await act(async () => {
      const { engine, getState } = window.__velmo;
      const doc = getState().active;
      const seen = [];
      for (let i = 0; i < 5 && seen.at(-1) !== 'skipped'; i++) {
        const busy = Array.from({ length: 3 }, () => engine.render(doc, 0, { scale: 1.7, x: 0, y: 0, w: 4000, h: 2800 }, 'main'));
        const region = { scale: 0.05, x: 0, y: 0, w: 100, h: 70 };
        const stale = window.__SHELL__.invoke('render', { doc, page: 0, region, kind: 'thumb' }).then(
          (bytes) => (bytes instanceof ArrayBuffer ? 'drawn' : 'not bytes'),
          (e) => String(e),
        );
        await new Promise((r) => setTimeout(r, 50));
        await window.__SHELL__.invoke('set_wanted', { doc, thumb: true, pages: [] });
        seen.push(await stale);
        await Promise.all(busy);
      }
      return seen;
    });
    assert.equal(tries.at(-1), 'skipped', JSON.stringify(tries));
    for (const t of tries) assert.ok(t === 'drawn' || t === 'skipped', JSON.stringify(tries));
  });

  it('fits an A4 page in a 1200 × 800 view at zoom 0.8836 with one picture at scale 1', async () => {
    await act(() => window.__velmo.setState({ rail: false }));
    await openPath(fx('A4.pdf'));
    await page.waitForFunction(() => window.__velmo.getState().docs.at(-1).view !== null);
    const size = await act(() => window.__velmo.view.viewerSize());
    await page.setViewportSize({ width: 1400 + 1200 - size.w, height: 900 + 800 - size.h });
    await page.waitForFunction(() => window.__velmo.view.viewerSize().w === 1200);
    // A fitted sheet fits again when the window is resized.
    await page.waitForFunction(() => window.__velmo.getState().docs.at(-1).view.zoom.toFixed(4) === '0.8836');
    await mainPainted();
    const view = (await active()).view;
    assert.equal(view.zoom.toFixed(4), '0.8836');
    const main = page.locator('canvas[data-kind="main"]');
    assert.deepEqual(
      await main.evaluate((c) => [c.width, c.height, c.dataset.scale]),
      [595, 842, '1'],
    );
    assert.equal(await page.locator('canvas[data-kind="detail"]').isHidden(), true);
    await page.setViewportSize({ width: 1400, height: 900 });
    await act(() => window.__velmo.setState({ rail: true }));
  });

  it('fits a fitted sheet again when the window resizes and keeps a zoom the user chose', async () => {
    await act(() => window.__velmo.setState({ rail: false }));
    // An A1 sheet turned a quarter, and a 36 × 24 in sheet whose box lies away from the origin.
    const sheets = [
      ['A1 turned.pdf', '/MediaBox [0 0 2384 1684] /Rotate 90'],
      ['Arch D.pdf', '/MediaBox [100 200 2692 1928]'],
    ];
    const sizes = [[1400, 900], [900, 1200], [1600, 700]];
    for (const [name, boxes] of sheets) {
      const file = fx(name);
      const content = '4 w 150 250 m 2000 1500 l S';
      writePdf(file, [
        '<< /Type /Catalog /Pages 2 0 R >>',
        '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        `<< /Type /Page /Parent 2 0 R ${boxes} /Contents 4 0 R >>`,
        `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
      ]);
      // The shown size as poppler reads the file: the box, turned by the page's rotation.
      const info = spawnSync('pdfinfo', [file], { encoding: 'utf8' }).stdout;
      const [bw, bh] = info.match(/Page size:\s+([\d.]+) x ([\d.]+)/).slice(1).map(Number);
      const turned = Number(info.match(/Page rot:\s+(\d+)/)[1]) % 180 === 90;
      const shown = turned ? [bh, bw] : [bw, bh];

      await page.setViewportSize({ width: sizes[0][0], height: sizes[0][1] });
      await openPath(file);
      await page.waitForFunction(() => window.__velmo.getState().docs.at(-1).view !== null);
      const sheet = await act(() => {
        const d = window.__velmo.getState().docs.at(-1);
        return [d.pages[0].w, d.pages[0].h];
      });
      assert.deepEqual(sheet.map(Math.round), shown.map(Math.round), name);

      /** Waits until the view is the fit of the page ('page') or of its width ('width') for the viewer's size now. */
      const viewBecomes = (fit) =>
        page.waitForFunction(([fit, [w, h]]) => {
          const v = window.__velmo.view.viewerSize();
          const view = window.__velmo.getState().docs.at(-1).view;
          if (!view || v.w <= 0) return false;
          const zoom = fit === 'page' ? Math.max(0.01, Math.min((v.w - 56) / w, (v.h - 56) / h)) : (v.w - 56) / w;
          const [x, y] = fit === 'page' ? [(v.w - w * zoom) / 2, (v.h - h * zoom) / 2] : [28, 28];
          return Math.abs(view.zoom - zoom) < 1e-9 && Math.abs(view.x - x) < 1e-6 && Math.abs(view.y - y) < 1e-6;
        }, [fit, sheet]);
      /** Resizes the window and waits until the sheet view has its new size. */
      const resize = async ([width, height]) => {
        const was = await act(() => window.__velmo.view.viewerSize());
        await page.setViewportSize({ width, height });
        await page.waitForFunction((was) => {
          const v = window.__velmo.view.viewerSize();
          return v.w !== was.w || v.h !== was.h;
        }, was);
      };

      await viewBecomes('page');
      for (const size of sizes.slice(1)) {
        await resize(size);
        await viewBecomes('page');
      }
      await act(() => window.__velmo.view.fitWidth());
      await viewBecomes('width');
      await resize(sizes[1]);
      await viewBecomes('width');

      // A zoom the user chose stays through a resize.
      await act(() => window.__velmo.view.zoomTo(0.5));
      const chosen = (await active()).view;
      assert.equal(chosen.zoom.toFixed(6), '0.500000');
      await resize(sizes[2]);
      // The sheet view has drawn itself at its new size.
      await act(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await mainPainted();
      assert.deepEqual((await active()).view, chosen);
      await closeAll();
    }
    await page.setViewportSize({ width: 1400, height: 900 });
    await act(() => window.__velmo.setState({ rail: true }));
  });

  /** The sheet view as shown, once the whole-page picture is the one its zoom asks for. */
  async function settledSheet(scale) {
    if (scale !== undefined) {
      await page
        .waitForFunction(
          (want) => document.querySelector('canvas[data-kind="main"]:not([hidden])')?.dataset.scale === want,
          scale,
          { timeout: 5000 },
        )
        .catch(() => {});
    }
    await act(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const png = (await page.getByTestId('sheet-view').screenshot()).toString('base64');
    const picture = await act(() => {
      const c = document.querySelector('canvas[data-kind="main"]');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let h = 2166136261;
      for (let i = 0; i < data.length; i += 1) h = Math.imul(h ^ data[i], 16777619) >>> 0;
      return { scale: c.dataset.scale, width: c.width, height: c.height, hash: h };
    });
    return { png, picture, view: (await active()).view };
  }

  /** How far two screenshots of the sheet view differ: the share of pixels off by more than 24 levels, and the ink of each. */
  const difference = (a, b) =>
    act(async ([a, b]) => {
      const decode = async (png) => {
        const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const ctx = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
        ctx.drawImage(bitmap, 0, 0);
        return ctx.getImageData(0, 0, bitmap.width, bitmap.height).data;
      };
      const [p, q] = [await decode(a), await decode(b)];
      const lum = (d, i) => (d[i] + d[i + 1] + d[i + 2]) / 3;
      let off = 0, inkA = 0, inkB = 0;
      for (let i = 0; i < p.length; i += 4) {
        if (Math.abs(lum(p, i) - lum(q, i)) > 24) off++;
        if (lum(p, i) < 160) inkA++;
        if (lum(q, i) < 160) inkB++;
      }
      return { off: off / (p.length / 4), inkA, inkB };
    }, [a, b]);

  // However the user gets back to the fitted sheet, it looks as it did right after opening.
  const waysBack = {
    'a zoom to 1400 % and Ctrl+0': async () => {
      await act(() => window.__velmo.view.zoomTo(14));
      // Both pictures of the close view arrive: the whole page at its 4096-pixel cap and the detail.
      await page.waitForFunction((cap) => {
        const shown = (kind) => document.querySelector(`canvas[data-kind="${kind}"]:not([hidden])`)?.dataset.scale;
        return Math.abs(Number(shown('main')) - cap) < 1e-3 && Number(shown('detail')) === 14;
      }, 4096 / 2592);
      await page.keyboard.press('Control+0');
    },
    'three wheel notches in and three out': async (first) => {
      const box = await page.getByTestId('sheet-view').boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      for (const dy of [-100, -100, -100]) await page.mouse.wheel(0, dy);
      await page.waitForFunction(
        (was) => document.querySelector('canvas[data-kind="main"]:not([hidden])')?.dataset.scale !== was,
        first.picture.scale,
      );
      for (const dy of [100, 100, 100]) await page.mouse.wheel(0, dy);
    },
  };
  for (const [way, go] of Object.entries(waysBack)) {
    it(`shows a fitted 36 × 24 in sheet the same after ${way}`, async () => {
      await closeAll();
      await openPath(fx('Site.pdf'));
      await mainPainted();
      const first = await settledSheet();
      await go(first);
      await page.waitForFunction((z) => Math.abs(window.__velmo.getState().docs[0].view?.zoom / z - 1) < 1e-9, first.view.zoom);
      const back = await settledSheet(first.picture.scale);
      // The screen shows what it showed at first, from the same picture of the kept page.
      const d = await difference(first.png, back.png);
      assert.ok(d.off < 0.001 && Math.abs(d.inkB / d.inkA - 1) < 0.01, JSON.stringify(d));
      assert.deepEqual(back.picture, first.picture);
    });
  }

  it('never shows a picture of one drawing in the tab of another', async () => {
    await closeAll();
    await openPath(fx('A1.pdf'));
    await mainPainted();
    const thumbOf = (id) =>
      page
        .waitForFunction((id) => [...window.__velmo.view.railThumbs.entries.keys()].some((k) => k.startsWith(`${id}:`)), id)
        .then(() => act(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))));
    await thumbOf((await active()).id);
    // Every frame, each visible canvas is checked against the pictures of the first drawing.
    await act(() => {
      const hash = (c) => {
        const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let h = 2166136261;
        for (let i = 0; i < data.length; i += 1) h = Math.imul(h ^ data[i], 16777619) >>> 0;
        return h;
      };
      const visible = () => [...document.querySelectorAll('.rail canvas')].filter((c) => c.width > 0 && c.checkVisibility());
      const before = new Set(visible().map(hash));
      const firstDoc = window.__velmo.getState().active;
      const watch = { frames: 0, wrong: [] };
      window.__pictureWatch = watch;
      const frame = () => {
        const active = window.__velmo.getState().active;
        if (active !== firstDoc) {
          watch.frames++;
          for (const c of visible()) if (before.has(hash(c))) watch.wrong.push(`rail ${c.dataset.picture ?? '?'}`);
          const main = document.querySelector('canvas[data-kind="main"]');
          if (main?.checkVisibility() && !main.dataset.picture?.startsWith(`${active}:`)) watch.wrong.push(`main ${main.dataset.picture}`);
        }
        if (!watch.done) requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    await openPath(fx('Site.pdf'));
    const site = (await active()).id;
    await mainPainted();
    await thumbOf(site);
    const watch = await act(() => {
      window.__pictureWatch.done = true;
      return window.__pictureWatch;
    });
    assert.ok(watch.frames > 0);
    assert.deepEqual(watch.wrong, []);
  });

  it('opens tabs once each, asks for passwords again after a wrong one, and forgets missing files', async () => {
    await closeAll();
    await openPath(fx('A1.pdf'));
    await openPath(fx('Set.pdf'));
    assert.equal(await page.getByRole('tab').count(), 2);
    await openPath(`${dir}//./A1.pdf`);
    assert.deepEqual([(await active()).name, await page.getByRole('tab').count()], ['A1.pdf', 2]);
    assert.equal(await page.getByRole('tab', { selected: true }).textContent(), 'A1.pdf');

    await openPath(fx('Locked.pdf'));
    const prompt = page.getByRole('dialog', { name: 'This drawing is protected' });
    await prompt.getByText('Enter the password for Locked.pdf.').waitFor();
    await prompt.getByLabel('Password').fill('wrong');
    await prompt.getByRole('button', { name: 'Open' }).click();
    await prompt.getByText("That password didn't work. Try again.").waitFor();
    await prompt.getByLabel('Password').fill('open-sesame');
    await prompt.getByRole('button', { name: 'Open' }).click();
    await page.getByRole('tab', { name: /Locked\.pdf/ }).waitFor();
    assert.equal(await prompt.count(), 0);

    copyFileSync(fx('A4.pdf'), fx('Gone.pdf'));
    await openPath(fx('Gone.pdf'));
    await act(() => window.__velmo.actions.closeDoc());
    unlinkSync(fx('Gone.pdf'));
    assert.ok((await act(() => window.__velmo.getState().recent)).includes(fx('Gone.pdf')));
    await clearToasts();
    await openPath(fx('Gone.pdf'));
    assert.deepEqual(await toasts(), [['Could not open Gone.pdf', MISSING]]);
    assert.equal((await act(() => window.__velmo.getState().recent)).includes(fx('Gone.pdf')), false);
    await eventually(() => assert.equal(settings().recent.includes(fx('Gone.pdf')), false));
  });

  it('guards closing a tab with unsaved markups and asks once per unsaved drawing when the window closes', async () => {
    await closeAll();
    for (const name of ['A1.pdf', 'Set.pdf']) {
      await openPath(fx(name));
      const change = await act(() =>
        window.__velmo.actions.addMarkups([{ kind: 'cloud', page: 0, geom: { t: 'rect', r: [100, 100, 200, 100] } }]),
      );
      assert.equal(change.meta.dirty, true);
    }
    await page.getByRole('button', { name: 'Close Set.pdf' }).click();
    const guard = page.getByRole('alertdialog');
    assert.equal(await guard.getByRole('heading').textContent(), 'Save markups in Set.pdf?');
    await guard.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await page.getByRole('tab').count(), 2);

    await emit('shell:close-requested', null);
    await guard.getByRole('heading', { name: 'Save markups in A1.pdf?' }).waitFor();
    await guard.getByRole('button', { name: "Don't save" }).click();
    await guard.getByRole('heading', { name: 'Save markups in Set.pdf?' }).waitFor();
    await guard.getByRole('button', { name: "Don't save" }).click();
    await page.waitForFunction(() => window.__velmo.getState().docs.length === 0);
    assert.equal(await guard.count(), 0);
  });

  it('opens dropped and handed-over files, with the drop frame while dragging', async () => {
    await emit('shell:drag-enter', { paths: [fx('Set.pdf')], position: { x: 700, y: 500 } });
    await page.getByText('Drop on a box below, or anywhere to open').waitFor();
    await emit('shell:drag-drop', { paths: [fx('Set.pdf')], position: { x: 700, y: 800 } });
    await page.getByRole('tab', { name: /Set\.pdf/ }).waitFor();
    assert.equal(await page.getByText('Drop on a box below, or anywhere to open').count(), 0);
    await emit('open-files', [fx('A4.pdf')]);
    await page.getByRole('tab', { name: /A4\.pdf/ }).waitFor();
  });

  it('switches themes and keeps them in settings.json', async () => {
    const theme = page.getByRole('button', { name: /^Theme: / });
    // The page follows the media query and the store through events, so each
    // look is waited for rather than read at once.
    const dark = (on) => page.waitForFunction((want) => document.documentElement.classList.contains('dark') === want, on);
    await page.emulateMedia({ colorScheme: 'dark' });
    assert.equal(await theme.getAttribute('aria-label'), 'Theme: system');
    await dark(true);
    await theme.click();
    await page.getByRole('button', { name: 'Theme: light' }).waitFor();
    await dark(false);
    await theme.click();
    await dark(true);
    await page.emulateMedia({ colorScheme: 'light' });
    await eventually(() => assert.equal(settings().theme, 'dark'));
    await page.reload();
    await page.waitForFunction(() => window.__velmo?.getState().ready);
    assert.equal(await theme.getAttribute('aria-label'), 'Theme: dark');
    await dark(true);
  });

  it('saves and saves as with the back end answer', async () => {
    await closeAll();
    await openPath(fx('A1.pdf'));
    const probe = await act(() => window.__SHELL__.invoke('save_doc', {}).catch((e) => e));
    const wired = probe !== 'command save_doc not found';
    await clearToasts();
    await act(() => window.__velmo.actions.save());
    await act(() => window.__velmo.actions.saveAs());
    if (!wired) {
      // Until the back end saves, the page shows its refusal and offers nothing else.
      assert.deepEqual(await toasts(), [
        ['Could not save', 'command save_doc not found'],
        ['Could not save', 'command save_doc not found'],
      ]);
      assert.equal(await page.getByRole('button', { name: 'Save as…' }).count(), 1);
    } else {
      const shown = await toasts();
      assert.match(shown[0][0], /^(Saved|Already saved)$/);
      assert.deepEqual(shown.at(-1), ['Saved', 'Saved.pdf']);
      assert.equal((await active()).path, fx('Saved.pdf'));
    }
  });
});

describe('the real window', { skip: (!existsSync(velmo) && `no ${velmo}`) || (!existsSync('/usr/bin/xvfb-run') && 'no xvfb-run') }, () => {
  it('writes the first-paint line and exits 0 when asked to', () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'velmo-window-'));
    try {
      run(makeFixture, ['drawing', path.join(dir, 'Sheet.pdf')]);
      const log = path.join(dir, 'perf.log');
      const done = spawnSync('xvfb-run', ['-a', 'dbus-run-session', '--', velmo, path.join(dir, 'Sheet.pdf')], {
        env: { ...process.env, VELMO_PERF_LOG: log, VELMO_PERF_EXIT: '1', XDG_CONFIG_HOME: path.join(dir, 'config') },
        encoding: 'utf8',
        timeout: 60_000,
      });
      assert.equal(done.status, 0, done.stderr);
      // The page's own start times on a line of their own, then the first-paint line in its own form.
      const lines = /^page-start\t\d+\.\d\tpage=(\d+\.\d)ms scripts=(\d+\.\d)ms\nfirst-paint\t(\d+\.\d)\tSheet\.pdf pages=1 open=\d+\.\dms ui=(\d+\.\d)ms\n$/.exec(
        readFileSync(log, 'utf8'),
      );
      assert.ok(lines, readFileSync(log, 'utf8'));
      // The page's figures count from its navigation start, inside the shell's run.
      const [page, scripts, shell, ui] = lines.slice(1).map(Number);
      assert.ok(scripts > 0 && scripts < page && ui < page && page < shell, lines[0]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
