// The PDF editor's page tools, page organiser, pages rail and comparison view
// on its real engine (the test host) in Chromium: pages rotated, deleted,
// inserted, duplicated, copied and cut between documents, dragged into a new
// order and split into files; bookmarks, page labels and attachments edited
// in the rail; two documents compared. Saved files are read back with qpdf,
// pdfinfo and pdftotext.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { hostCommand, startPageSession, writePdf } from './support.mjs';
import { closeEveryDoc } from './ostrane_page_steps.mjs';

// [width, height, rotation] in points: A4, A1, a 36 x 24 in sheet, A4 turned a quarter.
const SHEETS = [[595, 842, 0], [1684, 2384, 0], [2592, 1728, 0], [595, 842, 90]];

/** Pages of the given sizes, page n saying "<name> <n>"; a crop box with a non-zero origin on every second page. */
function writeSheets(file, sheets, name) {
  const kids = sheets.map((_, i) => `${3 + i * 2} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${sheets.length} >>`];
  sheets.forEach(([w, h, rotate], i) => {
    const text = `BT /F1 24 Tf 72 ${h - 96} Td (${name} ${i + 1}) Tj ET`;
    const crop = i % 2 ? ` /CropBox [10 10 ${w - 10} ${h - 10}]` : '';
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}]${crop}${rotate ? ` /Rotate ${rotate}` : ''} /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 ${3 + sheets.length * 2} 0 R >> >> >>`,
      `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    );
  });
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  writePdf(file, objects);
}

const a4s = (n) => Array.from({ length: n }, () => [595, 842, 0]);
const pageCount = (file) => Number(execFileSync('qpdf', ['--show-npages', file], { encoding: 'utf8' }).trim());
const pdfinfoPages = (file) => Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
/** Each page's rotation and shown size as pdfinfo reads them. */
function pagesInfo(file) {
  const out = execFileSync('pdfinfo', ['-f', '1', '-l', '999', file], { encoding: 'utf8' });
  const rot = [...out.matchAll(/^Page\s+\d+ rot:\s+(\d+)/gm)].map((m) => Number(m[1]));
  const size = [...out.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)/gm)].map((m) => [Math.round(m[1]), Math.round(m[2])]);
  return rot.map((r, i) => ({ rot: r, size: size[i] }));
}
/** The text of each page, trimmed. */
const pageTexts = (file) => execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' }).split('\f').slice(0, -1).map((t) => t.trim());

let session;
before(async () => {
  session = await startPageSession({ app: 'ostrane', prefix: 'ostrane-pages-', viewport: { width: 1400, height: 900 } });
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [], mode: 'read', dialog: null, compare: null, railTab: 'pages', bookmarkEdit: false }));

const fixture = (name, sheets, label = name) => {
  const file = path.join(session.dir, `${name}.pdf`);
  writeSheets(file, sheets, label);
  return file;
};
const open = (file) => session.act((f) => window.__ostrane.actions.openPath(f), file);
const state = () => session.act(() => {
  const s = window.__ostrane.getState();
  const d = s.docs.find((x) => x.id === s.active);
  return d && { id: d.id, pages: d.pages, sel: d.sel, page: d.page, undoLabel: d.undoLabel };
});
const toasts = () => session.act(() => window.__ostrane.getState().toasts.map((t) => t.title));
const saveActive = () => session.act(() => window.__ostrane.actions.save());
const until = async (check, what, limitMs = 10_000) => {
  for (const end = Date.now() + limitMs; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) if (await check()) return;
  assert.fail(`never: ${what}; toasts ${JSON.stringify(await session.act(() => window.__ostrane.getState().toasts.map((t) => [t.title, t.body])))}`);
};
const button = (name) => session.page.getByRole('button', { name, exact: true });
const cell = (n) => session.page.locator(`[data-page-grid] [role=option][aria-label="Page ${n}"]`);
const menuItem = (label) => session.page.getByRole('menuitem', { name: label });
const toPages = () => session.page.getByRole('radio', { name: 'Pages' }).click();
/** Answers the next native dialog of the kind with the given value, recording what the page asked. */
async function answerDialogs(kind, answer) {
  const asked = [];
  const matches = (url) => decodeURIComponent(url.pathname).endsWith(`/ipc/plugin:dialog|${kind}`);
  await session.page.route(matches, (route) => {
    const args = JSON.parse(route.request().postData() || '{}');
    asked.push(args);
    route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(typeof answer === 'function' ? answer(args, asked.length) : answer) });
  });
  return { asked, done: () => session.page.unroute(matches) };
}

