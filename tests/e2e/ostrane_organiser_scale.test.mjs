// The page organiser on a 5,000-page document, in Chromium against the real
// back end: only the cards near the view are built, and only their
// thumbnails are asked of the engine, at the top and after a jump to the
// middle.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startPageSession } from './support.mjs';
import { writeManyPages } from './organiser_pages.mjs';

const PAGES = 5000;
let session;
let file;
/** Every render_page request the page sends: its uid and whether it is a thumbnail. */
const renders = [];
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-organiser-',
    viewport: { width: 1400, height: 900 },
    prepare: (dir) => writeManyPages((file = path.join(dir, 'long.pdf')), PAGES),
  });
  session.page.on('pageerror', (e) => assert.fail(`page error: ${e.message}`));
  session.page.on('request', (request) => {
    if (!request.url().endsWith('/ipc/render_page')) return;
    const { uid, thumb } = JSON.parse(request.postData());
    renders.push({ uid, thumb });
  });
  await session.act((p) => window.__ostrane.actions.openPath(p), file);
  assert.equal(await session.act(() => window.__ostrane.getState().docs[0]?.pages.length), PAGES);
});
after(() => session?.close());

/** The built cards' page indexes, and how many of those in view show their thumbnail. */
const cards = () => session.act(() => {
  const grid = document.querySelector('[data-page-grid]').getBoundingClientRect();
  const built = [...document.querySelectorAll('[data-page-cell]')];
  const inView = built.filter((c) => {
    const r = c.getBoundingClientRect();
    return r.bottom > grid.top && r.top < grid.bottom;
  });
  return {
    built: built.map((c) => Number(c.dataset.index)),
    inView: inView.map((c) => Number(c.dataset.index)),
    drawn: inView.filter((c) => c.querySelector('canvas')?.width > 0).length,
  };
});
const thumbsAsked = () => renders.filter((r) => r.thumb).map((r) => r.uid);

async function allInViewDrawn() {
  await session.page.waitForFunction(() => {
    const grid = document.querySelector('[data-page-grid]')?.getBoundingClientRect();
    if (!grid) return false;
    const inView = [...document.querySelectorAll('[data-page-cell]')].filter((c) => {
      const r = c.getBoundingClientRect();
      return r.bottom > grid.top && r.top < grid.bottom;
    });
    return inView.length > 0 && inView.every((c) => c.querySelector('canvas')?.width > 0);
  }, null, { timeout: 60_000 });
}

test('the organiser shows 5,000 pages with thumbnails asked only for the cards near the view', async () => {
  await session.act(() => window.__ostrane.setState({ rail: false }));
  renders.length = 0;
  await session.act(() => window.__ostrane.setState({ mode: 'pages' }));
  await session.page.getByRole('listbox', { name: 'Pages' }).waitFor();
  await allInViewDrawn();
  const top = await cards();
  assert.ok(top.inView.length >= 4, `cards in view: ${top.inView}`);
  assert.equal(top.built[0], 0);
  assert.ok(top.built.length < 200, `${top.built.length} cards built of ${PAGES}`);
  const near = new Set(top.built.map((i) => i + 1));
  const firstAsked = thumbsAsked();
  assert.ok(firstAsked.length >= top.inView.length, 'every card in view asked for its thumbnail');
  assert.deepEqual(firstAsked.filter((uid) => !near.has(uid)), [], 'only built cards ask for thumbnails');
  assert.ok(firstAsked.length < 200, `${firstAsked.length} thumbnails asked of ${PAGES}`);
  assert.deepEqual(renders.filter((r) => !r.thumb && r.uid > 10), [], 'no full-size renders from the organiser');

  // A jump to the middle: the cards there are built and asked; nothing far away.
  renders.length = 0;
  await session.page.locator('[data-page-grid]').evaluate((el) => (el.scrollTop = el.scrollHeight / 2));
  await session.page.waitForFunction(() => Number(document.querySelector('[data-page-cell]')?.dataset.index) > 2000);
  await allInViewDrawn();
  const middle = await cards();
  const shown = middle.inView;
  assert.ok(shown[0] > 2000 && shown.at(-1) < 3000, `cards in view after the jump: ${shown[0]}…${shown.at(-1)}`);
  assert.ok(middle.built.length < 200);
  const lowest = Math.min(...middle.built) + 1;
  const highest = Math.max(...middle.built) + 1;
  const asked = thumbsAsked();
  assert.ok(asked.length >= shown.length && asked.length < 200, `${asked.length} thumbnails asked after the jump`);
  assert.deepEqual(asked.filter((uid) => uid < lowest || uid > highest), [], `asked only within ${lowest}…${highest}`);
  await session.act(() => window.__ostrane.setState({ mode: 'read', rail: true }));
});
