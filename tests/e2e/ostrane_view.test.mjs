// The PDF editor's page view in Chromium on the page's own browser stand-in
// (no back end: its documents are pages of grey bars): layouts, zoom that
// keeps the place, drawing only the pages near the viewport, finding across
// pages, the split view and the presentation.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startBuiltPage } from './support.mjs';
import { pageUntil } from './ostrane_page_steps.mjs';

const dist = path.resolve(import.meta.dirname, '../../ostrane/ui/web/dist');
const skip = existsSync(path.join(dist, 'index.html')) ? false : `no ${dist}`;

let session;
before(async () => {
  if (skip) return;
  session = await startBuiltPage({ dist, storageKey: 'ostrane.settings', appGlobal: '__ostrane', settings: { onboarded: 1, theme: 'light' } });
});
after(() => session?.close());

const open = (file) => session.act((f) => window.__ostrane.actions.openPath(f), file);
const activeDoc = () => session.act(() => {
  const s = window.__ostrane.getState();
  const d = s.docs.find((x) => x.id === s.active);
  return d && { id: d.id, zoom: d.zoom, fit: d.fit, page: d.page, search: d.search && { ...d.search, hits: d.search.hits.length } };
});
/** Page boxes drawn in the main pane: page number, left and top relative to the column's centre and top. */
const boxes = () => session.page.$$eval('[data-pane=main] .page-box', (found) => {
  // A box the pane has just let go of has no column any more: it is not drawn.
  const list = found.filter((b) => b.parentElement);
  if (list.length === 0) return [];
  const column = list[0].parentElement.getBoundingClientRect();
  return list.map((b) => {
    const r = b.getBoundingClientRect();
    return { n: Number(b.dataset.page), left: Math.round(r.left - column.left - column.width / 2), right: Math.round(r.right - column.left - column.width / 2), top: Math.round(r.top - column.top) };
  });
});
const until = (check, what, limitMs = 5000) => pageUntil(check, what, limitMs);

