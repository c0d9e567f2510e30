// The PDF editor's title bar, tabs, toolbar, palette, home screen and themes
// in Chromium against its real back end (the test host). The layout tests put
// tab records in the page as the back end describes documents (fifty tabs of
// sheets in three sizes); the tab, home-screen and reopening tests open real
// files through the back end.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { hostCommand, startPageSession, writeA4Lines } from './support.mjs';
import { pageUntil } from './ostrane_page_steps.mjs';

const WIDTHS = [760, 900, 960, 1100, 1280, 1440, 1600];

/** A PDF of `pages` A4 pages with a line of text each. */
const writeA4 = (file, pages) => writeA4Lines(file, pages, (n) => `Page ${n}`);

let session;
let plan;
let other;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-chrome-',
    prepare: (dir) => {
      writeA4(path.join(dir, 'plan.pdf'), 40);
      writeA4(path.join(dir, 'other.pdf'), 2);
    },
  });
  plan = path.join(session.dir, 'plan.pdf');
  other = path.join(session.dir, 'other.pdf');
  session.page.on('pageerror', (e) => assert.fail(`page error: ${e.message}`));
});
after(() => session?.close());

/** Tab records as the back end describes documents, on A4, A1 and 36 x 24 in sheets. */
const addTabs = (files) => session.act((files) => {
  const sizes = [[595, 842], [1684, 2384], [2592, 1728]];
  const docs = files.map(([file, id, pages]) => ({
    id, path: file, name: file.slice(file.lastIndexOf('/') + 1),
    pages: Array.from({ length: pages }, (_, i) => ({ uid: i + 1, rev: 0, w: sizes[i % 3][0], h: sizes[i % 3][1] })),
    dirty: false, canUndo: false, canRedo: false, undoLabel: null, redoLabel: null, openMs: 3, untitled: false, encrypted: false,
    security: { kind: 'keep' }, optimize: null, redacted: false, redaction: null, steps: [], future: [],
    zoom: 1, fit: 'width', page: 0, search: null, sel: [],
  }));
  window.__ostrane.setState((s) => ({ docs: [...s.docs, ...docs], active: docs[0].id, view: 'pdf' }));
}, files);
/** Opens `file` through the page's action and the real back end; answers its document id. */
const openReal = async (file) => {
  await session.act((p) => window.__ostrane.actions.openPath(p), file);
  const id = await session.act((p) => window.__ostrane.getState().docs.find((d) => d.path === p)?.id ?? null, file);
  assert.ok(id, `${file} did not open`);
  return id;
};
const clearTabs = () => session.act(() => window.__ostrane.setState({ docs: [], active: null, toasts: [], find: false, palette: false }));
afterEach(() => clearTabs());
const state = () => session.act(() => {
  const s = window.__ostrane.getState();
  return { active: s.active, theme: s.theme, toasts: s.toasts.map((t) => [t.kind, t.title, t.body ?? null]), docs: s.docs.map((d) => ({ id: d.id, page: d.page, search: d.search })) };
});
const until = (check, what, limitMs = 5000) => pageUntil(check, what, limitMs);

/** Controls of the title bar and toolbar that stick out of the window or overlap their neighbour. */
const misfits = () => session.act(() => {
  const out = [];
  const width = window.innerWidth;
  for (const bar of document.querySelectorAll('.title-bar, .toolbar')) {
    if (bar.scrollWidth > bar.clientWidth + 1) out.push(`${bar.className} scrolls: ${bar.scrollWidth} > ${bar.clientWidth}`);
    const row = [...bar.children].filter((c) => c.getBoundingClientRect().width > 0);
    row.forEach((c, i) => {
      const r = c.getBoundingClientRect();
      if (r.left < 0 || r.right > width + 0.5) out.push(`${c.className || c.tagName} at ${r.left}…${r.right}`);
      const next = row[i + 1]?.getBoundingClientRect();
      if (next && next.left < r.right - 0.5) out.push(`${c.className || c.tagName} overlaps the next`);
    });
  }
  // Tabs past the end of the strip are scrolled to; the strip itself ends in the window.
  for (const b of document.querySelectorAll('.title-bar > button, .toolbar button')) {
    const r = b.getBoundingClientRect();
    if (r.width > 0 && r.right > width + 0.5) out.push(`button ${b.getAttribute('aria-label')} off the window`);
  }
  return out;
});

