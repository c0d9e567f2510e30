// The PDF editor's keys that act by the mode, in Chromium against its real
// back end (the test host): Delete and Backspace on the selected pages of
// the Pages mode; Delete, Backspace, Ctrl D and the arrows on the selected
// comment of the Annotate mode, and Escape stepping back there one thing at
// a time; and Ctrl V with pages copied, which waits a moment for the paste
// to say whether the clipboard still holds those pages. What each key did is
// read back from the back end and from the saved file.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { annotating, pngOf, until } from './ostrane_annotating.mjs';
import { closeEveryDoc } from './ostrane_page_steps.mjs';
import { hostCommand, startPageSession, writeA4Lines, writePdf } from './support.mjs';

/**
 * Two A4 pages, the first with a line of words and a square comment of
 * another program, without a name, at 350–450 across and 142–242 down.
 */
function writeMarked(file) {
  const line = 'BT /F1 24 Tf 72 760 Td (Page 1 of the plan) Tj ET';
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> >> /Annots [8 0 R] >>',
    `<< /Length ${line.length} >>\nstream\n${line}\nendstream`,
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>',
    '<< /Length 0 >>\nstream\n\nendstream',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    '<< /Type /Annot /Subtype /Square /Rect [350 600 450 700] /C [0.2 0.4 0.9] /T (Ana) /Contents (Check the dimension) >>',
  ]);
}

let session;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-mode-keys-',
    viewport: { width: 1400, height: 1000 },
    prepare: (dir) => writeFileSync(path.join(dir, 'photo.png'), pngOf(80, 40)),
  });
  session.page.on('pageerror', (e) => assert.fail(`page error: ${e.message}`));
  await session.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: session.base });
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [], mode: 'read', dialog: null, find: false }));

let made = 0;
/** A fresh copy of a fixture in the session's folder, so that each test saves a file of its own. */
function fixture(name, write) {
  const file = path.join(session.dir, `${name}-${++made}.pdf`);
  write(file);
  return file;
}

const app = (fn, arg) => session.act(fn, arg);
const press = (keys) => session.page.keyboard.press(keys);
const backEnd = (doc) => hostCommand(session.base, 'doc_state', { doc });
const toasts = () => app(() => window.__ostrane.getState().toasts.map((t) => [t.title, t.body ?? null]));
const inPage = () => app(() => {
  const s = window.__ostrane.getState();
  const d = s.docs.find((x) => x.id === s.active);
  return d && { id: d.id, pages: d.pages.map((p) => p.uid), sel: d.sel, steps: d.steps, canUndo: d.canUndo, dirty: d.dirty };
});
const blur = () => session.page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
/** The first line of words of each page, as the back end reads them (a pasted comment's text comes after it). */
const pageTexts = async (doc) => {
  const texts = [];
  for (const { uid } of (await backEnd(doc)).pages) texts.push((await hostCommand(session.base, 'page_text', { doc, uid })).chars.trim().split(/\r?\n/)[0]);
  return texts;
};
/** The first line of each page of a saved file, as pdftotext reads it. */
const savedTexts = (file) => execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' }).split('\f').slice(0, -1).map((t) => t.trim().split('\n')[0]);
const cell = (n) => session.page.locator(`[data-page-grid] [role=option][aria-label="Page ${n}"]`);
const modeRadio = (name) => session.page.getByRole('radio', { name, exact: true });
const tab = (file) => session.page.locator('[role=tab]', { hasText: path.basename(file) });

/** Opens `file` and answers the page's record of it once it is in front with its pages. */
async function open(file) {
  await app((f) => window.__ostrane.actions.openPath(f), file);
  const shown = () => app((f) => {
    const s = window.__ostrane.getState();
    const d = s.docs.find((x) => x.path === f);
    return d !== undefined && d.id === s.active && d.pages.length > 0;
  }, file);
  await until(shown, `${path.basename(file)} open`);
  return inPage();
}
const byNumber = (uids) => [...uids].sort((a, b) => a - b);

