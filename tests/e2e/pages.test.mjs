// The page tools in Chromium against the real back end of `velmo-test`: sheets
// chosen in the rail, the page menu and keys send page edits, the page shows
// the back end's new page list, markups stay on their sheets, and undo brings
// the pages back as they were.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { commandMissing, openDrawingInPage, startPageSession } from './support.mjs';
import { writeA4Document } from './docview_fixture.mjs';
import { writeFlatForm } from './forms_pdf.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');

const skip = !existsSync(velmoTest) ? `no ${velmoTest}` : await commandMissing(buildDir, 'edit_pages');

describe('page tools', { skip: skip ?? false }, () => {
  let session, dir, page, act, toastTitles, clearToasts;
  const file = () => path.join(dir, 'set.pdf');

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-pages-',
      prepare: (folder) => {
        dir = folder;
        const made = spawnSync(makeFixture, ['drawing-set', path.join(folder, 'set.pdf'), '4'], { encoding: 'utf8' });
        assert.equal(made.status, 0, made.stderr);
      },
    });
    ({ page, act, toastTitles, clearToasts } = session);
    await openDrawingInPage(page, file());
  });

  after(() => session?.close());

  const doc = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { id: d.id, page: d.page, pages: d.pages, pageSel: d.pageSel, markups: d.markups, meta: d.meta };
    });
  const uids = async () => (await doc()).pages.map((p) => p.uid);
  const thumb = (i) => page.locator('.rail-thumb').nth(i);
  const thumbOf = (uid) => page.locator(`.rail-thumb[data-uid="${uid}"]`);
  // An item's accessible name also holds its keys; its label is the part to match.
  const menuItem = (name) => page.locator('[role="menuitem"]').filter({ has: page.locator(`.ctx-label:text-is(${JSON.stringify(name)})`) });
  const waitHistory = (n) =>
    page.waitForFunction((n) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).meta.history.length === n;
    }, n);

  it('rotates, reorders and undoes through the rail menu, with markups on their sheets', async () => {
    const start = await doc();
    assert.equal(start.pages.length, 4);
    const [u1, u2, u3, u4] = start.pages.map((p) => p.uid);
    const { w, h } = start.pages[1];
    assert.ok(w > h, 'the A1 sheets are landscape');

    // A markup on the second sheet, to follow its page.
    const added = await act(() =>
      window.__velmo.actions.addMarkups([{ kind: 'cloud', page: 1, geom: { t: 'poly', pts: [[300, 300], [900, 300], [900, 700], [300, 700]] } }]),
    );
    const mid = added.created[0];
    await waitHistory(1);

    // Right click on the second sheet: "Rotate right".
    await thumb(1).click({ button: 'right' });
    await menuItem('Rotate right').click();
    await waitHistory(2);
    let now = await doc();
    assert.deepEqual(now.pages.map((p) => p.uid), [u1, u2, u3, u4]);
    assert.deepEqual([now.pages[1].w, now.pages[1].h], [h, w], 'the sheet turned a quarter');
    assert.equal(now.meta.undoLabel, 'Rotate page');
    assert.equal(now.markups.find((m) => m.id === mid).page, 1, 'the markup stays on its sheet');

    // Sheets 3 and 4 chosen with a click and a Ctrl + click, then Move ▸ To the start.
    await thumb(2).click();
    await thumb(3).click({ modifiers: ['Control'] });
    assert.deepEqual((await doc()).pageSel, [u3, u4]);
    assert.equal(await page.locator('.rail-count').textContent(), '2 of 4 selected');
    await thumb(3).click({ button: 'right' });
    assert.equal(await menuItem('Delete sheets 3-4').isEnabled(), true);
    await menuItem('Move').hover();
    await menuItem('To the start').click();
    await waitHistory(3);
    now = await doc();
    assert.deepEqual(now.pages.map((p) => p.uid), [u3, u4, u1, u2]);
    assert.deepEqual(now.pageSel, [u3, u4], 'the moved sheets stay chosen');
    assert.equal(now.markups.find((m) => m.id === mid).page, 3, 'the markup went with its sheet');
    const railOrder = await page.locator('.rail-thumb').evaluateAll((els) => els.map((e) => Number(e.dataset.uid)));
    assert.deepEqual(railOrder, [u3, u4, u1, u2], 'the rail shows the new order');

    // Undo twice with the keys: the order, then the rotation.
    await page.locator('body').click({ position: { x: 5, y: 5 } }).catch(() => {});
    await page.keyboard.press('Control+z');
    await waitHistory(2);
    assert.deepEqual(await uids(), [u1, u2, u3, u4]);
    await page.keyboard.press('Control+z');
    await waitHistory(1);
    now = await doc();
    assert.deepEqual([now.pages[1].w, now.pages[1].h], [w, h], 'undo turned the sheet back');
    assert.equal(now.markups.find((m) => m.id === mid).page, 1);
    assert.deepEqual(now.markups.find((m) => m.id === mid).geom, added.changed[0].geom, 'the markup is where it was');
  });

  it('refuses to delete every sheet and sends nothing', async () => {
    await clearToasts();
    const before = await doc();
    await thumb(0).click();
    await page.keyboard.press('Control+a');
    assert.equal((await doc()).pageSel.length, 4);
    await thumb(0).click({ button: 'right' });
    assert.equal(await menuItem('Cut sheets').isEnabled(), false);
    assert.equal(await menuItem('Delete sheets 1-4').isEnabled(), false);
    await page.keyboard.press('Escape');
    await thumb(0).focus();
    await page.keyboard.press('Delete');
    assert.deepEqual(await toastTitles(), ['A PDF needs at least one page']);
    const after = await doc();
    assert.deepEqual(after.pages, before.pages);
    assert.equal(after.meta.history.length, before.meta.history.length);
    await page.keyboard.press('Escape');
    assert.deepEqual((await doc()).pageSel, []);
  });

  it('rotates the shown sheet with Ctrl+] on the sheet, duplicates and deletes from the rail keys, and Undo in the toast brings a sheet back', async () => {
    const before = await doc();
    const n = before.meta.history.length;
    await page.getByTestId('sheet-view').click({ position: { x: 30, y: 30 } });
    await page.keyboard.press('Control+BracketRight');
    await waitHistory(n + 1);
    const turned = (await doc()).pages[before.page];
    assert.equal(turned.w, before.pages[before.page].h);
    assert.equal((await doc()).meta.undoLabel, 'Rotate page');

    // Duplicate the second sheet with Ctrl+D in the rail: the copy comes right after it.
    await thumb(1).click();
    await page.keyboard.press('Control+d');
    await waitHistory(n + 2);
    let now = await doc();
    const uidsBefore = before.pages.map((p) => p.uid);
    assert.equal(now.pages.length, 5);
    assert.deepEqual(now.pages.map((p) => p.uid).filter((u) => u !== now.pages[2].uid), uidsBefore);
    assert.ok(!uidsBefore.includes(now.pages[2].uid), 'the copy is a new page after the second sheet');
    assert.equal(now.meta.undoLabel, 'Duplicate page');

    // Delete the copy with the Delete key in the rail: the toast names it, and its Undo brings it back.
    await clearToasts();
    const copy = now.pages[2].uid;
    await thumb(2).click();
    await page.keyboard.press('Delete');
    await waitHistory(n + 3);
    now = await doc();
    assert.deepEqual(now.pages.map((p) => p.uid), uidsBefore);
    assert.deepEqual(now.pageSel, [], 'the deleted sheet left the selection');
    assert.equal(await toastTitles().then((t) => t.at(-1)), 'Deleted sheet 3');
    await page.getByRole('button', { name: 'Undo', exact: true }).last().click();
    await waitHistory(n + 2);
    now = await doc();
    assert.equal(now.pages[2].uid, copy);
    // Back to the four sheets for the tests after this one.
    await page.keyboard.press('Control+z');
    await waitHistory(n + 1);
    assert.deepEqual(await uids(), uidsBefore);
  });

  it('crops a sheet from the rail menu by 10 mm a side, and numbers the sheets with a prefix', async () => {
    const before = await doc();
    const n = before.meta.history.length;
    const first = before.pages[0];
    await thumb(0).click({ button: 'right' });
    await menuItem('Crop…').click();
    const dialog = page.getByRole('dialog', { name: 'Crop sheets' });
    assert.equal(await dialog.getByRole('textbox', { name: 'Sheets', exact: true }).inputValue(), '1');
    await dialog.getByRole('button', { name: 'Crop', exact: true }).click();
    await waitHistory(n + 1);
    const cropped = (await doc()).pages[0];
    const cut = (2 * 10 * 72) / 25.4;
    assert.ok(Math.abs(first.w - cropped.w - cut) < 0.01 && Math.abs(first.h - cropped.h - cut) < 0.01, `${first.w} × ${first.h} → ${cropped.w} × ${cropped.h}`);
    assert.equal(await toastTitles().then((t) => t.at(-1)), 'Sheets cropped');

    await act(() => window.__velmo.pages.openPageDialog('labels'));
    const labels = page.getByRole('dialog', { name: 'Number sheets' });
    await labels.getByRole('textbox', { name: 'Prefix', exact: true }).fill('A-');
    await labels.getByRole('spinbutton').nth(1).fill('101');
    assert.equal(await labels.getByTestId('labels-preview').textContent(), 'Sheets: A-101, A-102, A-103, A-104');
    await labels.getByRole('button', { name: 'Save' }).click();
    await waitHistory(n + 2);
    assert.deepEqual((await doc()).pages.map((p) => p.label), ['A-101', 'A-102', 'A-103', 'A-104']);
    assert.deepEqual(await page.locator('.rail-label').allTextContents(), ['A-101', 'A-102', 'A-103', 'A-104']);
    await page.keyboard.press('Control+z');
    await waitHistory(n + 1);
    assert.deepEqual((await doc()).pages.map((p) => p.label), [null, null, null, null]);
  });

  it('a refused edit shows the back end text and leaves the pages as they were', async () => {
    await clearToasts();
    const before = await doc();
    const done = await act((uid) => window.__velmo.pages.replaceWithFile(undefined, [uid], '/nowhere/missing.pdf'), before.pages[0].uid);
    assert.equal(done, false);
    const titles = await toastTitles();
    assert.deepEqual(titles, ["That didn't work"]);
    const body = await act(() => window.__velmo.getState().toasts[0].body);
    assert.ok(body.length > 0, 'the back end says why');
    assert.deepEqual((await doc()).pages, before.pages);
  });

  it('the saved file has the pages in their new order and rotation', async () => {
    const before = await doc();
    const [a, b] = before.pages.map((p) => p.uid);
    assert.equal(await act(([a, b]) => window.__velmo.pages.moveBefore(0, undefined, [b]), [a, b]), true);
    assert.equal(await act((uid) => window.__velmo.pages.rotate(1, undefined, [uid]), b), true);
    const edited = await doc();
    assert.deepEqual(edited.meta.history.slice(-2), ['Move pages', 'Rotate page']);
    assert.equal(edited.pages[0].uid, b);
    const out = path.join(dir, 'saved.pdf');
    const saved = await act((out) => window.__velmo.actions.saveTo(window.__velmo.getState().active, out), out);
    assert.equal(saved, true);
    execFileSync('qpdf', ['--check', out]);
    const info = execFileSync('pdfinfo', ['-f', '1', '-l', '10', out], { encoding: 'utf8' });
    const rots = [...info.matchAll(/^Page\s+\d+ rot:\s+(\d+)/gm)].map((m) => Number(m[1]));
    const shown = (await doc()).pages;
    assert.equal(rots.length, shown.length);
    // The moved sheet, first now, was turned a quarter: the file says so.
    assert.equal(rots[0] % 180, 90);
    assert.deepEqual(
      shown.map((p) => p.w > p.h),
      [...info.matchAll(/^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+)/gm)].map((m, i) =>
        rots[i] % 180 === 0 ? Number(m[1]) > Number(m[2]) : Number(m[2]) > Number(m[1]),
      ),
      'each page is landscape or portrait in the file as it is shown',
    );
  });
  it('the page menu starts with new PDFs, printing and pictures, and Extract writes the chosen sheets as a new PDF', async () => {
    /** The first four entries of the menu a right click on `target` opens, titled `title`. */
    const firstEntries = async (target, title) => {
      await target.click({ button: 'right' });
      const menu = page.getByRole('menu', { name: title });
      await menu.waitFor();
      return (await menu.getByRole('menuitem').locator('.ctx-label').allTextContents()).slice(0, 4);
    };
    const saveDialog = (url) => decodeURIComponent(url.pathname).endsWith('/ipc/plugin:dialog|save');
    const answers = [];
    await page.route(saveDialog, (route) => {
      answers.push(JSON.parse(route.request().postData() || '{}').defaultPath ?? null);
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(path.join(dir, `extract-${answers.length}.pdf`)) });
    });
    const pagesIn = (file) => Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
    // Every "Saved as a new PDF" toast counted as it comes: each goes again
    // after 4.5 s, which on a slow run is before the next save has ended.
    await act(() => {
      const counted = new Set();
      window.__savedAsNew = 0;
      window.__stopCountingSaves = window.__velmo.subscribe((s) => {
        for (const t of s.toasts) if (t.title === 'Saved as a new PDF' && !counted.has(t.id)) counted.add(t.id);
        window.__savedAsNew = counted.size;
      });
    });
    try {
      // The rail's menu of one sheet.
      await thumb(1).click();
      assert.deepEqual(await firstEntries(thumb(1), 'Sheet 2'), ['Save sheet 2 as a new PDF…', 'Save this sheet as a PDF…', 'Print sheet 2…', 'Export as pictures…']);
      await menuItem('Print sheet 2…').click();
      await page.getByRole('dialog').waitFor();
      assert.deepEqual(await act(() => window.__velmo.getState().dialog), 'print');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => window.__velmo.getState().dialog === null);

      // The pages view: two cards chosen, their menu, then its Extract button.
      const runCommand = async (text) => {
        await page.keyboard.press('Control+k');
        await page.getByRole('combobox', { name: 'Type a command or a sheet' }).fill(text);
        await page.keyboard.press('Enter');
      };
      await runCommand('Organise pages');
      const card = (i) => page.locator('.page-card').nth(i);
      await card(2).click();
      await card(3).click({ modifiers: ['Control'] });
      assert.deepEqual(await firstEntries(card(3), '2 sheets'), ['Save sheets 3-4 as a new PDF…', 'Save each sheet as a separate PDF…', 'Print sheets 3-4…', 'Export as pictures…']);
      await menuItem('Save sheets 3-4 as a new PDF…').click();
      await page.getByText('Saved as a new PDF').waitFor();
      assert.equal(pagesIn(path.join(dir, 'extract-1.pdf')), 2);

      await page.getByRole('toolbar', { name: 'Page tools' }).getByRole('button', { name: 'Extract' }).click();
      await page.waitForFunction(() => window.__savedAsNew === 2);
      assert.equal(pagesIn(path.join(dir, 'extract-2.pdf')), 2);
      assert.match(answers[1], /\(sheets 3-4\)\.pdf$/, 'the dialog suggests the drawing and its sheets');

      // The palette's entry, on the sheet: the current sheet alone, though the two stay chosen.
      await page.getByRole('toolbar', { name: 'Page tools' }).getByRole('button', { name: 'Sheet' }).click();
      await runCommand('Extract sheets');
      await page.waitForFunction(() => window.__savedAsNew === 3);
      assert.equal(pagesIn(path.join(dir, 'extract-3.pdf')), 1);
      assert.equal(answers.length, 3);
    } finally {
      await act(() => window.__stopCountingSaves());
      await page.unroute(saveDialog);
    }
  });
});

