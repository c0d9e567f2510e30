// A reviewer's walk on real-looking sheets: the generated 36 × 24 in house plan
// drawn at 1/8" = 1'-0", an A4 sheet off the origin and a set of Letter pages.
// In Chromium against the real back end of `velmo-test`: the measure strip
// leads to the sheet scale when the sheet has none; a tool chosen in the
// document view says that the sheet view stands in until Select; the keys of
// the markups list, the presenter, the pages view, a waiting colour pick, the
// find bar and a selected placed stamp go to them and not to the markups
// selected on the sheet; tool styles edited by hand into the wrong types leave
// every tool drawing. In the real window on a virtual X display, worked only
// with key presses and pointer moves sent by the X server: a text box, a
// rectangle and a length snapped to the outer wall's corners, Ctrl+Z,
// Ctrl+Shift+Z, Ctrl+S, then ? and Escape; the saved file holds the markups
// where poppler draws them.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import {
  annotsByPage,
  endWindowDisplay,
  near,
  openDrawingInPage,
  probeSource,
  reported,
  sheetPointer,
  startPageSession,
  startWindow,
  startWindowDisplay,
  writeOnePagePdf,
  writePdf,
} from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');

const EIGHTH = '1/8" = 1\'-0"';

describe('a reviewer’s walk through the tool row', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, page, act, plan, letterSet;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-walk-',
      prepare: (dir) => {
        plan = path.join(dir, 'plan.pdf');
        const made = spawnSync(makeFixture, ['imperial-plan', plan], { encoding: 'utf8' });
        assert.equal(made.status, 0, made.stderr);
        // Three Letter pages sharing one drawing.
        letterSet = path.join(dir, 'letters.pdf');
        const content = '1 w 72 72 m 540 72 l S';
        writePdf(letterSet, [
          '<< /Type /Catalog /Pages 2 0 R >>',
          '<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 >>',
          '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>',
          `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
          '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>',
          '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>',
        ]);
      },
    });
    ({ page, act } = session);
    await openDrawingInPage(page, plan);
  });

  after(() => session?.close());

  const state = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { dialog: s.dialog, tool: s.tool, mode: s.mode, docView: d.docView, scales: d.scales, shown: window.__velmo.getState().docs.length };
    });
  const measuringTools = () => page.getByRole('toolbar', { name: 'Measuring tools' });

  it('"Set this sheet\'s scale first" opens the scale dialog, and goes once the sheet has a scale', async () => {
    await page.keyboard.press('d');
    assert.equal((await state()).tool, 'length');
    const link = measuringTools().getByRole('button', { name: "Set this sheet's scale first" });
    await link.click();
    const dialog = page.getByRole('dialog', { name: 'Page scale' });
    await dialog.waitFor();
    assert.equal((await state()).dialog, 'scale');
    await dialog.getByLabel('Choose a scale').selectOption(EIGHTH);
    await dialog.getByRole('button', { name: `Use ${EIGHTH}` }).click();
    await page.waitForFunction(() => window.__velmo.getState().docs[0].scales[0] !== null);
    assert.equal((await state()).scales[0].label, EIGHTH);
    await link.waitFor({ state: 'detached' });
    // The tool stays what it was: setting the scale does not end measuring.
    assert.equal((await state()).tool, 'length');
    await page.keyboard.press('Escape');
  });

  it('a tool chosen in the document view shows the sheet, says so in the tool row, and Select brings the document view back', async () => {
    await act(() => window.__velmo.actions.setDocView(true));
    await page.keyboard.press('v');
    await page.getByTestId('docview').waitFor();
    await page.keyboard.press('r');
    await page.getByTestId('sheet-view').waitFor();
    const note = page.getByRole('toolbar', { name: 'Markup tools' }).getByText('Sheet view for this tool · the document view comes back in Select', { exact: true });
    await note.waitFor();
    assert.equal(await note.getAttribute('title'), 'Markup, Measure, Compare, Edit text and Redact work on one sheet at a time');
    const sign = page.getByRole('toolbar', { name: 'Markup tools' }).getByRole('button', { name: 'Sign', exact: true });
    assert.equal(await sign.getAttribute('title'), 'Sign: draw, type or a photo of your signature or initials');
    await page.keyboard.press('v');
    await page.getByTestId('docview').waitFor();
    assert.equal((await state()).docView, true);
    // In the sheet view the note is not there.
    await act(() => window.__velmo.actions.setDocView(false));
    await page.keyboard.press('r');
    await page.getByRole('toolbar', { name: 'Markup tools' }).waitFor();
    assert.equal(await page.getByText('Sheet view for this tool', { exact: false }).count(), 0);
    await page.keyboard.press('v');
  });

  it('arrow keys on the markups list walk its rows past the visible ones and leave the markups where they are', async () => {
    // Forty clouds in a column: more rows than the list shows at once.
    const drafts = Array.from({ length: 40 }, (_, i) => ({
      kind: 'cloud',
      page: 0,
      geom: { t: 'poly', pts: [[1500, 100 + i * 30], [1560, 100 + i * 30], [1560, 120 + i * 30], [1500, 120 + i * 30]] },
      subject: `Item ${i + 1}`,
    }));
    await act((d) => window.__velmo.actions.addMarkups(d, false), drafts);
    await act(() => window.__velmo.actions.setSelection([]));
    const before = await act(() => window.__velmo.getState().docs[0].markups.map((m) => m.geom));
    await act(() => window.__velmo.actions.toggleList());
    const list = page.getByRole('region', { name: 'Markups list' });
    const row = (n) => list.locator(`.list-body [role="row"][data-row="${n}"]`);
    await row(0).focus();
    const focusedRow = () => act(() => Number(document.activeElement?.dataset.row));
    const selected = () => act(() => window.__velmo.getState().docs[0].sel);
    const ids = await act(() => window.__velmo.getState().docs[0].markups.map((m) => m.id));
    const walk = async (key, to) => {
      await page.keyboard.press(key);
      await page.waitForFunction((n) => Number(document.activeElement?.dataset.row) === n, to);
      assert.deepEqual(await selected(), [ids[to]], `${key} to row ${to}`);
    };
    for (let n = 1; n <= 12; n++) await walk('ArrowDown', n);
    assert.equal(await focusedRow(), 12);
    for (let n = 11; n >= 9; n--) await walk('ArrowUp', n);
    assert.deepEqual(await act(() => window.__velmo.getState().docs[0].markups.map((m) => m.geom)), before, 'no markup moved');
    await act(() => window.__velmo.actions.toggleList());
  });

  it('presenting with a markup selected: the arrow keys turn pages, Escape ends it, and the markup stays put', async () => {
    await openDrawingInPage(page, letterSet);
    await act(() => window.__velmo.actions.addMarkups([{ kind: 'rect', page: 0, geom: { t: 'rect', r: [100, 100, 100, 100] } }]));
    const active = () => act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { presenting: s.presenting, page: d.page, sel: d.sel, geoms: d.markups.map((m) => m.geom) };
    });
    const before = await active();
    assert.equal(before.sel.length, 1, 'the new rectangle is selected');
    await page.keyboard.press('F5');
    await page.waitForFunction(() => window.__velmo.getState().presenting);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !window.__velmo.getState().presenting);
    const after = await active();
    assert.equal(after.page, 2, 'left on the page shown last');
    assert.deepEqual(after.geoms, before.geoms, 'no markup moved');
  });

  it('Escape first gives up a colour pick started from the selected markup’s style, then closes the find bar, and only then clears the selection', async () => {
    await openDrawingInPage(page, plan);
    await act(() => window.__velmo.actions.addMarkups([{ kind: 'rect', page: 0, geom: { t: 'rect', r: [1500, 300, 400, 300] } }]));
    const picked = () => act(() => {
      const s = window.__velmo.getState();
      return { picking: s.picking !== null, sel: s.docs.find((x) => x.id === s.active).sel.length };
    });
    const review = page.getByRole('complementary', { name: 'Review' });
    await review.getByRole('button', { name: /^Colour: / }).click();
    await page.getByRole('button', { name: 'Pick from the sheet' }).click();
    assert.deepEqual(await picked(), { picking: true, sel: 1 });
    await page.keyboard.press('Escape');
    assert.deepEqual(await picked(), { picking: false, sel: 1 });
    // The find bar, open while the sheet has the focus, goes before the selection too.
    await page.keyboard.press('Control+f');
    await page.waitForFunction(() => window.__velmo.getState().find);
    await act(() => document.activeElement.blur());
    await page.keyboard.press('Escape');
    assert.deepEqual([await act(() => !!window.__velmo.getState().find), await picked()], [false, { picking: false, sel: 1 }]);
    await page.keyboard.press('Escape');
    assert.deepEqual(await picked(), { picking: false, sel: 0 });
  });

  it('Delete with a placed tick and a markup both selected deletes only the tick', async () => {
    await openDrawingInPage(page, plan);
    const { clickAt } = sheetPointer(() => page);
    const current = () => act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { id: d.id, uid: d.pages[0].uid, sel: d.sel, markups: d.markups.map((m) => m.id), stampSel: s.stampSel };
    });
    const ticks = async () => {
      const { id, uid } = await current();
      return act(([doc, uid]) => window.__velmo.engine.listStamps(doc, uid), [id, uid]);
    };
    await act(() => window.__velmo.markup.setTool('tick'));
    await clickAt([1700, 1000]);
    await page.waitForFunction(async () => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return (await window.__velmo.engine.listStamps(d.id, d.pages[0].uid)).length > 0;
    });
    const [tick] = await ticks();
    await act(() => window.__velmo.markup.setTool('select'));
    await clickAt([tick.rect[0] + tick.rect[2] / 2, tick.rect[1] + tick.rect[3] / 2]);
    await page.waitForFunction(() => window.__velmo.getState().stampSel !== null);
    const markups = (await current()).markups;
    await act((id) => window.__velmo.actions.setSelection([id]), markups[0]);
    const both = await current();
    assert.ok(both.stampSel && both.sel.length === 1, JSON.stringify(both));
    await page.keyboard.press('Delete');
    await page.waitForFunction(() => window.__velmo.getState().stampSel === null);
    for (let i = 0; i < 200 && (await ticks()).length; i++) await new Promise((r) => setTimeout(r, 25));
    assert.deepEqual(await ticks(), [], 'the tick is gone');
    assert.deepEqual((await current()).markups, markups, 'every markup is still there');
  });

  it('arrow keys in the pages view leave the markups selected on the sheet where they are', async () => {
    await openDrawingInPage(page, letterSet);
    await act(() => window.__velmo.actions.addMarkups([{ kind: 'rect', page: 1, geom: { t: 'rect', r: [300, 300, 50, 50] } }]));
    const sheetState = () => act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { sel: d.sel.length, geoms: d.markups.map((m) => m.geom), history: d.meta.history.length };
    });
    const before = await sheetState();
    assert.equal(before.sel, 1);
    await page.keyboard.press('Control+k');
    await page.keyboard.type('Organise pages');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.__velmo.getState().pagesView);
    for (const key of ['ArrowRight', 'ArrowDown', 'Shift+ArrowLeft']) await page.keyboard.press(key);
    // Escape clears the page selection, then leaves the pages view.
    for (let i = 0; i < 3 && (await act(() => window.__velmo.getState().pagesView)); i++) await page.keyboard.press('Escape');
    assert.equal(await act(() => window.__velmo.getState().pagesView), false);
    const after = await sheetState();
    assert.deepEqual([after.geoms, after.history], [before.geoms, before.history], 'nothing moved, nothing was added to the history');
  });
});

describe('tool styles edited by hand into the wrong types', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-walk-styles-',
      settings: {
        checkUpdates: false,
        toolStyles: { cloud: 5, rect: { fill: 'red', color: [1, 2], widthU: 'wide', opacity: 0.5 } },
        toolDefaults: { line: { head: 'bigArrow', tail: 'closedArrow' } },
      },
      // An A4 sheet whose media box is off the origin.
      prepare: (dir) => writeOnePagePdf(path.join(dir, 'a4.pdf'), [200, 300, 795, 1142], '1 w 250 350 m 700 350 l S'),
    });
    await openDrawingInPage(session.page, path.join(session.dir, 'a4.pdf'));
  });

  after(() => session?.close());

  it('every tool still draws, with the members of the right type and its own style for the rest', async () => {
    const { page, act } = session;
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const { screen } = sheetPointer(() => page);
    const cases = [
      ['c', 'cloud', [60, 400], [160, 480]],
      ['r', 'rect', [200, 400], [300, 480]],
      ['l', 'line', [60, 600], [300, 650]],
    ];
    // One shape at a time: each is checked in the order it was drawn.
    for (const [i, [key, , a, b]] of cases.entries()) {
      await page.keyboard.press(key);
      await page.keyboard.down('Alt');
      await page.mouse.move(...(await screen(a)));
      await page.mouse.down();
      await page.mouse.move(...(await screen(b)), { steps: 4 });
      await page.mouse.up();
      await page.keyboard.up('Alt');
      await page.waitForFunction((n) => window.__velmo.getState().docs[0]?.markups.length === n, i + 1);
    }
    assert.deepEqual(errors, []);
    assert.equal(await page.getByTestId('sheet-view').count(), 1, 'the sheet is still shown');
    const styles = await act(() => window.__velmo.getState().docs[0].markups.map((m) => [m.kind, m.style]));
    assert.deepEqual(styles.map(([kind]) => kind), cases.map(([, kind]) => kind));
    const [[, cloud], [, rect], [, line]] = styles;
    assert.deepEqual([rect.opacity, rect.fill, rect.color], [0.5, null, cloud.color], 'the rectangle keeps its opacity; colour and fill are the built-in ones');
    assert.deepEqual([line.head, line.tail], ['none', 'closedArrow']);
  });
});

// The plan's outer walls (page points, y down) and the empty paper right of it.
const WALL = { left: 400, right: 400 + 87.5 * 9, top: 700 };
const RECT = [1500, 300, 400, 300];
const TEXT_AT = [1500, 800];
const WORDS = 'Check beam size';

/** Whether pdftoppm draws page 1 of `file` at `dpi` reddish within a pixel of a page point. */
function redAt(file, dpi) {
  const out = execFileSync('pdftoppm', ['-r', String(dpi), '-f', '1', '-l', '1', file], { maxBuffer: 1 << 28 });
  const [, w, h] = out.subarray(0, 64).toString('latin1').split(/\s+/).map(Number);
  const px = out.subarray(out.length - w * h * 3);
  const k = dpi / 72;
  const reddish = (col, row) => {
    const at = (row * w + col) * 3;
    return px[at] - px[at + 1] > 60 && px[at] - px[at + 2] > 60;
  };
  return ([x, y]) => {
    const [col, row] = [Math.round(x * k), Math.round(y * k)];
    for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) if (reddish(col + dx, row + dy)) return true;
    return false;
  };
}

describe('the same walk in the real window, by keys and pointer only', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  const children = [];
  let dir, app, file, steps;

  before(async () => {
    let display;
    ({ dir, display } = await startWindowDisplay('velmo-walk-window-', children));
    file = path.join(dir, 'Plan A-201.pdf');
    execFileSync(makeFixture, ['imperial-plan', file]);
    app = await startWindow({ display, dir, children, args: [file], probe: probeSource('walk') });
  });

  after(() => endWindowDisplay(children, dir, { killAfterMs: 5000 }));

  it('draws, undoes, redoes and saves with real input; the file holds what was drawn', async () => {
    const { view, sheet, size } = await reported(app.log, 'walk-ready');
    assert.deepEqual(size, [2592, 1728]);
    const xdo = (...args) => app.x('xdotool', args);
    await xdo('windowfocus', '--sync', app.id);
    // Where the page sees the pointer tells where the web view sits on the screen.
    await xdo('mousemove', '300', '300');
    const { client } = await reported(app.log, 'walk-pointer');
    const screen = ([px, py]) => [
      String(Math.round(300 - client[0] + sheet[0] + view.x + px * view.zoom)),
      String(Math.round(300 - client[1] + sheet[1] + view.y + py * view.zoom)),
    ];
    const drag = (a, b) => xdo('mousemove', ...screen(a), 'mousedown', '1', 'mousemove', ...screen([(a[0] + b[0]) / 2, (a[1] + b[1]) / 2]),
      'mousemove', ...screen(b), 'mouseup', '1');

    await xdo('key', 't');
    await xdo('mousemove', ...screen(TEXT_AT), 'click', '1');
    await reported(app.log, 'walk-editing');
    await xdo('type', '--delay', '20', WORDS);
    await xdo('key', 'ctrl+Return');
    await reported(app.log, 'walk-text');
    await xdo('key', 'r');
    await drag([RECT[0], RECT[1]], [RECT[0] + RECT[2], RECT[1] + RECT[3]]);
    await reported(app.log, 'walk-rect');
    // A pixel off each corner of the top wall: the length snaps onto the corners.
    await xdo('key', 'd');
    await drag([WALL.left + 1 / view.zoom, WALL.top - 1 / view.zoom], [WALL.right - 1 / view.zoom, WALL.top + 1 / view.zoom]);
    const drawn = (await reported(app.log, 'walk-drawn')).markups;
    assert.deepEqual(drawn.map((m) => m.kind), ['text', 'rect', 'length']);
    const [text, rect, length] = drawn;
    assert.equal(text.text, WORDS);
    near(text.geom.r[0], TEXT_AT[0], 1.5 / view.zoom, 'text box left');
    near(text.geom.r[1], TEXT_AT[1], 1.5 / view.zoom, 'text box top');
    rect.geom.r.forEach((v, i) => near(v, RECT[i], 1.5 / view.zoom, `rectangle [${i}]`));
    assert.deepEqual(length.geom.pts, [[WALL.left, WALL.top], [WALL.right, WALL.top]]);

    await xdo('key', 'ctrl+z');
    assert.deepEqual((await reported(app.log, 'walk-undone')).markups.map((m) => m.kind), ['text', 'rect']);
    await xdo('key', 'ctrl+shift+z');
    assert.deepEqual((await reported(app.log, 'walk-redone')).markups.map((m) => m.kind), ['text', 'rect', 'length']);
    await xdo('key', 'ctrl+s');
    steps = await reported(app.log, 'walk-saved');
    assert.deepEqual(steps.markups, (await reported(app.log, 'walk-redone')).markups);
    execFileSync('qpdf', ['--check', file]);

    // The file's annotations, in PDF space (y up from the bottom of the 1728 pt page).
    const annots = annotsByPage(file)[0];
    assert.deepEqual(annots.map((a) => a.subtype).sort(), ['/FreeText', '/Line', '/Square']);
    const square = annots.find((a) => a.subtype === '/Square').rect;
    near(square[0], rect.geom.r[0], 3, 'square left');
    near(square[3], 1728 - rect.geom.r[1], 3, 'square top');
    near(square[2] - square[0], rect.geom.r[2], 6, 'square width');
    // poppler draws the rectangle's red edges where they were drawn, and nothing red inside.
    const red = redAt(file, 36);
    const [x, y, w, h] = rect.geom.r;
    for (const p of [[x + w / 2, y], [x + w / 2, y + h], [x, y + h / 2], [x + w, y + h / 2]]) assert.ok(red(p), `red edge at ${p}`);
    assert.ok(!red([x + w / 2, y + h / 2]), 'no red in the middle');
  });

  it('? opens the shortcuts dialog and Escape closes it, from real key presses', async () => {
    assert.ok(steps, 'the walk above saved');
    await app.x('xdotool', ['key', 'question']);
    assert.equal((await reported(app.log, 'walk-shortcuts')).title, 'Keyboard shortcuts');
    await app.x('xdotool', ['key', 'Escape']);
    assert.equal((await reported(app.log, 'walk-closed')).tool, 'length');
  });
});
