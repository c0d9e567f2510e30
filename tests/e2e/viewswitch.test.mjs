// Switching between the sheet view and the document view in Chromium against
// the real back end of `velmo-test`, with every render held back at the
// bridge: the view that appears shows a picture of each of its pages at once
// (a picture held from the other view, scaled), placed exactly where the
// page's own picture lands when the renders are let through. The pages are a
// turned A1 sheet and an A4 page whose boxes have a non-zero origin and a crop
// box; where the words must be comes from poppler's pdftotext, the shown
// page sizes from mutool.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, startPageSession, writePdf } from './support.mjs';
import { PNG } from './docview_png.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = existsSync(velmoTest) ? null : `no ${velmoTest}`;

/**
 * Page 1: an A1 sheet turned a quarter (/Rotate 90), the word NORTH upright on
 * the turned sheet near its top-left corner. Page 2: an A4 media box from
 * (300, 500) with a crop box from (320, 540), the word SOUTH in its upper right.
 */
function writeSet(file) {
  const north = 'BT /F1 160 Tf 0 1 -1 0 400 260 Tm (NORTH) Tj ET';
  const south = 'BT /F1 72 Tf 1 0 0 1 560 1160 Tm (SOUTH) Tj ET';
  writePdf(
    file,
    [
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>',
      '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2384 1684] /Rotate 90 /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>',
      `<< /Length ${north.length} >>\nstream\n${north}\nendstream`,
      '<< /Type /Page /Parent 2 0 R /MediaBox [300 500 895 1342] /CropBox [320 540 855 1302] /Resources << /Font << /F1 3 0 R >> >> /Contents 7 0 R >>',
      `<< /Length ${south.length} >>\nstream\n${south}\nendstream`,
    ],
    '1.4',
  );
}

/**
 * Each page as the independent tools see it: its shown size (turned and
 * cropped) from mutool, its one word's box [x, y, w, h] in points from the
 * shown page's top-left corner from pdftotext.
 */
