// Stamps and signatures in Chromium against the real back end of
// `velmo-test`, on a set of an A4 sheet, an A1 sheet turned a quarter and an
// offset A4 sheet turned three quarters: a date, a review stamp, a picture and
// a typed signature go where they are clicked; a stamp is moved, faded and
// deleted, each one undo step; the saved file holds them where poppler draws them.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { near, sheetPointer, startPageSession } from './support.mjs';
import { writeSheets } from './forms_pdf.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');

const A4 = [0, 0, 595, 842];
const A1 = [0, 0, 1684, 2384];
const OFFSET_A4 = [100, 50, 695, 892];
const SHEETS = [
  { box: A4, rotate: 0 },
  { box: A1, rotate: 90 },
  { box: OFFSET_A4, rotate: 270 },
];
// The page-size factor relative to A4.
const factor = (w, h) => Math.min(5, Math.max(0.8, Math.hypot(w, h) / 1000));
const scaleOf = (w, h) => factor(w, h) / factor(595, 842);

/** Share of pixels in a display rectangle of the page that are not white, from pdftoppm at `dpi`. */
function inkIn(file, pageNo, rect, dpi, test = (r, g, b) => r + g + b < 600) {
  const ppm = execFileSync('pdftoppm', ['-r', String(dpi), '-f', String(pageNo), '-l', String(pageNo), file], { maxBuffer: 1 << 28 });
  const header = ppm.subarray(0, 64).toString('latin1').match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  const [head, w] = [header[0], Number(header[1])];
  const px = ppm.subarray(head.length);
  const s = dpi / 72;
  let inked = 0;
  let all = 0;
  for (let y = Math.ceil(rect[1] * s); y < Math.floor((rect[1] + rect[3]) * s); y++)
    for (let x = Math.ceil(rect[0] * s); x < Math.floor((rect[0] + rect[2]) * s); x++) {
      const at = (y * w + x) * 3;
      all++;
      if (test(px[at], px[at + 1], px[at + 2])) inked++;
    }
  return all ? inked / all : 0;
}

/** The annotations of one page as qpdf reads the file: subtype and name. */
function annotsOf(file, pageIndex) {
  const json = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=pages', '--json-key=objects', file]));
  const resolve = (v) => (typeof v === 'string' && / R$/.test(v) ? json.objects[v] : v);
  const pageDict = resolve(json.objects[json.pages[pageIndex].object]);
  return (resolve(pageDict['/Annots']) ?? []).map((ref) => {
    const d = resolve(ref);
    return { subtype: d['/Subtype'], nm: d['/NM'] };
  });
}

