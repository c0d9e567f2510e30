// The PDF editor's title bar, tabs, toolbar, palette, home screen and themes
// in Chromium against its real back end (the test host). Where the engine
// cannot open files yet, tab records are put in the page as the back end
// would send them; every command the page sends still goes to the back end.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { hostCommand, startPageSession, writePdf } from './support.mjs';

const WIDTHS = [760, 900, 960, 1100, 1280, 1440, 1600];

/** A PDF of `pages` A4 pages with a line of text each. */
function writeA4(file, pages) {
  const kids = Array.from({ length: pages }, (_, i) => `${3 + i * 2} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`];
  for (let i = 0; i < pages; i++) {
    const text = `BT /F1 24 Tf 72 760 Td (Page ${i + 1}) Tj ET`;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 ${3 + pages * 2} 0 R >> >> >>`,
      `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    );
  }
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  writePdf(file, objects);
}

let session;
let plan;
before(async () => {
  session = await startPageSession({ app: 'ostrane', prefix: 'ostrane-chrome-', prepare: (dir) => writeA4(path.join(dir, 'plan.pdf'), 40) });
  plan = path.join(session.dir, 'plan.pdf');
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
const clearTabs = () => session.act(() => window.__ostrane.setState({ docs: [], active: null, toasts: [], find: false, palette: false }));
afterEach(() => clearTabs());
const state = () => session.act(() => {
  const s = window.__ostrane.getState();
  return { active: s.active, theme: s.theme, toasts: s.toasts.map((t) => [t.kind, t.title, t.body ?? null]), docs: s.docs.map((d) => ({ id: d.id, page: d.page, search: d.search })) };
});
const until = async (check, what, limitMs = 5000) => {
  for (const end = Date.now() + limitMs; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) if (await check()) return;
  assert.fail(`never: ${what}`);
};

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
  test('a tab closed with Ctrl W comes back with Ctrl Shift T through the back end, whose refusal is shown and loses no tab', async () => {
    await session.page.setViewportSize({ width: 1280, height: 800 });
    await addTabs([[plan, 301, 40], ['/files/other.pdf', 302, 2]]);
    await session.page.getByRole('tab', { name: /plan\.pdf/ }).click();
    await session.page.keyboard.press('Control+w');
    await until(async () => (await state()).docs.length === 1, 'closed');
    const opened = await hostCommand(session.base, 'open_pdf', { path: plan, password: null }).then(() => true, () => false);
    await session.page.keyboard.press('Control+Shift+T');
    if (opened) {
      await until(async () => (await state()).docs.length === 2, 'reopened');
    } else {
      await until(async () => (await state()).toasts.length === 1, 'the refusal');
      assert.deepEqual((await state()).toasts, [['error', 'Could not open', 'plan.pdf looks damaged.']]);
      assert.deepEqual((await state()).docs.map((d) => d.id), [302]);
    }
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
});

describe('the palette', () => {
  test('Ctrl K offers "Go to page 12" for page 12 and goes there; a pending feature says it is not there yet', async () => {
    await addTabs([[plan, 501, 40]]);
    await session.page.keyboard.press('Control+k');
    const box = session.page.getByRole('combobox', { name: 'Type a command or a page number' }).or(session.page.getByLabel('Type a command or a page number'));
    await box.fill('page 12');
    assert.equal(await session.page.locator('[role=option] .title').first().innerText(), 'Go to page 12');
    await box.press('Enter');
    await until(async () => (await state()).docs[0].page === 11, 'on page 12');
    await session.page.keyboard.press('Control+k');
    await box.fill('booklet');
    await box.press('Enter');
    await until(async () => (await state()).toasts.length > 0, 'a toast');
    assert.deepEqual((await state()).toasts.at(-1), ['info', 'Not available yet', "This version of Ostrane can't make booklets yet."]);
    await clearTabs();
  });
});

describe('the page view on the real back end', () => {
  test('renders the back end refuses leave the page numbers showing, and the view keeps answering', async () => {
    await addTabs([[plan, 601, 40]]);
    await until(async () => (await session.page.locator('.page-box .page-number').count()) > 0, 'page boxes');
    await session.page.locator('[data-pane=main]').evaluate((el) => (el.scrollTop = 5000));
    await until(async () => (await state()).docs[0].page > 0, 'scrolled on');
    await session.page.keyboard.press('Control+Equal');
    await until(async () => (await session.page.locator('.toolbar .zoom-select').inputValue()) === 'custom', 'zoomed');
  });

  test('a search the back end cannot run stops with its message; one of only spaces or 10,000 letters freezes nothing', async () => {
    await addTabs([[plan, 602, 40]]);
    await session.page.keyboard.press('Control+f');
    const box = session.page.getByRole('textbox', { name: 'Find in document' });
    await box.fill('plan');
    await box.press('Enter');
    await until(async () => (await state()).docs[0].search?.done, 'search ended');
    const [kind, title] = (await state()).toasts.at(-1) ?? [];
    const search = (await state()).docs[0].search;
    if (kind === 'error') assert.equal(title, 'Search stopped');
    else assert.ok(search.hits.length > 0);
    await box.fill('     ');
    await box.press('Enter');
    assert.equal((await state()).docs[0].search, null);
    await box.fill('x'.repeat(10_000));
    await box.press('Enter');
    await until(async () => (await state()).docs[0].search?.done, 'long search ended');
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

  test('a drop tile and a home action on a PDF the back end cannot open show why and leave no tab', async () => {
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
    if (s.docs.length) assert.equal((await session.act(() => window.__ostrane.getState().dialog)), 'optimize');
    else assert.deepEqual(s.toasts.at(-1), ['error', 'Could not open', 'plan.pdf looks damaged.']);
    await session.act(() => window.__ostrane.actions.homeAction('sign', ['/x/notes.txt']));
    assert.deepEqual((await state()).toasts.at(-1), ['info', 'That needs a PDF', 'Drop a PDF here.']);
  });
});
