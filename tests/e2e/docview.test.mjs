// The document view in Chromium against the real back end of `velmo-test`, on
// a six-page A4 document written by hand: page pictures stand where the
// layout rules put them and show each page's own drawing, layouts and page
// themes switch from the view options menu, Ctrl + wheel zooms, the split view
// shows two panes, the presenter steps through pages, and the pages view
// reorders by drag as one undo step.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, startPageSession } from './support.mjs';
import { A4, BLOCK, bar, WORDS, writeA4Document } from './docview_fixture.mjs';
import { PNG } from './docview_png.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = existsSync(velmoTest) ? null : `no ${velmoTest}`;

describe('document view', { skip: skip ?? false }, () => {
  let session, page, act;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-docview-',
      viewport: { width: 1400, height: 900 },
      prepare: (dir) => {
        writeA4Document(path.join(dir, 'Set.pdf'), 6);
        writeA4Document(path.join(dir, 'Other.pdf'), 2);
      },
    });
    ({ page, act } = session);
    await openDrawingInPage(page, path.join(session.dir, 'Set.pdf'));
  });

  after(() => session?.close());

  const doc = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { id: d.id, page: d.page, pages: d.pages, dzoom: d.dzoom, docView: d.docView, history: d.meta.history, pageSel: d.pageSel };
    });
  const pane = () => page.getByRole('region', { name: 'Set.pdf, document view' });
  const pageBox = (i) => page.locator(`[data-testid="docview"] .docview-page[data-index="${i}"]`);
  /** Waits until the pages in view have their pictures at the width they ask for. */
  const picturesDrawn = () =>
    page.waitForFunction(() => {
      const pages = [...document.querySelectorAll('[data-testid="docview"] .docview-page')];
      return pages.length > 0 && pages.every((p) => p.dataset.drawn?.endsWith(`:${p.dataset.bitmap}`));
    });
  const screenshot = async () => PNG.read(await page.screenshot());
  const menuItem = (name) => page.locator('[role^="menuitem"]').filter({ has: page.locator(`.ctx-label:text-is(${JSON.stringify(name)})`) });
  const viewOption = async (name) => {
    await page.getByRole('button', { name: 'View options' }).click();
    await menuItem(name).click();
  };

  /** The screen rectangle of a page rectangle (points) on page i, from the layout rules worked out here. */
  async function expectedRect(i, [x, y, w, h]) {
    const box = await pageBox(i).boundingBox();
    const { dzoom } = await doc();
    return [box.x + x * dzoom.zoom, box.y + y * dzoom.zoom, w * dzoom.zoom, h * dzoom.zoom];
  }

  it('shows every page in one scroll where the single layout puts them, each with its own picture', async () => {
    await page.getByRole('radio', { name: 'Document' }).click();
    await pane().waitFor();
    await picturesDrawn();
    const d = await doc();
    assert.equal(d.docView, true);
    assert.equal(d.dzoom.fit, 'width');
    const paneBox = await pane().boundingBox();
    const inner = await pane().evaluate((el) => ({ w: el.clientWidth, h: el.clientHeight, top: el.scrollTop }));
    // Fit width in the single layout: (pane width − 60) ÷ the widest page.
    const zoom = Math.round(((inner.w - 60) / A4[0]) * 1000) / 1000;
    assert.equal(d.dzoom.zoom, zoom);
    const content = Math.max(inner.w, A4[0] * zoom + 48);
    const shown = await page.locator('[data-testid="docview"] .docview-page').count();
    assert.ok(shown >= 1 && shown < 6, `only the pages near the view are built (${shown})`);
    for (let i = 0; i < shown; i++) {
      const box = await pageBox(i).boundingBox();
      assert.ok(Math.abs(box.x - (paneBox.x + content / 2 - (A4[0] * zoom) / 2)) < 1, `page ${i + 1} is centred`);
      assert.ok(Math.abs(box.y - (paneBox.y + 24 + i * (A4[1] * zoom + 16) - inner.top)) < 1, `page ${i + 1} top`);
      assert.ok(Math.abs(box.width - A4[0] * zoom) < 1 && Math.abs(box.height - A4[1] * zoom) < 1);
    }
    const shot = await screenshot();
    const first = await expectedRect(0, BLOCK);
    assert.ok(shot.darkShare(first) > 0.9, 'the black block of page 1 is drawn where it belongs');
    const ownBar = await expectedRect(0, bar(1));
    const otherBar = await expectedRect(0, bar(2));
    assert.ok(shot.darkShare(ownBar) > 0.9, "page 1's own bar is there");
    assert.ok(shot.darkShare(otherBar) < 0.05, "page 2's bar is not on page 1");
    // Between the pages lies the grey canvas, not a picture.
    const b0 = await pageBox(0).boundingBox();
    assert.ok(shot.darkShare([b0.x + 50, b0.y + b0.height + 4, 100, 8]) < 0.05);
    const name = await pageBox(0).getAttribute('aria-label');
    assert.equal(name, 'Page 1');
  });

  it('scrolls to a page, makes the page 30 % down current, and selects text by dragging', async () => {
    await act(() => window.__velmo.view.gotoPage(3));
    await page.waitForFunction(() => {
      const el = document.querySelector('[data-testid="docview"]');
      return el && el.scrollTop > 0;
    });
    await picturesDrawn();
    const bar4 = await expectedRect(3, bar(4));
    assert.ok((await screenshot()).darkShare(bar4) > 0.9, "page 4's bar shows after going there");
    assert.equal((await doc()).page, 3);

    // Drag over the words of page 4.
    const [x, y, w, h] = await expectedRect(3, WORDS);
    await page.mouse.move(x - 4, y - 2);
    await page.mouse.down();
    await page.mouse.move(x + w / 2, y + h / 2, { steps: 3 });
    await page.mouse.move(x + w, y + h, { steps: 3 });
    await page.mouse.up();
    const sel = await page.waitForFunction(() => window.__velmo.getState().textSel);
    const { page: selPage, lines } = await sel.jsonValue();
    assert.equal(selPage, 3);
    assert.ok(lines.length === 1, 'one line of words is selected');
    assert.ok(await pageBox(3).locator('rect.text-sel').count(), 'the selected line is drawn on the page');

    // Scrolling down by a page makes the next page current.
    const before = (await doc()).page;
    await pane().evaluate((el) => el.scrollBy(0, el.querySelector('.docview-page').offsetHeight + 16));
    await page.waitForFunction((b) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).page === b + 1;
    }, before);
  });

  it('zooms with Ctrl + wheel by e^(−100 × 0.0022) and leaves the fit', async () => {
    const { dzoom } = await doc();
    const box = await pane().boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, 100);
    await page.keyboard.up('Control');
    await page.waitForFunction((z) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).dzoom.zoom !== z;
    }, dzoom.zoom);
    const now = await doc();
    assert.equal(now.dzoom.fit, null);
    assert.equal(now.dzoom.zoom, Math.round(dzoom.zoom * Math.exp(-0.22) * 1000) / 1000);
    // Fit page from the zoom actions: the whole current page fits the pane's height.
    await act(() => window.__velmo.view.fitSheet());
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).dzoom.fit === 'page';
    });
    const inner = await pane().evaluate((el) => ({ w: el.clientWidth, h: el.clientHeight }));
    const fit = Math.round(Math.min((inner.w - 60) / A4[0], (inner.h - 48) / A4[1]) * 1000) / 1000;
    await page.waitForFunction((z) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).dzoom.zoom === z;
    }, fit);
  });

  it('switches to two pages side by side and to night pages from the view options menu', async () => {
    await act(() => window.__velmo.view.gotoPage(0));
    await viewOption('Two pages side by side');
    await page.waitForFunction(() => window.__velmo.getState().docLayout === 'two');
    await picturesDrawn();
    const [a, b] = [await pageBox(0).boundingBox(), await pageBox(1).boundingBox()];
    assert.ok(Math.abs(a.y - b.y) < 0.5, 'pages 1 and 2 share a row');
    assert.ok(Math.abs(b.x - (a.x + a.width) - 16) < 0.5, 'with a 16-pixel gap between them');
    const shot = await screenshot();
    assert.ok(shot.darkShare(await expectedRect(1, bar(2))) > 0.9, "page 2's picture is beside page 1");

    await viewOption('Night (dark pages)');
    await page.waitForFunction(() => window.__velmo.getState().pageTheme === 'night');
    const filter = await pageBox(0).locator('canvas').evaluate((c) => getComputedStyle(c).filter);
    assert.match(filter, /invert\(0\.88\)/);
    const night = await screenshot();
    // The white of the page turns dark, its black block light.
    assert.ok(night.darkShare(await expectedRect(0, [350, 600, 150, 150])) > 0.9, 'the white paper is dark at night');
    assert.ok(night.darkShare(await expectedRect(0, BLOCK)) < 0.05, 'the black block is light at night');
    await viewOption('Pages as printed');
    await viewOption('One page at a time');
    await page.waitForFunction(() => window.__velmo.getState().docLayout === 'single' && window.__velmo.getState().pageTheme === 'normal');
  });

  it('shows two panes in the split view; scrolling the second never moves the current page', async () => {
    await viewOption('Split view (two panes)');
    const panes = page.getByRole('region', { name: 'Set.pdf, document view' });
    await page.waitForFunction(() => document.querySelectorAll('.docview-pane').length === 2);
    assert.equal(await panes.count(), 2);
    const [m, s] = [await panes.nth(0).boundingBox(), await panes.nth(1).boundingBox()];
    assert.ok(s.x >= m.x + m.width - 1, 'the second pane is beside the main one');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="docview-second"] .docview-page').length > 0);
    const current = (await doc()).page;
    await page.getByTestId('docview-second').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.waitForFunction(() => document.querySelector('[data-testid="docview-second"] .docview-page[data-index="5"]'));
    assert.equal((await doc()).page, current);
    await viewOption('Split view (two panes)');
    await page.waitForFunction(() => document.querySelectorAll('.docview-pane').length === 1);
  });

  it('presents a page fitted to the window and leaves on the page shown last', async () => {
    await act(() => window.__velmo.view.gotoPage(1));
    await viewOption('Present full screen');
    const presenter = page.getByRole('dialog', { name: 'Presenting page 2 of 6' });
    await presenter.waitFor();
    const box = await page.getByTestId('presenter-page').boundingBox();
    const p = Math.min(1400 / A4[0], 900 / A4[1]);
    assert.equal(box.width, Math.floor(A4[0] * p));
    assert.equal(box.height, Math.floor(A4[1] * p));
    await page.keyboard.press('ArrowRight');
    await page.getByRole('dialog', { name: 'Presenting page 3 of 6' }).waitFor();
    await page.keyboard.press('End');
    await page.getByRole('dialog', { name: 'Presenting page 6 of 6' }).waitFor();
    await page.keyboard.press('ArrowRight');
    await page.getByRole('dialog', { name: 'Presenting page 6 of 6' }).waitFor();
    // A click in the left third goes back.
    await page.mouse.click(100, 450);
    await page.getByRole('dialog', { name: 'Presenting page 5 of 6' }).waitFor();
    await page.waitForFunction(() => !document.querySelector('[data-testid="presenter"] canvas')?.hidden);
    const shot = await screenshot();
    const [x, y, w, h] = bar(5);
    const k = box.width / A4[0];
    assert.ok(shot.darkShare([box.x + x * k, box.y + y * k, w * k, h * k]) > 0.9, "the presenter shows page 5's picture");
    await page.keyboard.press('F5');
    await presenter.waitFor({ state: 'detached' });
    assert.equal((await doc()).page, 4);
  });

  it('reorders pages by dragging a card in the pages view, as one undo step', async () => {
    await act(() => window.__velmo.setState({ pagesView: true }));
    const grid = page.getByRole('listbox', { name: 'Pages of Set.pdf' });
    await grid.waitFor();
    const start = await doc();
    const uids = start.pages.map((p) => p.uid);
    const card = (uid) => page.locator(`.page-card[data-uid="${uid}"]`);
    await page.waitForFunction(() => [...document.querySelectorAll('.page-card canvas')].every((c) => !c.hidden));
    // Drag the first card to just after the third.
    const from = await card(uids[0]).boundingBox();
    const third = await card(uids[2]).boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2 + 20, from.y + from.height / 2, { steps: 3 });
    await page.mouse.move(third.x + third.width + 10, third.y + third.height / 2, { steps: 5 });
    assert.equal(await page.getByRole('status').filter({ hasText: 'Move 1 sheet' }).count(), 1);
    assert.equal(await page.getByTestId('insert-line').getAttribute('data-at'), '3');
    await page.mouse.up();
    await page.waitForFunction((first) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).pages[2].uid === first;
    }, uids[0]);
    const moved = await doc();
    assert.deepEqual(moved.pages.map((p) => p.uid), [uids[1], uids[2], uids[0], ...uids.slice(3)]);
    assert.equal(moved.history.length, start.history.length + 1, 'one step in the history');
    assert.deepEqual(moved.pageSel, [uids[0]], 'the moved page stays selected');
    // The cards follow the new order.
    const order = await page.locator('.page-card').evaluateAll((cards) =>
      cards.sort((a, b) => a.offsetTop - b.offsetTop || a.offsetLeft - b.offsetLeft).map((c) => Number(c.dataset.uid)),
    );
    assert.deepEqual(order.slice(0, 3), [uids[1], uids[2], uids[0]]);
    await act(() => window.__velmo.actions.undo());
    await page.waitForFunction((first) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).pages[0].uid === first;
    }, uids[0]);
    assert.deepEqual((await doc()).pages.map((p) => p.uid), uids, 'one undo puts the order back');
    // Escape clears the selection, a second Escape leaves the pages view.
    await grid.focus();
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !window.__velmo.getState().pagesView);
  });
  it('copies a card dragged onto the tab of another open drawing to its end', async () => {
    const setId = (await doc()).id;
    await openDrawingInPage(page, path.join(session.dir, 'Other.pdf'));
    const other = await doc();
    assert.equal(other.pages.length, 2);
    await act((id) => window.__velmo.setState({ active: id, pagesView: true }), setId);
    await page.getByRole('listbox', { name: 'Pages of Set.pdf' }).waitFor();
    const set = await doc();
    const card = page.locator(`.page-card[data-uid="${set.pages[1].uid}"]`);
    const from = await card.boundingBox();
    const tab = await page.locator(`[data-tab-id="${other.id}"]`).boundingBox();
    await session.clearToasts();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2 + 20, { steps: 3 });
    await page.mouse.move(tab.x + tab.width / 2, tab.y + tab.height / 2, { steps: 8 });
    await page.mouse.up();
    await page.waitForFunction((id) => window.__velmo.getState().docs.find((d) => d.id === id).pages.length === 3, other.id);
    assert.deepEqual(await session.toastTitles(), ['Copied 1 sheet to Other.pdf']);
    const after = await doc();
    assert.equal(after.id, setId, 'the drawing copied from stays active');
    assert.equal(after.pages.length, 6, 'a copy leaves its pages where they were');
  });
});