describe('window widths', () => {
  test('the title bar, tabs and toolbar fit from 760 px up, with words shown from the stated widths', async () => {
    await addTabs([[plan, 101, 40], ['/nowhere/site plan A1.pdf', 102, 3]]);
    for (const width of WIDTHS) {
      await session.page.setViewportSize({ width, height: 800 });
      await session.page.waitForTimeout(50);
      assert.deepEqual(await misfits(), [], `at ${width} px`);
      const shown = async (sel) => (await session.page.locator(sel).count()) > 0;
      assert.equal(await shown('.title-bar .commands span:text("Commands")'), width >= 1100, `Commands word at ${width}`);
      assert.equal(await shown('.mode-switch span:text("Annotate")'), width >= 1280, `mode words at ${width}`);
      assert.equal(await shown('[aria-label="Previous page"]'), width >= 960, `page arrows at ${width}`);
      assert.equal(await shown('[aria-label="Zoom in"]'), width >= 1100, `zoom buttons at ${width}`);
      assert.equal(await shown('.toolbar [aria-label="Find"]'), width >= 900, `Find at ${width}`);
      assert.equal(await shown('.toolbar span:text("Tools")'), width >= 1440, `Tools word at ${width}`);
    }
    await clearTabs();
  });

  test('fifty tabs keep every tab and the buttons after them in the window', async () => {
    await session.page.setViewportSize({ width: 1100, height: 800 });
    await addTabs(Array.from({ length: 50 }, (_, i) => [`/files/doc-${i + 1}.pdf`, 200 + i, 2]));
    assert.equal(await session.page.getByRole('tab').count(), 50);
    assert.deepEqual(await misfits(), []);
    // The last tab, active, is scrolled into the strip; so is the first after Ctrl Tab.
    const inStrip = (id) => session.act((id) => {
      const strip = document.querySelector('.tabs').getBoundingClientRect();
      const tab = document.querySelector(`[role=tab][data-doc="${id}"]`).getBoundingClientRect();
      return tab.left >= strip.left - 0.5 && tab.right <= strip.right + 0.5;
    }, id);
    await session.act(() => window.__ostrane.setState({ active: 249 }));
    await until(() => inStrip(249), 'the last tab in view');
    await session.page.keyboard.press('Control+Tab');
    assert.equal((await state()).active, 200);
    await until(() => inStrip(200), 'the first tab in view');
    await session.page.keyboard.press('Control+Tab');
    assert.equal((await state()).active, 201);
    await session.page.keyboard.press('Control+w');
    await until(async () => (await state()).docs.length === 49, 'one tab closed');
    assert.equal((await state()).active, 202);
    await clearTabs();
  });
});