describe('the pages view over its own toolbar and cards', { skip: skip ?? false }, () => {
  let session, page, act, reading, flat;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-pages-view-',
      viewport: { width: 1320, height: 880 },
      prepare: (folder) => {
        reading = path.join(folder, 'Reading.pdf');
        flat = path.join(folder, 'Flat.pdf');
        writeA4Document(reading, 5);
        writeFlatForm(flat);
      },
    });
    ({ page, act } = session);
  });

  after(() => session?.close());

  const cardLabels = () => page.locator('.page-card').evaluateAll((cards) => cards.map((c) => [c.dataset.card, c.querySelector('.page-card-label').textContent]));

  it('numbers the cards afresh after a delete, and the zoom box shows no zoom of 0 %', async () => {
    await openDrawingInPage(page, reading);
    // Reading in the document view leaves the sheet view without a zoom of its own.
    await act(() => window.__velmo.actions.setDocView(true, window.__velmo.getState().docs[0].id));
    await page.locator('[data-testid="docview"] .docview-page').first().waitFor();
    await act(() => window.__velmo.view.gotoPage(2));
    await page.waitForFunction(() => window.__velmo.getState().docs[0].view === null);
    await act(() => window.__velmo.setState({ pagesView: true }));
    await page.locator('.page-card').nth(4).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Zoom level, click to fit' }).textContent(), '–');
    await page.locator('.page-card[data-card="1"]').click();
    await page.keyboard.press('Delete');
    await page.waitForFunction(() => window.__velmo.getState().docs[0].pages.length === 4);
    await page.waitForFunction(() => document.querySelectorAll('.page-card').length === 4);
    assert.deepEqual(await cardLabels(), [['0', '1'], ['1', '2'], ['2', '3'], ['3', '4']]);
    // The cards show the pages that are left: the old third page is now the second card.
    const names = await act(() => window.__velmo.getState().docs[0].pages.map((p) => p.uid));
    const shown = await page.locator('.page-card').evaluateAll((cards) => cards.map((c) => Number(c.dataset.uid)));
    assert.deepEqual(shown, names);
    await act(() => window.__velmo.setState({ pagesView: false }));
  });

  it("keeps the fillable-form offer off the pages view and its toolbar", async () => {
    await openDrawingInPage(page, flat);
    const offer = page.getByRole('status').filter({ hasText: "This form isn't fillable yet." });
    await offer.waitFor();
    await act(() => window.__velmo.setState({ pagesView: true }));
    const tools = page.getByRole('toolbar', { name: 'Page tools' });
    await tools.waitFor();
    assert.equal(await offer.count(), 0, 'no offer over the pages view');
    // Every page tool can take a click where it is drawn.
    for (const button of await tools.getByRole('button').all()) {
      const box = await button.boundingBox();
      const hit = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('[role="toolbar"]')?.getAttribute('aria-label'), [box.x + box.width / 2, box.y + box.height / 2]);
      assert.equal(hit, 'Page tools', `${await button.textContent()} is covered`);
    }
    await act(() => window.__velmo.setState({ pagesView: false }));
    await offer.waitFor();
  });
});
