// The find bar and text selection in Chromium against the real back end of
// `velmo-test`: "A-101" is found on a set of sheets of real sizes (A4, A1 with
// a shifted origin, a turned 36 × 24 in sheet, a cropped sheet), its hits are
// drawn where poppler puts the words, Next and Previous step across sheets,
// and text dragged over on the sheet is copied to the clipboard.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, sheetPointer, startPageSession, writePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = existsSync(velmoTest) ? false : `no ${velmoTest}`;

/** Sheets of the set: page box, extra page keys and the words placed on it. */
const NOTE = 'General notes apply to every sheet of this set';
const SHEETS = [
  { box: [0, 0, 595, 842], extra: '', text: [[72, 760, 'Door schedule'], [300, 500, 'See A-101'], [72, 100, NOTE]] },
  { box: [100, 200, 2484, 1884], extra: '', text: [[700, 1100, 'Refer to A-101 north'], [300, 300, NOTE]] },
  { box: [0, 0, 2592, 1728], extra: '/Rotate 90', text: [[400, 300, 'A-101'], [300, 1000, NOTE]] },
  { box: [0, 0, 595, 842], extra: '', text: [[100, 400, 'Nothing here'], [72, 100, NOTE]] },
  { box: [0, 0, 842, 595], extra: '/CropBox [40 30 800 560]', text: [[200, 300, 'A-101 again'], [60, 100, NOTE]] },
];

function writeSet(file) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '', '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>'];
  const kids = [];
  for (const sheet of SHEETS) {
    const content = sheet.text.map(([x, y, t]) => `BT /F1 24 Tf ${x} ${y} Td (${t}) Tj ET`).join('\n');
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [${sheet.box.join(' ')}] ${sheet.extra} /Resources << /Font << /F1 3 0 R >> >> /Contents ${objects.length + 2} 0 R >>`,
    );
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${kids.length} >>`;
  writePdf(file, objects);
}