function toolPages(file) {
  const stext = execFileSync('mutool', ['draw', '-q', '-F', 'stext', '-o', '-', file], { encoding: 'utf8' });
  const sizes = [...stext.matchAll(/<page id="[^"]*" width="([\d.]+)" height="([\d.]+)">/g)].map((m) => [Number(m[1]), Number(m[2])]);
  const html = execFileSync('pdftotext', ['-bbox', '-cropbox', file, '-'], { encoding: 'utf8' });
  return [...html.matchAll(/<page [^>]*>([\s\S]*?)<\/page>/g)].map((m, i) => {
    const word = /<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(\w+)<\/word>/.exec(m[1]);
    const [x0, y0, x1, y1] = word.slice(1, 5).map(Number);
    return { w: sizes[i][0], h: sizes[i][1], word: word[5], box: [x0, y0, x1 - x0, y1 - y0] };
  });
}

/** The box [x, y, w, h] of the dark pixels of a screenshot inside a rectangle; null when there are none. */
function inkBox(png, [x, y, w, h]) {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (let row = Math.max(0, Math.floor(y)); row < Math.min(png.height, Math.ceil(y + h)); row++)
    for (let col = Math.max(0, Math.floor(x)); col < Math.min(png.width, Math.ceil(x + w)); col++) {
      if (png.gray(col, row) >= 110) continue;
      x0 = Math.min(x0, col);
      y0 = Math.min(y0, row);
      x1 = Math.max(x1, col + 1);
      y1 = Math.max(y1, row + 1);
    }
  return x1 < 0 ? null : [x0, y0, x1 - x0, y1 - y0];
}

const grown = ([x, y, w, h], by) => [x - by, y - by, w + 2 * by, h + 2 * by];

describe('pictures at once after a view switch', { skip: skip ?? false }, () => {
  let session, page, act, file, tools;
  /** Renders caught at the bridge while held; let through by `release`. */
  let held = null;
  const isRender = (url) => decodeURIComponent(url.pathname).endsWith('/ipc/render');

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-viewswitch-',
      viewport: { width: 1400, height: 900 },
      prepare: (dir) => {
        file = path.join(dir, 'Turned.pdf');
        writeSet(file);
      },
    });
    ({ page, act } = session);
    tools = toolPages(file);
    await page.route(isRender, (route) => (held ? held.push(route) : route.continue()));
    await openDrawingInPage(page, file);
  });

  after(() => session?.close());

  const hold = () => {
    held = [];
  };
  const release = async () => {
    const waiting = held;
    held = null;
    for (const route of waiting) await route.continue();
  };
  const doc = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { id: d.id, page: d.page, pages: d.pages, view: d.view, dzoom: d.dzoom };
    });
  const sheetShows = (kind) =>
    page.waitForFunction((k) => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      const p = d.pages[d.page];
      const el = document.querySelector(`.sheet-picture[data-kind="${k}"]`);
      return el && !el.hidden && el.dataset.picture?.startsWith(`${d.id}:${p.uid}:${p.rev}:`);
    }, kind);
  const docPagesSharp = () =>
    page.waitForFunction(() => {
      const pages = [...document.querySelectorAll('[data-testid="docview"] .docview-page')];
      return pages.length > 0 && pages.every((p) => p.dataset.drawn?.endsWith(`:${p.dataset.bitmap}`));
    });
  const screenshot = async () => PNG.read(await page.screenshot());
  const setDocView = (on) => act((v) => window.__velmo.actions.setDocView(v, window.__velmo.getState().active), on);

  /** Where pdftotext's word box of page i is on screen in the sheet view now, in CSS pixels. */
  async function sheetWordRect(i) {
    const box = await page.getByTestId('sheet-view').boundingBox();
    const { view } = await doc();
    const [x, y, w, h] = tools[i].box;
    return [box.x + view.x + x * view.zoom, box.y + view.y + y * view.zoom, w * view.zoom, h * view.zoom];
  }

  /** The same in the document view, from the page's box there. */
  async function docWordRect(i) {
    const box = await page.locator(`[data-testid="docview"] .docview-page[data-index="${i}"]`).boundingBox();
    const { dzoom } = await doc();
    const [x, y, w, h] = tools[i].box;
    return [box.x + x * dzoom.zoom, box.y + y * dzoom.zoom, w * dzoom.zoom, h * dzoom.zoom];
  }

  /** The ink of the word lies inside pdftotext's box and fills most of its width. */
  function assertWordInk(png, rect, what) {
    const ink = inkBox(png, grown(rect, 12));
    assert.ok(ink, `${what}: the word is drawn`);
    const [rx, ry, rw, rh] = rect;
    assert.ok(ink[0] >= rx - 2 && ink[1] >= ry - 2 && ink[0] + ink[2] <= rx + rw + 2 && ink[1] + ink[3] <= ry + rh + 2,
      `${what}: ink ${ink.map(Math.round)} inside the word box ${rect.map(Math.round)}`);
    assert.ok(ink[2] > 0.7 * rw && ink[3] > 0.4 * rh, `${what}: ink ${ink.map(Math.round)} fills the word box ${rect.map(Math.round)}`);
    return ink;
  }

  const assertSameInk = (standIn, sharp, what) =>
    standIn.forEach((v, k) => assert.ok(Math.abs(v - sharp[k]) <= 3, `${what}: the stand-in's ink ${standIn} where the sharp picture's is ${sharp}`));

  it('reports the pages at the sizes mutool gives', async () => {
    const { pages } = await doc();
    assert.deepEqual(tools.map((p) => p.word), ['NORTH', 'SOUTH']);
    assert.deepEqual(pages.map((p) => [p.w, p.h]), tools.map((p) => [p.w, p.h]));
    assert.deepEqual(tools.map((p) => [p.w, p.h]), [[1684, 2384], [535, 762]]);
  });

  it('opens the document view on the sheet view\'s pictures while its own are held back', async () => {
    // Both sheets painted in the sheet view, the offset A4 last.
    for (const i of [0, 1]) {
      await act((n) => window.__velmo.view.gotoPage(n), i);
      await sheetShows('main');
    }
    hold();
    await setDocView(true);
    await page.locator('[data-testid="docview"] .docview-page[data-index="1"]').waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid="docview"] .docview-page[data-index="1"]')?.dataset.drawn);
    const shown = await page.locator('[data-testid="docview"] .docview-page').evaluateAll((els) =>
      els.map((el) => ({ index: Number(el.dataset.index), drawn: el.dataset.drawn, bitmap: el.dataset.bitmap, hidden: el.querySelector('canvas').hidden })));
    assert.ok(held.length > 0, 'the document view asked for its own pictures');
    for (const p of shown) {
      assert.ok(p.drawn && !p.hidden, `page ${p.index + 1} shows a picture before any render arrives`);
      assert.notEqual(p.drawn.split(':')[1], p.bitmap, `page ${p.index + 1} shows a stand-in, not its own picture`);
    }
    const before = await screenshot();
    const standIns = [];
    for (const p of shown) {
      const rect = await docWordRect(p.index);
      if (rect[1] < 0 || rect[1] + rect[3] > before.height) continue;
      standIns.push([p.index, assertWordInk(before, rect, `stand-in of page ${p.index + 1}`)]);
    }
    assert.ok(standIns.some(([i]) => i === 1), 'the current page\'s word is in view');

    await release();
    await docPagesSharp();
    const afterwards = await screenshot();
    for (const [i, ink] of standIns) assertSameInk(ink, assertWordInk(afterwards, await docWordRect(i), `page ${i + 1}`), `page ${i + 1}`);
  });

  for (const [i, what] of [
    [1, 'the A4 page with offset boxes'],
    [0, 'the turned A1 sheet'],
  ]) {
    it(`comes back to the sheet view on a held picture of ${what}, where its own picture lands`, async () => {
      await act((n) => window.__velmo.view.gotoPage(n), i);
      await docPagesSharp();
      hold();
      await setDocView(false);
      await sheetShows('standin');
      const { view } = await doc();
      assert.ok(view, 'the sheet has its place');
      assert.equal(await page.locator('.sheet-picture[data-kind="main"]').evaluate((el) => el.hidden), true, 'the own picture is still held back');
      assert.ok(held.length > 0, 'the sheet view asked for its own picture');
      const standIn = assertWordInk(await screenshot(), await sheetWordRect(i), `stand-in of ${what}`);

      await release();
      await sheetShows('main');
      await page.waitForFunction(() => document.querySelector('.sheet-picture[data-kind="standin"]').hidden);
      const sharp = assertWordInk(await screenshot(), await sheetWordRect(i), what);
      assertSameInk(standIn, sharp, what);
      await setDocView(true);
    });
  }
});