describe('Pages mode', () => {
  test('Delete and Backspace delete the selected pages in the back end, and Ctrl Z brings each set back in its place', async () => {
    const file = fixture('sheets', (f) => writeA4Lines(f, 6, (n) => `Sheet ${n}`));
    const { id } = await open(file);
    await modeRadio('Pages').click();
    await until(async () => (await cell(6).count()) === 1, 'the page grid');
    const start = (await backEnd(id)).pages.map((p) => p.uid);
    // Each row: the key, how the pages are picked in the grid as it then is
    // (by cell, the first plainly and the rest with the modifier), the toast,
    // and the sheets left.
    const cases = [
      ['Delete', [2, 4], 'Control', '2 pages deleted', [1, 3, 5, 6]],
      ['Backspace', [1], null, 'Page deleted', [3, 5, 6]],
      ['Delete', [2, 3], 'Shift', '2 pages deleted', [3]],
    ];
    const stages = [start];
    for (const [key, cells, modifier, toast, left] of cases) {
      const shown = (await inPage()).pages;
      await cell(cells[0]).click();
      for (const n of cells.slice(1)) await cell(n).click({ modifiers: [modifier] });
      assert.deepEqual(byNumber((await inPage()).sel), byNumber(cells.map((n) => shown[n - 1])), `${key}: the pages picked`);
      await app(() => window.__ostrane.setState({ toasts: [] }));
      // The key goes to the grid cell that has the focus, as a user's would.
      await press(key);
      const want = left.map((n) => start[n - 1]);
      await until(async () => JSON.stringify((await backEnd(id)).pages.map((p) => p.uid)) === JSON.stringify(want), `${key}: sheets ${left} left`);
      await until(async () => (await inPage()).pages.length === want.length && (await inPage()).canUndo, `${key} in the page`);
      assert.deepEqual((await toasts()).map(([title]) => title), [toast]);
      stages.push(want);
    }
    assert.deepEqual(await pageTexts(id), ['Sheet 3']);
    await press('Control+s');
    await until(async () => !(await inPage()).dirty, 'saved');
    assert.deepEqual(savedTexts(file), ['Sheet 3']);
    // Each Ctrl Z brings the last set deleted back where it was.
    for (const want of stages.slice(0, -1).reverse()) {
      await press('Control+z');
      await until(async () => JSON.stringify((await backEnd(id)).pages.map((p) => p.uid)) === JSON.stringify(want), `undone to ${want.length} pages`);
      await until(async () => (await inPage()).pages.length === want.length, 'the undo in the page');
    }
    assert.deepEqual(await pageTexts(id), ['Sheet 1', 'Sheet 2', 'Sheet 3', 'Sheet 4', 'Sheet 5', 'Sheet 6']);
  });
});