describe('stamps and signatures against the real back end', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, page, act, dir, file, picture;
  const pointer = sheetPointer(() => page);

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-stamps-',
      settings: { checkUpdates: false, author: 'Ana Costa' },
      env: (d) => ({ VELMO_TEST_SAVE_PATH: path.join(d, 'Stamped.pdf') }),
      prepare: (d) => {
        file = path.join(d, 'Set.pdf');
        writeSheets(file, SHEETS);
        picture = path.join(d, 'logo.png');
        execFileSync('convert', ['-size', '200x100', 'xc:#1e3a8a', picture]);
      },
    });
    ({ page, act, dir } = session);
    await act((p) => window.__velmo.actions.openPath(p), file);
    await page.waitForFunction(() => {
      const d = window.__velmo.getState().docs[0];
      return d?.view && d.meta.load.state === 'ready';
    });
    await act(() => window.__velmo.view.gotoPage(1));
    await page.waitForFunction(() => {
      const d = window.__velmo.getState().docs[0];
      return d.page === 1 && d.view;
    });
  });

  after(() => session?.close());

  const docPage = () =>
    act(() => {
      const d = window.__velmo.getState().docs[0];
      return { id: d.id, uid: d.pages[d.page].uid, w: d.pages[d.page].w, h: d.pages[d.page].h, count: d.pages.length };
    });
  const stamps = async () => {
    const p = await docPage();
    return act(([doc, uid]) => window.__velmo.engine.listStamps(doc, uid), [p.id, p.uid]);
  };
  const waitStamps = async (test, what) => {
    for (let i = 0; i < 200; i++) {
      const list = await stamps();
      if (test(list)) return list;
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.fail(`the stamps never showed ${what}: ${JSON.stringify(await stamps())}`);
  };
  const toasts = () => act(() => window.__velmo.getState().toasts.map((t) => [t.title, t.body ?? null, t.action?.label ?? null]));
  const setTool = (t) => act((t) => window.__velmo.markup.setTool(t), t);
  const history = () => act(() => window.__velmo.getState().docs[0].meta.history.length);

  it('turns the A1 sheet into display space as the back end sees it', async () => {
    const p = await docPage();
    assert.deepEqual([p.w, p.h], [2384, 1684]);
    assert.equal(p.count, 3);
  });

  it("places today's date where the date tool is clicked", async () => {
    await setTool('date');
    await pointer.clickAt([600, 400]);
    const [date] = await waitStamps((l) => l.length === 1, 'the date');
    const k = scaleOf(2384, 1684);
    assert.equal(date.kind, 'text');
    // The text block starts at the click, 0.6 of its size above it; the
    // listed box is the box of its letters, between that top and the line's foot.
    const size = 11 * k;
    const top = 400 - 0.6 * size;
    near(date.rect[0], 600, 3, 'date left');
    assert.ok(date.rect[1] >= top - 0.5 && date.rect[1] <= top + 0.4 * size, `date top ${date.rect[1]} near ${top}`);
    assert.ok(date.rect[1] + date.rect[3] <= top + 1.2 * size, 'date foot within its line');
    assert.ok(date.rect[3] > 0.5 * size, 'date letters are as tall as the size says');
    assert.match(date.label, /^\d{2}\/\d{2}\/\d{4}$|^\d{4}-\d{2}-\d{2}$/);
  });

  it('places the current review stamp as a markup centred on the click', async () => {
    await setTool('stamp');
    await page.getByRole('button', { name: 'Stamp: APPROVED. Choose a stamp or make your own' }).click();
    await page.getByRole('menuitemradio', { name: 'REVIEWED' }).click();
    await pointer.clickAt([1200, 400]);
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups.length === 1);
    const m = await act(() => window.__velmo.getState().docs[0].markups[0]);
    assert.equal(m.subject, 'Stamp');
    assert.match(m.text, /^REVIEWED\nAna Costa · \d{1,2} \w{3} \d{4}$/);
    assert.deepEqual(m.style.color, [37, 99, 235]);
    const [x, y, w, h] = m.geom.r;
    near(x + w / 2, 1200, 2, 'stamp centre x');
    near(y + h / 2, 400, 2, 'stamp centre y');
  });

  it('places a picked picture where the sheet is clicked, sized for the sheet', async () => {
    await setTool('select');
    // The dialog is opened from a press, as a menu or the palette would, so the chooser may show at once.
    await act(() => {
      const b = document.body.appendChild(document.createElement('button'));
      b.id = 'open-image-dialog';
      b.textContent = 'Place a picture';
      b.style.cssText = 'position:fixed;left:0;bottom:0;z-index:9999';
      b.onclick = () => (window.__velmo.setState({ dialog: 'image' }), b.remove());
    });
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#open-image-dialog')]);
    await chooser.setFiles(picture);
    await page.waitForFunction(() => window.__velmo.getState().placing?.label === 'Image');
    assert.deepEqual((await toasts()).at(-1), ['Click where it should go', 'Esc cancels.', null]);
    await pointer.clickAt([600, 1000]);
    const list = await waitStamps((l) => l.some((s) => s.label === 'Image'), 'the picture');
    const pic = list.find((s) => s.label === 'Image');
    const k = scaleOf(2384, 1684);
    near(pic.rect[2], 150 * k, 0.5, 'picture width');
    near(pic.rect[3], 75 * k, 0.5, 'picture height');
    near(pic.rect[0] + pic.rect[2] / 2, 600, 1, 'picture centre x');
    near(pic.rect[1] + pic.rect[3] / 2, 1000, 1, 'picture centre y');
    assert.equal(await act(() => window.__velmo.getState().placing), null);
  });

  it('signs with a typed name, 170 pt wide on A4 terms, and offers the other pages', async () => {
    await act(() => window.__velmo.setState({ dialog: 'sign' }));
    const dialog = page.getByRole('dialog', { name: 'Add a signature' });
    await dialog.getByRole('button', { name: 'Place on page' }).click();
    assert.deepEqual((await toasts()).at(-1), ['Draw your signature first', null, null]);
    await dialog.getByRole('tab', { name: 'Type' }).click();
    await dialog.getByRole('button', { name: 'Place on page' }).click();
    assert.deepEqual((await toasts()).at(-1), ['Type your name first', null, null]);
    await dialog.getByLabel('Your name').fill('Ana Costa');
    await dialog.getByRole('button', { name: 'Place on page' }).click();
    await page.waitForFunction(() => window.__velmo.getState().placing?.label === 'Signature');
    const placing = await act(() => window.__velmo.getState().placing);
    assert.equal(placing.w, 170);
    assert.ok(placing.h > 5 && placing.h <= 56, `signature height ${placing.h}`);
    // Saved for next time in the protected store, newest first.
    const saved = JSON.parse(await act(() => window.__velmo.engine.secureGet('signatures')));
    assert.deepEqual(saved.map((s) => [s.kind, s.w, s.h]), [['signature', 170, placing.h]]);

    await pointer.clickAt([1500, 1000]);
    const list = await waitStamps((l) => l.some((s) => s.label === 'Signature'), 'the signature');
    const sig = list.find((s) => s.label === 'Signature');
    const k = scaleOf(2384, 1684);
    near(sig.rect[2], 170 * k, 0.5, 'signature width');
    near(sig.rect[0] + sig.rect[2] / 2, 1500, 1, 'signature centre x');
    near(sig.rect[1] + sig.rect[3] / 2, 1000, 1, 'signature centre y');
    assert.deepEqual((await toasts()).at(-1), [
      'Signature placed',
      'Put the same signature in the same spot on the other 2 pages?',
      'Every page',
    ]);
  });

  it('moves a placed stamp by dragging it, as one undo step', async () => {
    const before = (await stamps()).find((s) => s.label === 'Signature');
    const steps = await history();
    const centre = await pointer.screen([before.rect[0] + before.rect[2] / 2, before.rect[1] + before.rect[3] / 2]);
    await page.mouse.move(centre[0], centre[1]);
    await page.mouse.down();
    await page.mouse.move(centre[0] + 30, centre[1] + 10, { steps: 4 });
    await page.mouse.move(centre[0] + 60, centre[1] + 20, { steps: 4 });
    await page.mouse.up();
    const zoom = await act(() => window.__velmo.getState().docs[0].view.zoom);
    const list = await waitStamps((l) => l.find((s) => s.id === before.id)?.rect[0] !== before.rect[0], 'the move');
    const moved = list.find((s) => s.id === before.id);
    near(moved.rect[0] - before.rect[0], 60 / zoom, 1.5, 'moved right');
    near(moved.rect[1] - before.rect[1], 20 / zoom, 1.5, 'moved down');
    near(moved.rect[2], before.rect[2], 0.01, 'same width');
    assert.equal(await history(), steps + 1);
    assert.deepEqual(await act(() => window.__velmo.getState().stampSel), { uid: (await docPage()).uid, id: before.id });
    // The selected stamp shows its frame and bar.
    await page.getByRole('toolbar', { name: 'Selected signature' }).waitFor();

    await act(() => window.__velmo.actions.undo());
    const back = await waitStamps((l) => l.find((s) => s.id === before.id)?.rect[0] === before.rect[0], 'the undone move');
    near(back.find((s) => s.id === before.id).rect[1], before.rect[1], 0.01, 'back in place');
  });

  it('fades the selected stamp to 50 % and deletes it with Delete; undo brings it back', async () => {
    const sig = (await stamps()).find((s) => s.label === 'Signature');
    const centre = await pointer.screen([sig.rect[0] + sig.rect[2] / 2, sig.rect[1] + sig.rect[3] / 2]);
    await page.mouse.click(centre[0], centre[1]);
    await page.getByRole('combobox', { name: 'signature opacity' }).selectOption('50');
    await waitStamps((l) => Math.abs(l.find((s) => s.id === sig.id).opacity - 0.502) < 0.002, 'the opacity of 0.502');

    const steps = await history();
    await page.keyboard.press('Delete');
    await waitStamps((l) => !l.some((s) => s.id === sig.id), 'the deletion');
    assert.equal(await history(), steps + 1);
    assert.equal(await act(() => window.__velmo.getState().stampSel), null);
    assert.deepEqual((await toasts()).at(-1), ['Deleted', null, 'Undo']);
    await act(() => window.__velmo.actions.undo());
    await waitStamps((l) => l.some((s) => s.id === sig.id), 'the undone deletion');
  });

  it('copies the signature to every other page in one step', async () => {
    const sig = (await stamps()).find((s) => s.label === 'Signature');
    const steps = await history();
    const { id } = await docPage();
    const uids = await act(() => window.__velmo.getState().docs[0].pages.map((p) => p.uid));
    await act(([doc, uid, sid]) => window.__velmo.stamps.copyToEveryPage(doc, uid, sid), [id, uids[1], sig.id]);
    assert.equal(await history(), steps + 1);
    for (const uid of [uids[0], uids[2]]) {
      const list = await act(([doc, uid]) => window.__velmo.engine.listStamps(doc, uid), [id, uid]);
      assert.deepEqual(list.map((s) => s.label), ['Signature'], `page ${uid}`);
    }
    assert.deepEqual((await toasts()).at(-1), ['Added to 2 more pages', null, 'Undo']);
  });

  it('saves the stamps into the file where poppler draws them', async () => {
    const list = await stamps();
    const byLabel = (label) => list.find((s) => s.label === label);
    await act(() => window.__velmo.actions.save(window.__velmo.getState().docs[0].id));
    await page.waitForFunction(() => {
      const d = window.__velmo.getState().docs[0];
      return d && !d.meta.dirty;
    });
    const saved = await act(() => window.__velmo.getState().docs[0].path);
    assert.equal(path.dirname(saved), dir);
    execFileSync('qpdf', ['--check', saved]);
    // The picture (dark blue) fills its box; the signature and date have ink in theirs.
    const blue = (r, g, b) => b > 100 && r < 90 && g < 110;
    assert.ok(inkIn(saved, 2, byLabel('Image').rect, 18, blue) > 0.9, 'the picture is drawn in its box');
    assert.ok(inkIn(saved, 2, byLabel('Signature').rect, 36) > 0.01, 'the signature is drawn in its box');
    const date = list.find((s) => s.kind === 'text');
    assert.ok(inkIn(saved, 2, date.rect, 36) > 0.02, 'the date is drawn in its box');
    // Outside the stamps the sheet stays white.
    assert.ok(inkIn(saved, 2, [900, 1300, 300, 200], 18) < 0.001, 'white elsewhere');
    // The copies lie in the same display spot on the other sheets, the offset one turned three quarters too.
    const copies = await act(() => {
      const d = window.__velmo.getState().docs[0];
      return Promise.all([0, 2].map((i) => window.__velmo.engine.listStamps(d.id, d.pages[i].uid)));
    });
    for (const [list] of copies) byLabel('Signature').rect.forEach((v, i) => near(list.rect[i], v, 0.05, `copy rect ${i}`));
    // The picture and date stay stamp annotations; the signature, locked, became page content.
    const annots = annotsOf(saved, 1);
    assert.ok(annots.some((a) => a.subtype === '/Stamp' && a.nm === byLabel('Image').id), 'the picture is a stamp annotation');
    assert.ok(!annots.some((a) => a.nm === byLabel('Signature').id), 'the locked signature is no annotation');
  });
});
