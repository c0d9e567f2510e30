// Drawing a rectangle in Chromium against the real back end, once in a page
// that gets the browser's raw pointer updates and once in a page without them
// (as in the desktop window's WebKitGTK): both show the back end's previews
// while dragging, never ask for the same preview twice in a row, and end with
// the same stored markup where the pointer went.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, startPageSession, writeOnePagePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');

/**
 * A 36 × 24 in sheet whose media box does not start at 0, cropped, turned a
 * quarter: shown 1620 points wide and 2450 high.
 */
function writeTurnedSheet(file) {
  writeOnePagePdf(file, [100, 50, 2692, 1778], '2 w 200 120 2300 1500 re S 200 900 m 2500 900 l S', 90, [150, 80, 2600, 1700]);
}

const SHEETS = [
  { file: 'A1.pdf', size: [2384, 1684] },
  { file: 'Turned36x24.pdf', size: [1620, 2450] },
];

describe('a rectangle drawn with and without raw pointer updates', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, dir, withRaw, withoutRaw;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-early-preview-',
      prepare: (folder) => {
        dir = folder;
        const made = spawnSync(makeFixture, ['drawing', path.join(dir, 'A1.pdf')], { encoding: 'utf8' });
        assert.equal(made.status, 0, made.stderr);
        writeTurnedSheet(path.join(dir, 'Turned36x24.pdf'));
      },
    });
    withRaw = session.page;
    // The second page is told the browser has no raw pointer updates.
    withoutRaw = await session.browser.newPage({ viewport: { width: 1400, height: 900 } });
    await withoutRaw.addInitScript(() => {
      // The window's own handler properties live on the window itself.
      for (const holder of [window, Window.prototype, Document.prototype, HTMLElement.prototype]) delete holder.onpointerrawupdate;
    });
    await withoutRaw.goto(`${session.base}/`);
    await withoutRaw.waitForFunction(() => window.__velmo?.getState().ready);
  });

  after(() => session?.close());

  /** Drags the rect tool from page point `a` to `b` with free points; what the page sent and stored. */
  async function drawRect(page, file, a, b) {
    await page.evaluate(() => {
      const { actions, getState } = window.__velmo;
      for (const d of getState().docs) actions.closeDoc(d.id, true);
    });
    await openDrawingInPage(page, path.join(dir, file));
    await page.evaluate(() => {
      const watch = (window.__watch = { changes: 0, raw: 0, hasRaw: 'onpointerrawupdate' in window, moves: [] });
      if (watch.hasRaw) window.addEventListener('pointerrawupdate', () => watch.raw++, true);
      // Where each move went, and when the page was handed it.
      window.addEventListener('pointermove', (e) => watch.moves.push([e.clientX, e.clientY, performance.now()]), true);
      window.__velmo.markup.setTool('rect');
    });
    await page.waitForSelector('[data-previews]', { state: 'attached' });
    await page.evaluate(() =>
      new MutationObserver(() => window.__watch.changes++).observe(document.querySelector('[data-previews]'), {
        subtree: true,
        childList: true,
        attributes: true,
      }),
    );
    const drafts = [];
    const onRequest = (r) => {
      if (r.url().endsWith('/ipc/markup_preview')) drafts.push(JSON.stringify(JSON.parse(r.postData()).draft));
    };
    page.on('request', onRequest);
    const box = await page.getByTestId('sheet-view').boundingBox();
    const { view, pages } = await page.evaluate(() => window.__velmo.getState().docs[0]);
    // Whole screen pixels, and the page points they stand for.
    const screen = ([x, y]) => [Math.round(box.x + view.x + x * view.zoom), Math.round(box.y + view.y + y * view.zoom)];
    const pagePoint = ([sx, sy]) => [(sx - box.x - view.x) / view.zoom, (sy - box.y - view.y) / view.zoom];
    const [s0, s1] = [screen(a), screen(b)];
    const steps = 10;
    await page.keyboard.down('Alt');
    await page.mouse.move(...s0);
    await page.mouse.down();
    await page.mouse.move(...s1, { steps });
    const [p0, p1] = [pagePoint(s0), pagePoint(s1)];
    const expected = [Math.min(p0[0], p1[0]), Math.min(p0[1], p1[1]), Math.abs(p1[0] - p0[0]), Math.abs(p1[1] - p0[1])];
    // The release waits for the preview of where the pointer stopped to be asked for and drawn.
    const askedForEnd = () => {
      const r = drafts.length ? JSON.parse(drafts.at(-1)).geom.r : null;
      return r && r.every((v, i) => Math.abs(v - expected[i]) < 1e-3);
    };
    for (let i = 0; i < 500 && !askedForEnd(); i++) await new Promise((r) => setTimeout(r, 10));
    await page.waitForFunction(() => window.__watch.changes > 0);
    await page.mouse.up();
    await page.keyboard.up('Alt');
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups.length === 1);
    page.off('request', onRequest);
    const [m] = await page.evaluate(() => window.__velmo.getState().docs[0].markups);
    const watch = await page.evaluate(() => {
      // When each preview request went out; one is in flight at a time, so they are in the order sent.
      const starts = performance
        .getEntriesByType('resource')
        .filter((e) => e.name.endsWith('/ipc/markup_preview'))
        .map((e) => e.startTime);
      performance.clearResourceTimings();
      return { ...window.__watch, starts };
    });
    // Previews asked for before the page was handed the move to the corner they show:
    // only a raw update can have sent those.
    watch.early = drafts.filter((text, i) => {
      const r = JSON.parse(text).geom.r;
      const corner = [box.x + view.x + (r[0] + r[2]) * view.zoom, box.y + view.y + (r[1] + r[3]) * view.zoom];
      const move = watch.moves.find(([mx, my]) => Math.abs(mx - corner[0]) < 0.01 && Math.abs(my - corner[1]) < 0.01);
      return move && watch.starts[i] < move[2];
    }).length;
    return { drafts, watch, m, expected, pages, steps };
  }

  for (const sheet of SHEETS) {
    it(`${sheet.file}: the same previews and the same stored rectangle`, async () => {
      const a = [sheet.size[0] * 0.3, sheet.size[1] * 0.4];
      const b = [sheet.size[0] * 0.45, sheet.size[1] * 0.5];
      const early = await drawRect(withRaw, sheet.file, a, b);
      const plain = await drawRect(withoutRaw, sheet.file, a, b);
      for (const [name, run] of [['with raw updates', early], ['without', plain]]) {
        assert.deepEqual([run.pages[0].w, run.pages[0].h], sheet.size, `${name}: the sheet as shown`);
        assert.ok(run.watch.changes > 0, `${name}: previews were drawn while dragging`);
        assert.ok(run.drafts.length >= 1 && run.drafts.length <= run.steps, `${name}: ${run.drafts.length} previews for ${run.steps} moves`);
        for (let i = 1; i < run.drafts.length; i++) assert.notEqual(run.drafts[i], run.drafts[i - 1], `${name}: preview ${i} asked for twice`);
        assert.equal(run.m.kind, 'rect');
        run.m.geom.r.forEach((v, i) => assert.ok(Math.abs(v - run.expected[i]) < 1e-3, `${name}: r ${run.m.geom.r} where the pointer went ${run.expected}`));
        // The last preview is the rectangle that was stored.
        assert.deepEqual(JSON.parse(run.drafts.at(-1)).geom, run.m.geom, `${name}: the last preview`);
      }
      assert.equal(early.watch.hasRaw, true);
      assert.ok(early.watch.raw > 0, 'Chromium gave raw pointer updates');
      assert.ok(early.watch.early > 0, `${early.watch.early} of ${early.drafts.length} previews asked for at a raw update`);
      assert.equal(plain.watch.hasRaw, false);
      assert.equal(plain.watch.early, 0, 'without raw updates each preview waits for its move');
      // Apart from its id, number, name and times, the stored markup is the same.
      const same = ({ id, no, nm, created, modified, ...rest }) => rest;
      assert.deepEqual(same(early.m), same(plain.m));
    });
  }
});
