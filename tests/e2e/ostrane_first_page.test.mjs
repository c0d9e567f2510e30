// The PDF editor's start on a file, in Chromium against the real back end of
// `ostrane-test`: the first page's picture is asked for once, at the zoom the
// fitted page keeps, and nothing the first page does not need goes before
// it: the rail's thumbnails are asked for and the rich-text document module
// is fetched only after that picture has come back, and then they fill in.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startPageSession, writeOnePagePdf } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const skip = existsSync(path.join(buildDir, 'ostrane-test')) ? false : `no ${buildDir}/ostrane-test`;

// A 36 x 24 in sheet with a frame, as a drawing set's.
const SHEET = [0, 0, 2592, 1728];

let session;
/** What the page asked and fetched, in order: ["main", uid, width] and ["thumb", uid] as asked, "main-back" and "docs". */
const events = [];

before(async () => {
  if (skip) return;
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-first-page-',
    prepare: (dir) => writeOnePagePdf(path.join(dir, 'sheet.pdf'), SHEET, '4 w 40 40 2512 1648 re S'),
    args: (dir) => [path.join(dir, 'sheet.pdf')],
  });
  const { page } = session;
  const isRender = (request) => decodeURIComponent(new URL(request.url()).pathname).endsWith('/ipc/render_page');
  page.on('request', (request) => {
    if (/\/assets\/install-[^/]*\.js$/.test(request.url())) events.push('docs');
    if (!isRender(request)) return;
    const args = JSON.parse(request.postData() ?? '{}');
    events.push(args.thumb ? ['thumb', args.uid] : ['main', args.uid, args.width]);
  });
  page.on('requestfinished', (request) => {
    if (isRender(request) && !JSON.parse(request.postData() ?? '{}').thumb) events.push('main-back');
  });
  // The launch's file is opened again by the reloaded page, now watched from its start.
  await page.reload();
  await page.waitForFunction(() => window.__ostrane?.getState().ready);
});
after(() => session?.close());

test('the first page is asked for once and painted before the rail and the document module load', { skip }, async () => {
  const { page } = session;
  // The page is drawn, the rail's thumbnail is in and the document module is on the page.
  await page.waitForFunction(() => {
    const canvas = document.querySelector('[data-pane=main] .page-canvas');
    return canvas?.style.visibility === 'visible' && document.querySelector('.rail-thumb .thumb-picture') && window.__qzdocs;
  });
  for (let i = 0; i < 100 && !events.some((e) => e[0] === 'thumb'); i++) await new Promise((r) => setTimeout(r, 50));
  // Anything asked again would come within the picture's wait.
  await page.waitForTimeout(400);
  const doc = await session.act(() => {
    const s = window.__ostrane.getState();
    const d = s.docs.find((x) => x.id === s.active);
    return { uid: d.pages[0].uid, zoom: d.zoom, width: document.querySelector('[data-pane=main] .page-canvas').width };
  });

  const mains = events.filter((e) => e[0] === 'main');
  assert.deepEqual(mains, [['main', doc.uid, doc.width]], JSON.stringify(events));
  // Asked at the fitted zoom: the page's width on screen in device pixels, in the page view's steps.
  assert.ok(Math.abs(doc.width - (SHEET[2] * doc.zoom)) <= 64, `${doc.width} px for ${SHEET[2]} pt at ${doc.zoom}`);

  const back = events.indexOf('main-back');
  const firstThumb = events.findIndex((e) => e[0] === 'thumb');
  assert.ok(back >= 0 && firstThumb > back, `thumbnails after the page's picture: ${JSON.stringify(events)}`);
  assert.ok(events.indexOf('docs') > back, `document module after the page's picture: ${JSON.stringify(events)}`);
});

test('the rail takes the same room before and after its thumbnails fill in', { skip }, async () => {
  const { page } = session;
  // A fresh start whose page picture comes slowly, so that the stand-in is there to be measured.
  await page.route('**/ipc/render_page', async (route) => {
    const args = JSON.parse(route.request().postData() ?? '{}');
    if (!args.thumb) await new Promise((r) => setTimeout(r, 500));
    await route.continue();
  });
  await page.reload();
  const before = await page
    .waitForFunction(() => {
      const rail = document.querySelector('.rail');
      const pane = document.querySelector('[data-pane=main]');
      return rail && pane && !rail.querySelector('.rail-thumb') && { rail: rail.getBoundingClientRect().width, pane: pane.clientWidth };
    })
    .then((h) => h.jsonValue());
  await page.waitForFunction(() => document.querySelector('.rail-thumb'));
  const after = await session.act(() => ({
    rail: document.querySelector('.rail').getBoundingClientRect().width,
    pane: document.querySelector('[data-pane=main]').clientWidth,
  }));
  await page.unroute('**/ipc/render_page');
  assert.deepEqual(after, before);
});