describe('tabs', () => {
  test('a tab closed with Ctrl W comes back with Ctrl Shift T, opened again by the back end', async () => {
    await session.page.setViewportSize({ width: 1280, height: 800 });
    const planId = await openReal(plan);
    const otherId = await openReal(other);
    await session.page.getByRole('tab', { name: /plan\.pdf/ }).click();
    await session.page.keyboard.press('Control+w');
    await until(async () => (await state()).docs.length === 1, 'closed');
    assert.equal(await hostCommand(session.base, 'doc_state', { doc: planId }).catch((e) => e), 'document is closed');
    await session.page.keyboard.press('Control+Shift+T');
    await until(async () => (await state()).docs.length === 2, 'reopened');
    const s = await state();
    const reopened = s.docs.find((d) => d.id !== otherId);
    assert.ok(reopened.id > otherId, 'a fresh document id');
    assert.equal(s.active, reopened.id);
    assert.equal((await hostCommand(session.base, 'doc_state', { doc: reopened.id })).path, plan);
    assert.deepEqual(s.toasts, []);
    await clearTabs();
  });

  test('the tab menu pins a tab and closes the others but not the pinned one', async () => {
    await addTabs([['/f/a.pdf', 401, 2], ['/f/b.pdf', 402, 2], ['/f/c.pdf', 403, 2]]);
    await session.page.getByRole('tab', { name: /c\.pdf/ }).click({ button: 'right' });
    const menu = session.page.getByRole('menu', { name: 'c.pdf' });
    await menu.getByRole('menuitem', { name: 'Pin tab' }).click();
    assert.deepEqual(await session.page.getByRole('tab').evaluateAll((t) => t.map((x) => x.title)), ['/f/c.pdf', '/f/a.pdf', '/f/b.pdf']);
    await session.page.getByRole('tab', { name: /a\.pdf/ }).click({ button: 'right' });
    await session.page.getByRole('menuitem', { name: 'Close other tabs' }).click();
    await until(async () => (await state()).docs.length === 2, 'closed b');
    assert.deepEqual((await state()).docs.map((d) => d.id), [403, 401]);
    await clearTabs();
  });

  test('a tab dragged more than 8 px and let go over another tab moves there; a shorter drag only selects it', async () => {
    await addTabs([['/f/a.pdf', 411, 2], ['/f/b.pdf', 412, 2], ['/f/c.pdf', 413, 2]]);
    const centre = async (name) => {
      const box = await session.page.getByRole('tab', { name }).boundingBox();
      return [box.x + box.width / 2, box.y + box.height / 2];
    };
    const drag = async (from, to) => {
      await session.page.mouse.move(...from);
      await session.page.mouse.down();
      await session.page.mouse.move(...to, { steps: 8 });
      await session.page.mouse.up();
    };
    await drag(await centre(/a\.pdf/), await centre(/c\.pdf/));
    await until(async () => (await state()).docs.map((d) => d.id).join() === '412,413,411', 'a moved onto c');
    const [x, y] = await centre(/b\.pdf/);
    await drag([x, y], [x + 5, y]);
    await session.page.waitForTimeout(100);
    assert.deepEqual((await state()).docs.map((d) => d.id), [412, 413, 411]);
    assert.equal((await state()).active, 412);
    await clearTabs();
  });
});

describe('the palette', () => {
  test('Ctrl K offers "Go to page 12" for page 12 and goes there; the booklet it runs comes back as a new tab', async () => {
    const planId = await openReal(plan);
    await session.page.keyboard.press('Control+k');
    const box = session.page.getByRole('combobox', { name: 'Type a command or a page number' }).or(session.page.getByLabel('Type a command or a page number'));
    await box.fill('page 12');
    assert.equal(await session.page.locator('[role=option] .title').first().innerText(), 'Go to page 12');
    await box.press('Enter');
    await until(async () => (await state()).docs[0].page === 11, 'on page 12');
    await session.page.keyboard.press('Control+k');
    await box.fill('booklet');
    await box.press('Enter');
    await until(async () => (await state()).docs.length === 2, 'the booklet tab');
    const s = await state();
    const booklet = s.docs.find((d) => d.id !== planId);
    assert.equal(s.active, booklet.id);
    const made = await hostCommand(session.base, 'doc_state', { doc: booklet.id });
    // 40 pages, two to a side, four to a folded sheet: 20 sides.
    assert.deepEqual([made.name, made.pages.length, made.untitled], ['plan (booklet).pdf', 20, true]);
    assert.deepEqual(s.toasts.at(-1), ['success', 'Booklet ready', 'Print double-sided, flip on the short edge, then fold and staple.']);
    await clearTabs();
  });
});