describe('page tools', () => {
  test('rotate, delete refused for every page, blank page and duplicate from the organiser toolbar reach the saved file', async () => {
    const file = fixture('tools', SHEETS, 'Sheet');
    await open(file);
    await toPages();
    await cell(2).click();
    await button('Rotate right').click();
    await until(async () => (await state()).undoLabel === 'Rotate page', 'rotated');

    await button('Select all').click();
    await button('Delete').click();
    await until(async () => (await toasts()).includes('A PDF needs at least one page'), 'delete refused');
    assert.equal((await state()).pages.length, 4);

    await cell(1).click();
    await button('Blank page').click();
    await until(async () => (await state()).pages.length === 5, 'blank page inserted');
    await cell(4).click();
    await button('Duplicate').click();
    await until(async () => (await state()).pages.length === 6, 'duplicated');
    await saveActive();

    assert.equal(pageCount(file), 6);
    assert.equal(pdfinfoPages(file), 6);
    const info = pagesInfo(file);
    // A4, the blank page after it (A4 like its neighbour), A1 turned, then the 36 x 24 sheet twice and the turned A4.
    assert.deepEqual(info.map((p) => p.rot), [0, 0, 90, 0, 0, 90]);
    assert.deepEqual(pageTexts(file), ['Sheet 1', '', 'Sheet 2', 'Sheet 3', 'Sheet 3', 'Sheet 4']);
    assert.deepEqual(info[2].size, [1664, 2364]);
    assert.deepEqual(info[3].size, [2592, 1728]);
  });

  test('a right click on a page in the page view opens its page menu', async () => {
    const file = fixture('menu', a4s(3), 'Menu');
    await open(file);
    const box = session.page.locator('[data-pane=main] .page-box[data-page="1"]');
    await box.waitFor();
    await box.click({ button: 'right', position: { x: 40, y: 40 } });
    const menu = session.page.getByRole('menu', { name: 'Page 1' });
    await menu.waitFor();
    assert.equal(await menuItem('Delete page 1').isDisabled(), false);
    await menuItem('Rotate 180°').click();
    await until(async () => (await state()).undoLabel === 'Rotate page', 'rotated');
    await saveActive();
    assert.deepEqual(pagesInfo(file).map((p) => p.rot), [180, 0, 0]);
  });

  test('pages copied with the page menu paste into another document; cut pages leave theirs', async () => {
    const a = fixture('source', a4s(3), 'Source');
    const b = fixture('target', a4s(2), 'Target');
    await open(a);
    await open(b);
    const tab = (name) => session.page.locator(`[role=tab]`, { hasText: name });
    await tab('source.pdf').click();
    await toPages();
    await cell(2).click({ button: 'right' });
    await session.page.getByRole('menu', { name: 'Page 2' }).waitFor();
    await menuItem('Copy pages').click();
    assert.ok((await toasts()).includes('Copied page 2'));

    await tab('target.pdf').click();
    await cell(2).click({ button: 'right' });
    await menuItem('Paste after').click();
    await until(async () => (await state()).pages.length === 3, 'pasted into target');

    await tab('source.pdf').click();
    await cell(3).click();
    await session.page.keyboard.press('Control+x');
    await tab('target.pdf').click();
    await cell(1).click();
    await session.page.keyboard.press('Control+v');
    await until(async () => (await state()).pages.length === 4, 'cut pages pasted');
    await saveActive();
    await tab('source.pdf').click();
    await until(async () => (await state()).pages.length === 2, 'cut pages gone from the source');
    await saveActive();

    assert.deepEqual(pageTexts(b), ['Target 1', 'Source 3', 'Target 2', 'Source 2']);
    assert.deepEqual(pageTexts(a), ['Source 1', 'Source 2']);
  });
});