describe('Annotate mode', () => {
  let file;
  const { activeDoc, openAnnotating, tool, drag, click, listed, stepsAfter } = annotating(() => session, () => file);
  const tools = () => app(() => {
    const t = window.__ostrane.tools();
    return { tool: t.tool, selected: t.selected?.id ?? null, picking: t.picking, pending: t.pending !== null };
  });
  const outline = () => session.page.locator('.page-box[data-page="1"] .annot-selected');
  /** Selects the comment under the page point with the select tool and waits until it is shown selected. */
  const selectAt = async (at, id) => {
    await press('v');
    await click(at);
    await until(async () => (await tools()).selected === id, `${id} selected`);
    await outline().waitFor();
  };
  const rectOf = async (d, id) => (await listed(d.id, d.pages[0].uid)).find((a) => a.id === id)?.rect ?? null;
  /** Waits until the selection outline is drawn at the page point `at` (the zoom is 1). */
  const outlineAt = (at, what) =>
    until(async () => {
      const box = await outline().boundingBox({ timeout: 500 }).catch(() => null);
      const layer = await session.page.locator('.page-box[data-page="1"] [data-testid=annot-layer]').boundingBox();
      return box !== null && Math.abs(box.x - layer.x - at[0]) < 0.6 && Math.abs(box.y - layer.y - at[1]) < 0.6;
    }, `${what}: the outline at ${at}`);
  const sameRect = (got, want) => got !== null && got.every((v, i) => Math.abs(v - want[i]) < 0.05);

  test('with a comment selected the arrows nudge it 1 point and with Shift 10, Ctrl D copies it 12 on, Delete removes it; the saved file has what is left', async () => {
    file = fixture('marked', writeMarked);
    const d = await openAnnotating();
    await tool('Rectangle');
    await drag([100, 200], [200, 260]);
    await stepsAfter(d, 1);
    const mine = (await listed(d.id, d.pages[0].uid)).find((a) => a.ours);
    assert.deepEqual([mine.kind, mine.movable, mine.rect.map(Math.round)], ['square', true, [100, 200, 100, 60]]);
    await selectAt([150, 230], mine.id);

    const nudges = [
      ['ArrowRight', 1, 0], ['ArrowRight', 1, 0], ['ArrowDown', 0, 1], ['ArrowUp', 0, -1], ['ArrowLeft', -1, 0],
      ['Shift+ArrowRight', 10, 0], ['Shift+ArrowDown', 0, 10], ['Shift+ArrowLeft', -10, 0], ['Shift+ArrowDown', 0, 10],
    ];
    let rect = mine.rect;
    for (const [keys, dx, dy] of nudges) {
      await press(keys);
      rect = [rect[0] + dx, rect[1] + dy, rect[2], rect[3]];
      const want = rect;
      await until(async () => sameRect(await rectOf(d, mine.id), want), `${keys}: at ${want}`);
      // Still selected, with its outline where it now is.
      assert.equal((await tools()).selected, mine.id, keys);
      await outlineAt(want, keys);
    }
    // One step a press.
    assert.deepEqual((await backEnd(d.id)).steps, ['Add rectangle', ...nudges.map(() => 'Move')]);

    // Ctrl D copies it 12 points right and down, keeps the original selected and opens no dialog.
    await press('Control+d');
    await until(async () => (await listed(d.id, d.pages[0].uid)).filter((a) => a.ours).length === 2, 'the copy');
    const copy = (await listed(d.id, d.pages[0].uid)).find((a) => a.ours && a.id !== mine.id);
    assert.ok(sameRect(copy.rect, [rect[0] + 12, rect[1] + 12, rect[2], rect[3]]), `the copy at ${copy.rect}`);
    assert.equal(copy.kind, 'square');
    assert.equal((await tools()).selected, mine.id);
    assert.equal(await app(() => window.__ostrane.getState().dialog), null);

    // Delete removes the selected one, not the copy, and ends the selection.
    await press('Delete');
    await until(async () => (await rectOf(d, mine.id)) === null, 'the original deleted');
    assert.equal((await tools()).selected, null);
    assert.equal(await outline().count(), 0);
    assert.ok(await rectOf(d, copy.id), 'the copy stays');

    // The other program's square has no name of its own: it is still the same
    // comment to the keys after its first change gives it one.
    const foreign = (await listed(d.id, d.pages[0].uid)).find((a) => !a.ours);
    assert.deepEqual([foreign.kind, foreign.rect.map(Math.round)], ['square', [350, 142, 100, 100]]);
    await selectAt([400, 190], foreign.id);
    const before = (await backEnd(d.id)).steps.length;
    // Only comments made here can be copied; the back end says so and adds nothing.
    await press('Control+d');
    await until(async () => (await toasts()).some(([title]) => title === "That didn't work"), 'the refusal');
    assert.deepEqual((await toasts()).at(-1), ["That didn't work", 'Only comments made in Ostrane can be duplicated, and pictures only in the session they were placed.']);
    assert.equal((await backEnd(d.id)).steps.length, before);
    for (const [keys, at] of [['ArrowLeft', 349], ['Shift+ArrowLeft', 339]]) {
      await press(keys);
      await until(async () => {
        const square = (await listed(d.id, d.pages[0].uid)).find((a) => !a.ours);
        return square && Math.abs(square.rect[0] - at) < 0.05 && Math.abs(square.rect[1] - 142) < 0.05;
      }, `${keys}: the square at ${at}`);
      await outlineAt([at, 142], keys);
    }
    await press('Backspace');
    await until(async () => !(await listed(d.id, d.pages[0].uid)).some((a) => !a.ours), 'the square deleted');
    assert.equal((await tools()).selected, null);

    await until(async () => (await activeDoc()).steps.length === (await backEnd(d.id)).steps.length, 'the page has every step');
    assert.equal(await session.act(() => window.__ostrane.actions.save()), true);
    // The saved file, opened again: only the copy, where it was put.
    const back = await hostCommand(session.base, 'open_pdf', { path: file, password: null });
    const kept = await hostCommand(session.base, 'list_annots', { doc: back.id, uid: back.pages[0].uid });
    await hostCommand(session.base, 'close_pdf', { doc: back.id });
    assert.deepEqual(kept.map((a) => a.id), [copy.id]);
    assert.ok(sameRect(kept[0].rect, copy.rect), `${kept[0].rect}`);
  });

  test('an arrow on a comment that cannot move does nothing, and Ctrl Z brings back a deleted comment', async () => {
    file = fixture('marked', writeMarked);
    const d = await openAnnotating();
    // A highlight drawn the box way over the line of words.
    await tool('Highlight');
    await press('h');
    await drag([70, 60], [330, 90]);
    await stepsAfter(d, 1);
    const mark = (await listed(d.id, d.pages[0].uid)).find((a) => a.ours);
    assert.deepEqual([mark.kind, mark.movable], ['highlight', false]);
    await selectAt([mark.rect[0] + mark.rect[2] / 2, mark.rect[1] + mark.rect[3] / 2], mark.id);
    const steps = (await backEnd(d.id)).steps;
    await press('ArrowRight');
    await press('Shift+ArrowDown');
    // Had the arrows sent a move, it would be in the steps before the deletion.
    await press('Delete');
    await until(async () => (await rectOf(d, mark.id)) === null, 'the highlight deleted');
    assert.deepEqual((await backEnd(d.id)).steps, [...steps, 'Delete comment']);
    await until(async () => (await activeDoc()).steps.length === steps.length + 1, 'the deletion in the page');
    await press('Control+z');
    await until(async () => sameRect(await rectOf(d, mark.id), mark.rect), 'the highlight back where it was');
    assert.deepEqual((await backEnd(d.id)).steps, steps);
  });

  test('Escape closes the find bar, then ends colour picking, then drops the selection and the tool; the mode stays', async () => {
    file = fixture('marked', writeMarked);
    const d = await openAnnotating();
    await tool('Rectangle');
    await drag([100, 200], [200, 260]);
    await stepsAfter(d, 1);
    const [mine] = (await listed(d.id, d.pages[0].uid)).filter((a) => a.ours);
    await selectAt([150, 230], mine.id);
    // A tool chosen by its key keeps the selection.
    await press('r');
    await press('Control+f');
    const findBox = session.page.getByRole('textbox', { name: 'Find in document' });
    await findBox.fill('plan');
    await blur();
    await session.page.getByRole('button', { name: 'Colour', exact: true }).click();
    await session.page.getByRole('menu', { name: 'Colours' }).getByRole('button', { name: 'Pick from page' }).click();
    const chip = session.page.getByRole('status').filter({ hasText: 'Click the page to pick a colour' });
    await chip.waitFor();
    const find = () => app(() => window.__ostrane.getState().find);
    assert.deepEqual({ ...(await tools()), find: await find() }, { tool: 'rect', selected: mine.id, picking: true, pending: false, find: true });

    const chain = [
      ['the find bar closes', { tool: 'rect', selected: mine.id, picking: true, pending: false, find: false }],
      ['picking ends', { tool: 'rect', selected: mine.id, picking: false, pending: false, find: false }],
      ['the selection goes and the tool is Select again', { tool: 'select', selected: null, picking: false, pending: false, find: false }],
      ['nothing more', { tool: 'select', selected: null, picking: false, pending: false, find: false }],
    ];
    for (const [what, want] of chain) {
      await press('Escape');
      assert.deepEqual({ ...(await tools()), find: await find() }, want, what);
      assert.equal(await app(() => window.__ostrane.getState().mode), 'annotate', `${what}: still annotating`);
    }
    assert.equal(await findBox.count(), 0);
    assert.equal(await chip.count(), 0);
    assert.equal(await outline().count(), 0);
    await session.page.getByRole('toolbar', { name: 'Annotate tools' }).waitFor();
    assert.deepEqual((await backEnd(d.id)).steps.length, 1, 'Escape changes nothing in the document');

    // A picture waiting to be placed is dropped: a click then places nothing.
    const [chooser] = await Promise.all([session.page.waitForEvent('filechooser'), session.page.getByRole('button', { name: 'Place an image' }).click()]);
    await chooser.setFiles(path.join(session.dir, 'photo.png'));
    await until(async () => (await tools()).pending, 'the picture waits');
    await session.page.locator('.page-box[data-page="1"] .annot-layer.placing').waitFor();
    await press('Escape');
    assert.deepEqual(await tools(), { tool: 'select', selected: null, picking: false, pending: false });
    assert.equal(await session.page.locator('.annot-layer.placing').count(), 0);
    await click([300, 500]);
    // The next change made is the rectangle drawn after it, not a picture.
    await tool('Rectangle');
    await drag([300, 600], [360, 640]);
    await stepsAfter(d, 2);
    const kinds = (await listed(d.id, d.pages[0].uid)).filter((a) => a.ours).map((a) => a.kind);
    assert.deepEqual(kinds, ['square', 'square']);
  });
});