describe('the page view on the real back end', () => {
  test('pages render as they scroll into view, and zooming with Ctrl = keeps the view answering', async () => {
    await openReal(plan);
    const drawn = () => session.act(() => [...document.querySelectorAll('.page-box canvas')].filter((c) => c.width > 0 && c.style.visibility !== 'hidden').length);
    await until(async () => (await drawn()) > 0, 'a drawn page');
    await session.page.locator('[data-pane=main]').evaluate((el) => (el.scrollTop = 5000));
    await until(async () => (await state()).docs[0].page > 0, 'scrolled on');
    // The page the view is on once the scroll has settled, drawn: read each
    // time, as the view may still move on after its first page change.
    await until(() => session.act(() => {
      const n = window.__ostrane.getState().docs[0].page;
      const box = document.querySelector(`.page-box[data-page="${n + 1}"]`);
      const c = box?.querySelector('canvas');
      return n > 0 && !!c && c.width > 0 && c.style.visibility !== 'hidden';
    }), 'the page scrolled to drawn');
    await session.page.keyboard.press('Control+Equal');
    await until(async () => (await session.page.locator('.toolbar .zoom-select').inputValue()) === 'custom', 'zoomed');
    assert.deepEqual((await state()).toasts, []);
  });

  test('a search finds its hits on every page; one of only spaces or 10,000 letters freezes nothing', async () => {
    await openReal(plan);
    await session.page.keyboard.press('Control+f');
    const box = session.page.getByRole('textbox', { name: 'Find in document' });
    await box.fill('page');
    await box.press('Enter');
    await until(async () => (await state()).docs[0].search?.done, 'search ended');
    const search = (await state()).docs[0].search;
    assert.equal(search.hits.length, 40);
    assert.deepEqual([...new Set(search.hits.map((h) => h.page))].length, 40);
    assert.deepEqual((await state()).toasts, []);
    await box.fill('     ');
    await box.press('Enter');
    assert.equal((await state()).docs[0].search, null);
    await box.fill('x'.repeat(10_000));
    await box.press('Enter');
    await until(async () => (await state()).docs[0].search?.done, 'long search ended');
    assert.equal((await state()).docs[0].search.hits.length, 0);
    await box.press('Escape');
    assert.equal(await session.page.locator('.find-bar').count(), 0);
    await clearTabs();
  });
});

describe('themes and the home screen', () => {
  test('four themes set their class and colours, and system follows the desktop live', async () => {
    const look = () => session.act(() => ({
      cls: document.documentElement.className,
      paper: getComputedStyle(document.documentElement).getPropertyValue('--paper').trim(),
      line: getComputedStyle(document.documentElement).getPropertyValue('--line').trim(),
    }));
    const expected = { light: ['', '#f6f5f1'], dark: ['dark', '#141820'], sepia: ['sepia', '#f3ead6'], contrast: ['contrast', '#fff'] };
    for (const [theme, [cls, paper]] of Object.entries(expected)) {
      await session.act((t) => window.__ostrane.setState({ theme: t }), theme);
      const got = await look();
      assert.deepEqual([got.cls, got.paper], [cls, paper], theme);
      if (theme === 'contrast') assert.equal(got.line, '#000');
    }
    await session.act(() => window.__ostrane.setState({ theme: 'system' }));
    await session.page.emulateMedia({ colorScheme: 'dark' });
    await until(async () => (await look()).cls === 'dark', 'dark from the system');
    await session.page.emulateMedia({ colorScheme: 'light' });
    await until(async () => (await look()).cls === '', 'light from the system');
  });

  test('a compress drop or home action opens the PDF under the optimise dialog; a sign drop of no PDF asks for one', async () => {
    await clearTabs();
    const tiles = await session.page.locator('[data-drop]').evaluateAll((t) => t.map((x) => [x.dataset.drop, x.title]));
    assert.deepEqual(tiles, [
      ['combine', 'Drop files here, or click to choose: combine'],
      ['compress', 'Drop files here, or click to choose: compress'],
      ['sign', 'Drop files here, or click to choose: sign'],
      ['images', 'Drop files here, or click to choose: images to pdf'],
    ]);
    await session.act((p) => window.__ostrane.actions.homeAction('compress', [p]), plan);
    const s = await state();
    assert.equal(s.docs.length, 1);
    assert.equal((await hostCommand(session.base, 'doc_state', { doc: s.docs[0].id })).pages.length, 40);
    assert.equal(s.active, s.docs[0].id);
    assert.equal(await session.act(() => window.__ostrane.getState().dialog), 'optimize');
    assert.deepEqual(s.toasts, []);
    await session.act(() => window.__ostrane.setState({ dialog: null }));
    await clearTabs();
    await session.act(() => window.__ostrane.actions.homeAction('sign', ['/x/notes.txt']));
    assert.deepEqual((await state()).toasts.at(-1), ['info', 'That needs a PDF', 'Drop a PDF here.']);
    assert.deepEqual((await state()).docs, []);
  });
});