describe('page organiser', () => {
  test('the grid shows every page with its thumbnail; dragging a page drops it at the bar, a drop in place sends nothing', async () => {
    const file = fixture('order', [...a4s(3), [2592, 1728, 0], [595, 842, 180]], 'Order');
    await open(file);
    await toPages();
    await until(async () => (await session.page.locator('[data-page-grid] [role=option]').count()) === 5, 'five cells');
    // Thumbnails are drawn from the engine: dark text on white.
    await until(() => session.page.$eval('[aria-label="Page 4"] canvas', (c) => c.width > 0 && c.width % 40 === 0), 'thumbnail drawn');
    const inked = await session.page.$eval('[aria-label="Page 4"] canvas', (c) => {
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let dark = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] < 235) dark += 1;
      return dark;
    });
    assert.ok(inked > 0, 'the 36 x 24 sheet has its text');

    const drag = async (from, toX, toY) => {
      const box = await cell(from).boundingBox();
      await session.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await session.page.mouse.down();
      await session.page.mouse.move(box.x + box.width / 2 + 10, box.y + box.height / 2, { steps: 3 });
      await session.page.mouse.move(toX, toY, { steps: 8 });
      assert.equal(await session.page.locator('.drag-badge').innerText(), 'Move 1 page');
      await session.page.mouse.up();
    };
    const before = await state();
    // Page 1 dropped on its own place.
    const first = await cell(1).boundingBox();
    await drag(1, first.x + 4, first.y + first.height / 2);
    await new Promise((r) => setTimeout(r, 200));
    assert.equal((await state()).undoLabel, before.undoLabel);
    // Page 1 dropped between pages 3 and 4.
    const fourth = await cell(4).boundingBox();
    await drag(1, fourth.x - 4, fourth.y + fourth.height / 2);
    await until(async () => (await state()).undoLabel === 'Move pages', 'moved');
    const after = await state();
    assert.deepEqual(after.pages.map((p) => p.uid), [1, 2, 0, 3, 4].map((i) => before.pages[i].uid));
    assert.deepEqual(after.sel, [before.pages[0].uid]);
    await saveActive();
    assert.deepEqual(pageTexts(file), ['Order 2', 'Order 3', 'Order 1', 'Order 4', 'Order 5']);
    assert.deepEqual(pagesInfo(file).map((p) => p.rot), [0, 0, 0, 0, 180]);
  });

  test('pages dropped on another tab are copied to its end; a double click opens a page in the viewer', async () => {
    const target = fixture('drop-target', a4s(1), 'Target');
    await open(target);
    await open(fixture('drop-source', a4s(3), 'Source'));
    await toPages();
    await cell(2).click();
    await cell(3).click({ modifiers: ['Control'] });
    const from = await cell(3).boundingBox();
    const tab = await session.page.locator('[role=tab]', { hasText: 'drop-target.pdf' }).boundingBox();
    await session.page.mouse.move(from.x + 40, from.y + 40);
    await session.page.mouse.down();
    await session.page.mouse.move(from.x + 60, from.y + 40, { steps: 4 });
    assert.equal(await session.page.locator('.drag-badge').innerText(), 'Move 2 pages');
    await session.page.mouse.move(tab.x + tab.width / 2, tab.y + tab.height / 2, { steps: 10 });
    await session.page.mouse.up();
    await until(async () => (await toasts()).includes('Copied 2 pages to drop-target.pdf'), 'copied to the tab');
    assert.equal((await state()).pages.length, 3, 'the source keeps its pages');
    await session.act(() => window.__ostrane.getState().toasts.at(-1).action.run());
    await until(async () => (await state()).pages.length === 3 && (await session.act(() => window.__ostrane.getState().docs[0].id)) === (await state()).id, 'the target in front');
    await saveActive();
    assert.deepEqual(pageTexts(target), ['Target 1', 'Source 2', 'Source 3']);

    await cell(3).dblclick();
    await until(async () => (await session.act(() => window.__ostrane.getState().mode)) === 'read' && (await state()).page === 2, 'page 3 in the viewer');
  });

  test('the split dialog checks its choice and counts the files it makes', async () => {
    await open(fixture('six', a4s(6), 'Six'));
    await toPages();
    await button('Split').click();
    const dialog = session.page.getByRole('dialog', { name: 'Split six.pdf' });
    await dialog.waitFor();
    const status = dialog.getByRole('status');
    const cases = [
      ['Pages per file', '', 'Creates 6 files.'],
      ['Pages per file', '4', 'Creates 2 files.'],
      ['Pages per file', '0', 'Enter a whole number of pages per file, 1 or more'],
      ['Page ranges', '5-3', '"5-3" is backwards: write it as 3-5'],
      ['Page ranges', '2, 7', '"7" is outside pages 1-6'],
      ['Page ranges', ' ;, ', 'Enter at least one page or range'],
      ['Page ranges', '2-3; 6, 1-2', 'Creates 3 files.'],
    ];
    for (const [field, text, expected] of cases) {
      if (text) await dialog.getByLabel(field).fill(text);
      assert.equal(await status.innerText(), expected, `${field} ${JSON.stringify(text)}`);
      assert.equal(await button('Choose folder and split').isDisabled(), !expected.startsWith('Creates'));
    }
    await dialog.getByLabel('Selected pages only (1)').check();
    assert.equal(await status.innerText(), 'Creates 1 file.');
    await session.page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  });

  test('split writes one file per group in the chosen folder, never over an existing file', async () => {
    const file = fixture('parts', a4s(6), 'Part');
    writeFileSync(path.join(session.dir, 'parts part 1.pdf'), 'kept');
    await open(file);
    await toPages();
    await button('Split').click();
    await session.page.getByLabel('Page ranges').fill('2-3; 6, 1-2');
    const folder = await answerDialogs('open', session.dir);
    try {
      await button('Choose folder and split').click();
      await until(async () => (await toasts()).includes('Split into 3 files'), 'split');
    } finally {
      await folder.done();
    }
    assert.deepEqual(folder.asked.map((a) => [a.directory, a.title]), [[true, 'Choose a folder for the split files']]);
    assert.equal(readFileSync(path.join(session.dir, 'parts part 1.pdf'), 'utf8'), 'kept');
    const parts = ['parts part 1 (2).pdf', 'parts part 2.pdf', 'parts part 3.pdf'].map((n) => path.join(session.dir, n));
    assert.deepEqual(parts.map(pdfinfoPages), [2, 1, 2]);
    assert.deepEqual(parts.map(pageTexts), [['Part 2', 'Part 3'], ['Part 6'], ['Part 1', 'Part 2']]);
    assert.equal(await session.act(() => window.__ostrane.getState().dialog), null);
  });
});