/** Poppler's boxes [x, y, w, h] of every word that is exactly `word`, per page, on the cropped sheets. */
function popplerBoxes(file, word) {
  const html = execFileSync('pdftotext', ['-bbox', '-cropbox', file, '-'], { encoding: 'utf8' });
  return html.split('<page ').slice(1).map((page) =>
    [...page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
      .filter((m) => m[5] === word)
      .map((m) => [Number(m[1]), Number(m[2]), m[3] - m[1], m[4] - m[2]]),
  );
}

const centre = (r) => [r[0] + r[2] / 2, r[1] + r[3] / 2];

describe('find bar and text selection', { skip }, () => {
  let session, page, act, file;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-find-',
      prepare: (dir) => {
        file = path.join(dir, 'Set.pdf');
        writeSet(file);
      },
    });
    ({ page, act } = session);
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: session.base });
    await openDrawingInPage(page, file);
  });

  after(() => session?.close());

  const state = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { page: d.page, search: d.search, view: d.view, textSel: s.textSel, find: s.find };
    });
  const status = () => page.getByTestId('find-status').textContent();
  const waitPage = (n) =>
    page.waitForFunction((n) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).page === n;
    }, n);

  it('finds A-101 on every sheet that has it, where poppler sees the words, and steps across sheets', async () => {
    await page.getByTestId('sheet-view').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+f');
    const field = page.getByRole('textbox', { name: 'Find in drawings' });
    await field.waitFor();
    assert.equal(await field.getAttribute('placeholder'), 'Find text, door tags, notes…');
    await field.fill('a-101');
    await field.press('Enter');
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).search?.done;
    });
    const { search } = await state();
    assert.deepEqual(search.hits.map((h) => h.page), [0, 1, 2, 4], 'a lower-case query finds the capitals on four sheets');
    assert.equal(await status(), '1 of 4');

    // The hits lie where poppler puts the words "A-101" on the displayed sheets.
    const expected = popplerBoxes(file, 'A-101');
    for (const hit of search.hits) {
      const [want] = expected[hit.page];
      assert.ok(want, `poppler finds A-101 on sheet ${hit.page + 1}`);
      const [gx, gy] = centre(hit.rects[0]);
      const [wx, wy] = centre(want);
      assert.ok(Math.abs(gx - wx) < 4 && Math.abs(gy - wy) < 4, `hit on sheet ${hit.page + 1} at ${[gx, gy]}, poppler at ${[wx, wy]}`);
    }

    // Next and Previous walk the sheets, wrapping round; the current hit is drawn on each.
    const next = page.getByRole('button', { name: 'Next match' });
    const prev = page.getByRole('button', { name: 'Previous match' });
    for (const [button, sheet, text] of [
      [next, 1, '2 of 4'],
      [next, 2, '3 of 4'],
      [next, 4, '4 of 4'],
      [next, 0, '1 of 4'],
      [prev, 4, '4 of 4'],
    ]) {
      await button.click();
      await waitPage(sheet);
      assert.equal(await status(), text);
      const mark = page.locator('.find-hit.current');
      await mark.waitFor();
      const now = await state();
      const rect = now.search.hits[now.search.index].rects[0];
      const box = await mark.boundingBox();
      const viewBox = await page.getByTestId('sheet-view').boundingBox();
      // The drawn mark is the hit grown by a point on each side, on the sheet as it is viewed now.
      const drawn = [(box.x - viewBox.x - now.view.x) / now.view.zoom, (box.y - viewBox.y - now.view.y) / now.view.zoom];
      assert.ok(Math.abs(drawn[0] - (rect[0] - 1)) < 0.5 && Math.abs(drawn[1] - (rect[1] - 1)) < 0.5, `mark at ${drawn} for hit ${rect}`);
      assert.equal(await mark.getAttribute('fill'), 'rgba(240,100,36,0.35)');
    }

    // The results list names each hit's sheet and takes a click to it.
    await page.getByRole('button', { name: 'Show all results' }).click();
    const rows = page.getByRole('list', { name: 'Search results' }).getByRole('listitem');
    assert.equal(await rows.count(), 4);
    assert.match(await rows.nth(1).textContent(), /Refer to A-101 north/);
    await rows.nth(2).click();
    await waitPage(2);
    assert.equal(await status(), '3 of 4');

    await page.keyboard.press('Escape');
    assert.equal(await field.count(), 0, 'Escape closes the find panel');
    assert.equal((await state()).search, null);
  });

  it('copies the text dragged over on a sheet', async () => {
    await act(() => window.__velmo.view.gotoPage(0));
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return d.page === 0 && d.view;
    });
    // The words' own boxes, from poppler, on the A4 sheet.
    const [door] = popplerBoxes(file, 'Door')[0];
    const [sched] = popplerBoxes(file, 'schedule')[0];
    const { screen } = sheetPointer(() => page);
    const [x1, y1] = await screen([door[0] + 2, door[1] + door[3] / 2]);
    const [x2, y2] = await screen([sched[0] + sched[2] - 2, sched[1] + sched[3] / 2]);
    await page.mouse.move(x1, y1);
    await page.mouse.down();
    await page.mouse.move(x2, y2, { steps: 8 });
    await page.mouse.up();
    await page.waitForFunction(() => window.__velmo.getState().textSel);
    const { textSel } = await state();
    assert.equal(textSel.page, 0);
    assert.equal(textSel.lines.length, 1, 'two words on one line give one line box');
    const [lx, ly, lw] = textSel.lines[0];
    assert.ok(Math.abs(lx - door[0]) < 3 && Math.abs(lx + lw - (sched[0] + sched[2])) < 3 && Math.abs(ly - door[1]) < 6, `line ${textSel.lines[0]}`);
    assert.equal(await page.locator('.text-sel').count(), 1);

    await page.keyboard.press('Control+c');
    // The copy goes out after the back end has read the text; wait until the clipboard has it.
    await page.waitForFunction(() => {
      navigator.clipboard.readText().then((t) => (window.__copied = t));
      return !!window.__copied;
    });
    assert.equal((await act(() => navigator.clipboard.readText())).trim(), 'Door schedule');

    await page.keyboard.press('Escape');
    assert.equal((await state()).textSel, null, 'Escape drops the selection');
  });

  it('Ctrl+C over selected text and the palette\'s "Copy text" copy the same text, each with its toast', async () => {
    const [door] = popplerBoxes(file, 'Door')[0];
    const [sched] = popplerBoxes(file, 'schedule')[0];
    const { screen } = sheetPointer(() => page);
    // A flat drag along the line: the words it touches are the selection.
    const [x1, y1] = await screen([door[0] + 2, door[1] + door[3] / 2]);
    const [x2, y2] = await screen([sched[0] + sched[2] - 2, sched[1] + sched[3] / 2 + 1]);
    await page.mouse.move(x1, y1);
    await page.mouse.down();
    await page.mouse.move(x2, y2, { steps: 8 });
    await page.mouse.up();
    await page.waitForFunction(() => window.__velmo.getState().textSel);
    const copied = async (how) => {
      await session.clearToasts();
      await act(() => navigator.clipboard.writeText(''));
      await how();
      await page.waitForFunction(() => window.__velmo.getState().toasts.length > 0);
      const toasts = await act(() => window.__velmo.getState().toasts.map((t) => [t.title, t.body]));
      return { toasts, text: await act(() => navigator.clipboard.readText()) };
    };
    const byKey = await copied(() => page.keyboard.press('Control+c'));
    const byPalette = await copied(async () => {
      await page.keyboard.press('Control+k');
      await page.getByLabel('Type a command or a sheet').fill('Copy text');
      await page.keyboard.press('Enter');
    });
    assert.deepEqual(byKey, { toasts: [['Copied the text of the selected text', '13 characters.']], text: 'Door schedule' });
    assert.deepEqual(byPalette, byKey);
    await page.keyboard.press('Escape');
  });

  it('a drag under four screen pixels selects no text', async () => {
    const [door] = popplerBoxes(file, 'Door')[0];
    const { screen } = sheetPointer(() => page);
    const [x, y] = await screen([door[0] + 2, door[1] + door[3] / 2]);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 3, y + 2, { steps: 3 });
    await page.mouse.up();
    assert.equal((await state()).textSel, null);
  });

  const openOcrDialog = async () => {
    assert.equal(await act(() => window.__velmo.getState().ocr), true, 'the test host offers text recognition');
    await act(() => window.__velmo.setState({ dialog: 'ocr', presetPages: null }));
    const dialog = page.getByRole('dialog', { name: 'Recognise text (OCR)' });
    await dialog.getByRole('combobox').waitFor();
    return dialog;
  };
  const lastToast = () => act(() => window.__velmo.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]).at(-1));

  it('recognising text sheets with the skip option ticked says they already have text', async () => {
    await session.clearToasts();
    const dialog = await openOcrDialog();
    assert.equal(await dialog.getByRole('checkbox', { name: 'Skip sheets that already have text' }).isChecked(), true);
    await dialog.getByRole('button', { name: 'Recognise text' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await lastToast(), [
      'info',
      'Those sheets already have text',
      'Untick "Skip sheets that already have text" to read them anyway.',
    ]);
  });

  it('stopping while the second of five sheets is read sends nothing more', async () => {
    await session.clearToasts();
    const dialog = await openOcrDialog();
    await dialog.getByRole('checkbox', { name: 'Skip sheets that already have text' }).uncheck();
    // Every sheet's reading is announced before it is asked for; keep each announcement seen.
    await act(() => {
      window.__progress = [];
      const seen = () => {
        const el = document.querySelector('[data-testid="ocr-progress"] span');
        if (el && window.__progress.at(-1) !== el.textContent) window.__progress.push(el.textContent);
      };
      window.__progressWatch = new MutationObserver(seen);
      window.__progressWatch.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    // The second sheet's reading is held back until Stop is pressed, so the run is surely on it.
    const isOcrPage = (url) => decodeURIComponent(url.pathname).endsWith('/ipc/ocr_page');
    const asked = [];
    let heldSecond = null;
    const routed = (route) => {
      asked.push(route.request().postDataJSON()?.uid ?? route.request().postData());
      if (asked.length === 2) heldSecond = route;
      else void route.continue();
    };
    await page.route(isOcrPage, routed);
    try {
      const historyBefore = (await act(() => window.__velmo.getState().docs[0].meta.history)).length;
      await dialog.getByRole('button', { name: 'Recognise text' }).click();
      // Reading the first sheet can take a while on a busy machine, as reading all of them may below.
      await dialog.getByTestId('ocr-progress').getByText('Reading sheet 2 of 5…').waitFor({ timeout: 120_000 });
      await dialog.getByRole('button', { name: 'Stop' }).click();
      const askedAtStop = asked.length;
      await heldSecond.continue();
      await dialog.waitFor({ state: 'detached', timeout: 120_000 });
      assert.deepEqual(await lastToast(), ['info', 'Text recognition stopped', 'Nothing was changed.']);
      const progress = await act(() => {
        window.__progressWatch.disconnect();
        return window.__progress;
      });
      assert.deepEqual(progress, ['Reading sheet 1 of 5…', 'Reading sheet 2 of 5…'], 'the run went no further than the second sheet');
      assert.equal(asked.length, askedAtStop, 'no sheet was asked for after Stop');
      assert.equal((await act(() => window.__velmo.getState().docs[0].meta.history)).length, historyBefore, 'no text layer was added');
    } finally {
      await page.unroute(isOcrPage, routed);
    }
  });
});