describe('the page view', { skip }, () => {
  test('the cover layout of five pages stands page 1 right of the centre, then 2 + 3 and 4 + 5', async () => {
    await open('/docs/cover-5p.pdf');
    await session.act(() => window.__ostrane.setState((s) => ({ docs: s.docs.map((d) => (d.id === s.active ? { ...d, zoom: 0.25, fit: null } : d)) })));
    await session.act(() => window.__ostrane.setState({ layout: 'cover' }));
    await until(async () => (await boxes()).length === 5, 'five boxes');
    const rows = {};
    for (const b of await boxes()) (rows[b.top] ??= []).push(b);
    const list = Object.values(rows).map((r) => r.map((b) => `${b.n}${b.left >= 0 ? 'R' : 'L'}`));
    assert.deepEqual(list, [['1R'], ['2L', '3R'], ['4L', '5R']]);
    for (const row of Object.values(rows).slice(1)) {
      assert.equal(row[0].right, -8);
      assert.equal(row[1].left, 8);
    }
    await session.page.evaluate(() => window.__ostrane.setState({ layout: 'single' }));
  });

  test('a long document draws only the pages near the viewport, each at a width in steps of 64', async () => {
    await open('/docs/long-2000p.pdf');
    await until(async () => (await boxes()).length > 0, 'boxes');
    const before = await session.act(() => window.__qzstats.renders);
    await session.page.locator('[data-pane=main]').evaluate((el) => (el.scrollTop = el.scrollHeight / 2));
    await until(async () => (await boxes()).some((b) => b.n > 900), 'pages near the middle');
    const drawn = await boxes();
    assert.ok(drawn.length <= 6, `${drawn.length} boxes drawn`);
    await until(async () => (await session.act(() => window.__qzstats.renders)) > before, 'a render');
    const drawnWidths = () => session.page.$$eval('[data-pane=main] canvas', (cs) => cs.filter((c) => c.style.visibility !== 'hidden').map((c) => c.width));
    await until(async () => (await drawnWidths()).length > 0, 'a drawn page');
    const widths = await drawnWidths();
    assert.ok(widths.every((w) => w % 64 === 0), `widths ${widths}`);
    const page = (await activeDoc()).page;
    assert.ok(page > 900 && page < 1100, `current page ${page}`);
  });

  test('zoom steps keep the middle of the pane on the same spot of the same page', async () => {
    await session.act(() => window.__ostrane.actions.openPath('/docs/long-2000p.pdf'));
    const pane = session.page.locator('[data-pane=main]');
    const spot = () => pane.evaluate((el) => {
      const mid = el.getBoundingClientRect().top + el.clientHeight / 2;
      const box = [...el.querySelectorAll('.page-box')].find((b) => { const r = b.getBoundingClientRect(); return r.top <= mid && r.bottom >= mid; });
      if (!box) return null;
      const r = box.getBoundingClientRect();
      return { n: Number(box.dataset.page), frac: (mid - r.top) / r.height };
    });
    const was = await spot();
    await session.page.keyboard.press('Control+Equal');
    await until(async () => (await activeDoc()).fit === null, 'zoomed');
    // The pane draws the pages near its new place a frame after it moves there.
    let now = null;
    await until(async () => (now = await spot()) !== null, 'a page drawn across the middle');
    assert.equal(now.n, was.n);
    assert.ok(Math.abs(now.frac - was.frac) < 0.02, `${JSON.stringify(was)} → ${JSON.stringify(now)}`);
  });

  test('Fit page shows the current page whole, wherever the pane was scrolled to', async () => {
    await session.act(() => window.__ostrane.actions.openPath('/docs/long-2000p.pdf'));
    const pane = session.page.locator('[data-pane=main]');
    const whole = () => pane.evaluate((el) => {
      const view = el.getBoundingClientRect();
      return [...el.querySelectorAll('.page-box')].some((b) => {
        const r = b.getBoundingClientRect();
        return r.top >= view.top - 0.5 && r.bottom <= view.top + el.clientHeight + 0.5;
      });
    });
    const before = { ...(await activeDoc()), scrollTop: await pane.evaluate((el) => el.scrollTop) };
    for (const zoom of [2, 1.7]) {
      // Zoomed in and scrolled to the middle of a page, then fitted.
      await session.act((z) => window.__ostrane.setState((s) => ({ docs: s.docs.map((d) => (d.id === s.active ? { ...d, zoom: z, fit: null } : d)) })), zoom);
      await pane.evaluate((el) => (el.scrollTop += el.clientHeight * 0.6));
      await session.page.waitForTimeout(100);
      await session.page.keyboard.press('Control+9');
      await until(async () => (await activeDoc()).fit === 'page', 'fitted');
      await until(whole, 'a page shown whole');
    }
    // The tests after this one start from the view the one before left.
    await session.act(({ zoom, fit }) => window.__ostrane.setState((s) => ({ docs: s.docs.map((d) => (d.id === s.active ? { ...d, zoom, fit } : d)) })), before);
    await pane.evaluate((el, top) => (el.scrollTop = top), before.scrollTop);
    await session.page.waitForTimeout(100);
  });

  test('Ctrl+wheel zooms around the pointer and the browser zoom stays off', async () => {
    const pane = session.page.locator('[data-pane=main]');
    const box = await pane.boundingBox();
    const y = box.y + box.height * 0.25;
    const under = () => pane.evaluate((el, y) => {
      const hit = [...el.querySelectorAll('.page-box')].find((b) => { const r = b.getBoundingClientRect(); return r.top <= y && r.bottom >= y; });
      if (!hit) return null;
      const r = hit.getBoundingClientRect();
      return { n: Number(hit.dataset.page), frac: (y - r.top) / r.height };
    }, y);
    // The view the test before left is drawn a frame after it moves: wait
    // for a page across the line before reading where the line falls.
    await until(async () => (await under()) !== null, 'a page across the line');
    const was = await under();
    const zoom = (await activeDoc()).zoom;
    await session.page.mouse.move(box.x + box.width / 2, y);
    await session.page.keyboard.down('Control');
    await session.page.mouse.wheel(0, -200);
    await session.page.keyboard.up('Control');
    await until(async () => (await activeDoc()).zoom > zoom * 1.3, 'zoomed in by the wheel');
    await until(async () => (await under()) !== null, 'a page across the line after the zoom');
    const now = await under();
    assert.equal(now.n, was.n);
    assert.ok(Math.abs(now.frac - was.frac) < 0.02, `${JSON.stringify(was)} → ${JSON.stringify(now)}`);
    assert.equal(await session.act(() => window.visualViewport.scale), 1);
  });

  test('find lists the hits of every page, steps across pages and highlights the focused one', async () => {
    await open('/docs/find-120p.pdf');
    await session.page.keyboard.press('Control+f');
    const box = session.page.getByRole('textbox', { name: 'Find in document' });
    await box.fill('  PAGE ');
    await box.press('Enter');
    await until(async () => (await activeDoc()).search?.done, 'search done');
    assert.equal((await activeDoc()).search.hits, 120);
    await until(async () => (await session.page.locator('.find-status').innerText()) === '1 of 120', 'status 1 of 120');
    await box.press('Enter');
    await until(async () => (await activeDoc()).page === 1, 'second page');
    await until(async () => (await session.page.locator('.page-box[data-page="2"] .find-hit.focused').count()) === 1, 'focused hit on page 2');
    await box.press('Shift+Enter');
    await box.press('Shift+Enter');
    await until(async () => (await session.page.locator('.find-status').innerText()) === '120 of 120', 'wrapped to the last hit');
    await box.fill('nothing here');
    await box.press('Enter');
    await until(async () => (await session.page.locator('.find-status').innerText()) === 'No matches', 'no matches');
    await box.press('Escape');
    assert.equal(await session.page.locator('.find-bar').count(), 0);
    assert.equal((await activeDoc()).search, null);
  });

  test('the split view shows the document twice; the second pane goes away with it', async () => {
    await session.act(() => window.__ostrane.setState({ split: true }));
    await until(async () => (await session.page.locator('[data-pane=second] .page-box').count()) > 0, 'second pane drawn');
    await session.act(() => window.__ostrane.setState({ split: false }));
    assert.equal(await session.page.locator('[data-pane=second]').count(), 0);
  });

  test('presenting shows one page on black, moves with keys and clicks and returns to the page shown', async () => {
    await open('/docs/talk-3p.pdf');
    await session.page.keyboard.press('F5');
    const show = session.page.getByRole('dialog', { name: /^Presenting page/ });
    await show.waitFor();
    assert.equal(await show.getAttribute('aria-label'), 'Presenting page 1 of 3');
    for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'End']) await session.page.keyboard.press(key);
    assert.equal(await show.getAttribute('aria-label'), 'Presenting page 3 of 3');
    await session.page.mouse.click(20, 300);
    assert.equal(await show.getAttribute('aria-label'), 'Presenting page 2 of 3');
    await session.page.keyboard.press('Escape');
    await until(async () => (await show.count()) === 0, 'left');
    await until(async () => (await activeDoc()).page === 1, 'back on page 2');
    assert.deepEqual(session.errors, []);
  });
});