describe('pages rail', () => {
  test('thumbnails show the pages; a click shows its page, Shift selects from the first', async () => {
    await open(fixture('rail', SHEETS, 'Rail'));
    const thumb = (n) => session.page.getByRole('button', { name: `Go to page ${n}` });
    await until(() => thumb(4).evaluate((b) => b.querySelector('canvas').width === 112), 'four thumbnails drawn');
    const heights = await session.page.$$eval('.rail-thumb canvas', (cs) => cs.map((c) => Math.round(c.getBoundingClientRect().height)));
    // Shown sizes: every second page has a crop box 10 pt in from each edge; a quarter turn swaps the sides.
    const shown = SHEETS.map(([w, h, r], i) => (i % 2 ? [w - 20, h - 20, r] : [w, h, r])).map(([w, h, r]) => (r % 180 ? [h, w] : [w, h]));
    assert.deepEqual(heights, shown.map(([w, h]) => Math.round((112 * h) / w)));
    await thumb(3).click();
    await until(async () => (await state()).page === 2, 'page 3 shown');
    await thumb(2).click({ modifiers: ['Shift'] });
    let s = await state();
    assert.deepEqual(s.sel, [s.pages[1].uid, s.pages[2].uid]);
    await session.act(() => window.__ostrane.setState((st) => ({ docs: st.docs.map((d) => ({ ...d, sel: [] })) })));
    await thumb(3).click({ modifiers: ['Shift'] });
    s = await state();
    assert.deepEqual(s.sel, s.pages.slice(0, 3).map((p) => p.uid));
    assert.equal(await thumb(3).evaluate((b) => b.classList.contains('current')), true);
  });

  test('bookmarks added, renamed and nested in the editor are saved as the outline, and undone in one step', async () => {
    const file = fixture('marks', a4s(4), 'Marks');
    await open(file);
    await session.page.getByRole('button', { name: 'BOOKMARKS' }).click();
    await session.page.getByText("No bookmarks yet. Add one for the page you're reading.").waitFor();
    await button('Add bookmarks').click();
    await button('Add for page 1').click();
    await session.act(() => window.__ostrane.setState((s) => ({ docs: s.docs.map((d) => ({ ...d, page: 2 })) })));
    await button('Add for page 3').click();
    const titles = session.page.getByLabel('Bookmark title');
    await titles.nth(0).fill('Plans');
    await titles.nth(1).fill('   ');
    await session.page.getByRole('button', { name: 'In one level' }).nth(1).click();
    // The first row cannot go in: it has no row before it.
    await session.page.getByRole('button', { name: 'In one level' }).nth(0).click();
    await button('Save').click();
    await until(async () => (await toasts()).includes('Bookmarks saved'), 'saved');
    await session.page.getByRole('button', { name: 'Plans' }).waitFor();
    await session.act(() => window.__ostrane.setState((s) => ({ docs: s.docs.map((d) => ({ ...d, page: 0 })) })));
    await session.page.getByRole('button', { name: 'Untitled' }).click();
    await until(async () => (await state()).page === 2, 'bookmark shows its page');
    await saveActive();
    const json = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=outlines', file], { encoding: 'utf8' }));
    assert.deepEqual(json.outlines.map((o) => [o.title, o.destpageposfrom1, o.kids.map((k) => [k.title, k.destpageposfrom1])]), [['Plans', 1, [['Untitled', 3]]]]);
    await session.page.getByRole('toolbar', { name: 'Document' }).getByRole('button', { name: 'Undo', exact: true }).click();
    await session.page.getByText("No bookmarks yet. Add one for the page you're reading.").waitFor();
  });

  test('page numbering labels the thumbnails and the saved file', async () => {
    const file = fixture('numbered', a4s(6), 'Numbered');
    await open(file);
    await session.act(() => window.__ostrane.setState({ dialog: 'labels' }));
    const dialog = session.page.getByRole('dialog');
    await dialog.getByText('Pages: 1, 2, 3, 4, 5, 6').waitFor();
    await dialog.getByLabel('Style').selectOption({ label: 'i, ii, iii' });
    await dialog.getByRole('button', { name: 'Add a range' }).click();
    await dialog.getByLabel('From page').nth(1).fill('3');
    await dialog.getByLabel('Prefix').nth(1).fill('A-');
    await dialog.getByText('Pages: i, ii, A-1, A-2, A-3, A-4').waitFor();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await until(async () => (await toasts()).includes('Pages numbered'), 'numbered');
    await until(async () => (await session.page.locator('.rail-thumb-label').allInnerTexts()).join(' ') === 'i ii A-1 A-2 A-3 A-4', 'thumbnail labels');
    await saveActive();
    const json = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=pagelabels', file], { encoding: 'utf8' }));
    assert.deepEqual(json.pagelabels.map((l) => [l.index, l.label['/S'], l.label['/P'] ?? null]), [[0, '/r', null], [2, '/D', 'A-']]);
  });

  test('a file attached in the rail is listed with its size, saved out, kept in the saved PDF and removed', async () => {
    const file = fixture('attach', a4s(1), 'Attach');
    const notes = path.join(session.dir, 'notes.txt');
    writeFileSync(notes, 'x'.repeat(1536));
    await open(file);
    await session.page.getByRole('button', { name: 'Attachments' }).click();
    await session.page.getByText('No files attached.', { exact: false }).waitFor();
    const chosen = await answerDialogs('open', [notes]);
    try {
      await button('Attach a file').click();
      await until(async () => (await toasts()).includes('File attached'), 'attached');
    } finally {
      await chosen.done();
    }
    const row = session.page.locator('[data-attachment="notes.txt"]');
    assert.match(await row.innerText(), /notes\.txt\s+2 KB/);
    const out = path.join(session.dir, 'saved-notes.txt');
    const saving = await answerDialogs('save', out);
    try {
      await row.getByRole('button', { name: 'Save' }).click();
      await until(() => existsSync(out), 'saved out');
    } finally {
      await saving.done();
    }
    assert.equal(saving.asked[0].title, 'Save notes.txt');
    assert.equal(readFileSync(out, 'utf8'), 'x'.repeat(1536));
    await saveActive();
    assert.match(execFileSync('qpdf', ['--list-attachments', file], { encoding: 'utf8' }), /notes\.txt/);
    await row.getByRole('button', { name: 'Remove' }).click();
    await until(async () => (await toasts()).includes('Removed notes.txt'), 'removed');
    await row.waitFor({ state: 'detached' });
  });
});