describe('Ctrl V with pages copied', () => {
  /**
   * Copies pages 2 and 3 of a fresh "Source" document with Ctrl C in the Pages
   * mode, waits until the clipboard holds the copy's marker, and shows a fresh
   * two-page "Target" document in `mode`; answers the target's record and file.
   */
  async function copiedPages(mode) {
    const source = fixture('source', (f) => writeA4Lines(f, 3, (n) => `Source ${n}`));
    const target = fixture('target', (f) => writeA4Lines(f, 2, (n) => `Target ${n}`));
    const from = await open(source);
    const to = await open(target);
    await tab(source).click();
    await until(async () => (await inPage()).id === from.id, 'the source shown');
    await modeRadio('Pages').click();
    await cell(2).click();
    await cell(3).click({ modifiers: ['Shift'] });
    await press('Control+c');
    assert.ok((await toasts()).some(([title]) => title === 'Copied pages 2-3'), 'the copy toast');
    await until(async () => (await app(() => navigator.clipboard.readText())).startsWith('Ostrane: pages 2-3 of '), 'the marker on the clipboard');
    await tab(target).click();
    await until(async () => (await inPage()).id === to.id, 'the target shown');
    await modeRadio(mode).click();
    await app(() => window.__ostrane.setState({ toasts: [] }));
    return { to, target };
  }

  // Ctrl V waits 250 ms for the paste event: one with the marker pastes the
  // pages, one with anything else pastes that instead, and without one the
  // pages come when the wait ends. Each is checked once more after a second,
  // well past the wait, so that a second paste would have shown.
  const cases = [
    ['the paste brings the marker: the pages come once, and the marker is no text comment', { mode: 'Annotate' }, ['Target 1', 'Source 2', 'Source 3', 'Target 2'], []],
    ['the clipboard was filled elsewhere since: its text becomes a comment and the pages never come', { mode: 'Annotate', clipboard: 'Call the site office' }, ['Target 1', 'Target 2'], ['Call the site office']],
    ['no paste event reaches the page: the pages come after the wait, once', { mode: 'Read', blocked: true }, ['Target 1', 'Source 2', 'Source 3', 'Target 2'], []],
  ];
  for (const [name, { mode, clipboard, blocked }, pages, comments] of cases) {
    test(name, async () => {
      const { to, target } = await copiedPages(mode);
      if (clipboard) await app((t) => navigator.clipboard.writeText(t), clipboard);
      if (blocked) {
        await app(() => {
          window.__blockedPastes = 0;
          window.__blockPaste = (e) => {
            window.__blockedPastes += 1;
            e.stopImmediatePropagation();
          };
          window.addEventListener('paste', window.__blockPaste, true);
        });
      }
      try {
        await blur();
        await press('Control+v');
        const steps = pages.length > 2 || comments.length ? 1 : 0;
        const settled = async () => {
          const state = await backEnd(to.id);
          const notes = await hostCommand(session.base, 'list_annots', { doc: to.id, uid: state.pages[0].uid });
          return state.pages.length === pages.length && state.steps.length === steps && notes.length === comments.length;
        };
        await until(settled, `${pages.length} pages and ${comments.length} comments`);
        await new Promise((r) => setTimeout(r, 1000));
        assert.ok(await settled(), 'nothing more came after the wait');
        if (blocked) assert.equal(await app(() => window.__blockedPastes), 1, 'the paste event was there and kept from the page');
      } finally {
        if (blocked) await app(() => window.removeEventListener('paste', window.__blockPaste, true));
      }
      assert.deepEqual(await pageTexts(to.id), pages);
      const state = await backEnd(to.id);
      const notes = await hostCommand(session.base, 'list_annots', { doc: to.id, uid: state.pages[0].uid });
      assert.deepEqual(notes.map((a) => a.contents), comments);
      await until(async () => (await inPage()).pages.length === pages.length && (await inPage()).steps.length === state.steps.length, 'the page has the change');
      assert.equal(await session.act(() => window.__ostrane.actions.save()), true);
      assert.deepEqual(savedTexts(target), pages);
    });
  }
});