describe('comparison view', () => {
  test('two documents compared list the change and mark it over its word on the newer side', async () => {
    const older = path.join(session.dir, 'older.pdf');
    const newer = path.join(session.dir, 'newer.pdf');
    const onePage = (file, text) => writePdf(file, [
      '<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
      `<< /Length ${text.length + 32} >>\nstream\nBT /F1 24 Tf 72 700 Td (${text}) Tj ET\nendstream`,
      '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    ]);
    onePage(older, 'the quick fox');
    onePage(newer, 'the quick brown fox');
    await open(older);
    await open(newer);
    await session.act(() => window.__ostrane.setState((s) => ({ active: s.docs[0].id, dialog: 'compare' })));
    const dialog = session.page.getByRole('dialog');
    await dialog.getByText('older.pdf is the older version').waitFor();
    await dialog.getByRole('button', { name: 'Compare' }).click();
    const bar = session.page.getByRole('toolbar', { name: 'Compare' });
    await bar.waitFor();
    assert.match(await bar.innerText(), /older\.pdf → newer\.pdf\s+1 change/);
    const entry = session.page.locator('.compare-list li');
    assert.match(await entry.innerText(), /Added\s*p\. 1\s*brown/);
    await entry.getByRole('button').click();
    const mark = session.page.locator('[data-compare-side=b] .compare-mark');
    await mark.waitFor();
    assert.equal(await session.page.locator('[data-compare-side=a] .compare-mark').count(), 0);
    // The mark lies over "brown" as poppler places it.
    const bbox = execFileSync('pdftotext', ['-bbox', newer, '-'], { encoding: 'utf8' });
    const word = /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">brown</.exec(bbox).slice(1).map(Number);
    const at = await session.page.evaluate(() => {
      const m = document.querySelector('[data-compare-side=b] .compare-mark').getBoundingClientRect();
      const p = document.querySelector('[data-compare-side=b] .page-box').getBoundingClientRect();
      return { x: m.x - p.x, y: m.y - p.y, w: m.width, scale: p.width / 595 };
    });
    assert.ok(Math.abs(at.x / at.scale - word[0]) < 3, `mark left ${at.x / at.scale} vs ${word[0]}`);
    assert.ok(Math.abs(at.w / at.scale - (word[2] - word[0])) < 4, `mark width ${at.w / at.scale}`);
    assert.ok(at.y / at.scale > word[1] - 8 && at.y / at.scale < word[3], `mark top ${at.y / at.scale}`);
    await button('Swap').click();
    await until(async () => /newer\.pdf → older\.pdf/.test(await bar.innerText()), 'swapped');
    assert.match(await session.page.locator('.compare-list li').innerText(), /Removed/);
    await button('Close compare').click();
    await bar.waitFor({ state: 'detached' });
  });

  test('with no other file open, "Choose a file…" opens one as a tab and chooses it, the first document staying in front', async () => {
    const first = fixture('first', a4s(1), 'First');
    const second = fixture('second', a4s(1), 'Second');
    await open(first);
    await session.act(() => window.__ostrane.setState({ dialog: 'compare' }));
    const dialog = session.page.getByRole('dialog', { name: 'Compare files' });
    const other = dialog.getByLabel('Compare first.pdf with');
    assert.deepEqual(await other.locator('option').allInnerTexts(), ['No other file open', 'Choose a file…']);
    assert.equal(await dialog.getByRole('button', { name: 'Compare' }).isDisabled(), true);
    await dialog.getByText('The other file is the older version').waitFor();
    const chosen = await answerDialogs('open', second);
    try {
      await other.selectOption({ label: 'Choose a file…' });
      await dialog.getByText('second.pdf is the older version').waitFor();
    } finally {
      await chosen.done();
    }
    assert.deepEqual(chosen.asked.map((a) => a.title), ['Compare with…']);
    assert.equal((await state()).pages.length, 1);
    assert.equal(await session.act(() => window.__ostrane.getState().docs.find((d) => d.id === window.__ostrane.getState().active).name), 'first.pdf');
    assert.equal(await dialog.getByRole('button', { name: 'Compare' }).isDisabled(), false);
  });

  test('comparing identical files opens the view with no changes and says so', async () => {
    const one = fixture('same-a', a4s(2), 'Same');
    const two = fixture('same-b', a4s(2), 'Same');
    await open(one);
    await open(two);
    await session.act(() => window.__ostrane.setState({ dialog: 'compare' }));
    await session.page.getByRole('dialog').getByRole('button', { name: 'Compare' }).click();
    await session.page.getByText('No differences in the text.').waitFor();
    assert.ok((await toasts()).includes('No differences in the text'));
  });
});
