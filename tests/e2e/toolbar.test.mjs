// The main toolbar at a table of window widths, in Chromium against the real
// back end of `velmo-test` with a drawing set open: one row that never
// scrolls, clips or squeezes a control, no two controls on top of each other,
// and the controls and words that each width shows.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, startDrawingSetSession, startPageSession, writePdf } from './support.mjs';
import { assertFits, measureToolbar } from './toolbar_fit.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = !existsSync(velmoTest) && `no ${velmoTest}`;

// From the app's minimum window width up to a 2,560-pixel screen, with the
// widths on both sides of every step at which the toolbar changes.
const WIDTHS = [500, 639, 640, 800, 899, 900, 1023, 1024, 1280, 1366, 1399, 1400, 1438, 1439, 1450, 1535, 1536, 1599, 1600, 1679, 1680, 1920, 2560];

const MODES = ['Select', 'Markup', 'Measure', 'Compare'];

/**
 * The controls (by accessible name) the toolbar holds at width w, and the
 * controls that show a word beside their icon there.
 */
function expected(w, saveName) {
  const narrow = w < 900;
  const controls = ['Show sheets', ...MODES, 'Sheet picker', saveName, 'More save options'];
  if (w >= 1024) controls.push('Previous sheet', 'Next sheet', 'Zoom out', 'Zoom in');
  if (w >= 640) controls.push('Zoom level, click to fit', 'Sign', 'Undo', 'Redo', 'Review panel');
  if (!narrow) controls.push('Sheet', 'Document', 'View options', 'Page scale', 'Markups list', 'Export review');
  else controls.push('More');
  if (w >= 1536) controls.push('Undo history');
  const words = [];
  if (w >= 1439) words.push(...MODES);
  if (w >= 1536) words.push('Sheet', 'Document');
  if (w >= 1400) words.push('Export review');
  if (w >= 1600) words.push('Page scale');
  if (w >= 1680) words.push('Sign');
  words.push(narrow ? 'More' : saveName);
  return { controls: controls.sort(), words: words.sort() };
}

/** The page at window width w, once the toolbar has followed: what its toolbar shows. */
async function toolbarAt(page, w) {
  await page.setViewportSize({ width: w, height: 900 });
  await page.waitForFunction((width) => window.__velmo.getState().winW === width, w);
  // One frame for the store's change to reach the toolbar.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(measureToolbar);
}

describe('the main toolbar at every window width', { skip }, () => {
  let session, page, drawing;

  before(async () => {
    session = await startDrawingSetSession({ prefix: 'velmo-toolbar-', viewport: { width: 1600, height: 900 } });
    ({ page, drawing } = session);
  });

  after(() => session?.close());

  const atWidth = (w) => toolbarAt(page, w);

  it('fits one row at every width: nothing scrolls, clips, squeezes or overlaps', async () => {
    for (const w of WIDTHS) assertFits(w, await atWidth(w));
  });

  it('shows the controls and the words of each width, the mode icons always', async () => {
    for (const w of WIDTHS) {
      const { controls, dirty } = await atWidth(w);
      const at = `at ${w} px`;
      const want = expected(w, dirty ? 'Save' : 'Saved');
      assert.deepEqual(controls.map((c) => c.name).sort(), want.controls, at);
      assert.deepEqual(controls.filter((c) => c.word).map((c) => c.name).sort(), want.words, at);
      for (const c of controls.filter((x) => MODES.includes(x.name))) {
        assert.ok(c.icon, `${at}: ${c.name} has its icon`);
        if (c.word) assert.equal(c.word, c.name, at);
      }
    }
  });

  it('keeps the modes reachable by name at every width, with their titles and the checked mode', async () => {
    const group = page.getByRole('toolbar', { name: 'Main toolbar' }).getByRole('radiogroup', { name: 'Mode' });
    const titles = { Select: 'Select (V)', Markup: 'Markup (M)', Measure: 'Measure (D)', Compare: 'Compare' };
    for (const w of [500, 1438, 1439]) {
      await atWidth(w);
      for (const name of MODES) {
        const radio = group.getByRole('radio', { name, exact: true });
        assert.equal(await radio.getAttribute('title'), titles[name], `${name} at ${w} px`);
      }
      await group.getByRole('radio', { name: 'Measure', exact: true }).click();
      assert.equal(await page.evaluate(() => window.__velmo.getState().mode), 'measure', `at ${w} px`);
      assert.equal(await group.getByRole('radio', { checked: true }).getAttribute('aria-label'), 'Measure', `at ${w} px`);
      await group.getByRole('radio', { name: 'Select', exact: true }).click();
      assert.equal(await page.evaluate(() => window.__velmo.getState().mode), 'select', `at ${w} px`);
    }
  });

  it('keeps fitting with unsaved changes and an imperial page scale', async () => {
    // Setting the sheet's scale changes the document ("Save" in place of
    // "Saved") and puts the longer imperial label into the page-scale button.
    const scale = `1/8" = 1'-0"`;
    await atWidth(1600);
    await page.getByRole('toolbar', { name: 'Main toolbar' }).getByRole('button', { name: /^Page scale/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Page scale' });
    await dialog.getByLabel('Choose a scale').selectOption(scale);
    await dialog.getByRole('button', { name: `Use ${scale}` }).click();
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return d.scales[0] !== null && d.meta.dirty;
    });
    for (const w of WIDTHS) {
      const shown = await atWidth(w);
      assertFits(w, shown);
      const at = `at ${w} px`;
      assert.deepEqual(shown.controls.map((c) => c.name).sort(), expected(w, 'Save').controls, at);
      if (w >= 900) {
        const button = page.getByRole('toolbar', { name: 'Main toolbar' }).getByRole('button', { name: /^Page scale/ });
        assert.equal((await button.textContent()).replace(/\s+/g, ' ').trim(), `Page scale ${scale}`, at);
      }
    }
  });
});

describe('the main toolbar with long sheet labels on 36 × 24 in sheets', { skip }, () => {
  let session, page;
  const LABELS = ['A-101 GROUND FLOOR PLAN - NORTH WING', 'A-102 FIRST FLOOR PLAN - NORTH WING'];

  before(async () => {
    let file;
    session = await startPageSession({
      prefix: 'velmo-toolbar-labels-',
      viewport: { width: 1600, height: 900 },
      prepare: (dir) => {
        // Two landscape ARCH D sheets (2,592 × 1,728 pt) named by page labels.
        file = path.join(dir, 'Labels.pdf');
        const content = '0 0 1 rg 100 100 400 300 re f';
        writePdf(file, [
          `<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /P (${LABELS[0]}) >> 1 << /P (${LABELS[1]}) >>] >> >>`,
          '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
          '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2592 1728] /Contents 5 0 R >>',
          '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2592 1728] /Contents 5 0 R >>',
          `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
        ]);
      },
    });
    ({ page } = session);
    await openDrawingInPage(page, file);
  });

  after(() => session?.close());

  it('lets the sheet picker give way, and nothing else, at every width', async () => {
    const toolbar = page.getByRole('toolbar', { name: 'Main toolbar' });
    const picker = toolbar.getByRole('combobox', { name: 'Sheet' });
    assert.deepEqual(await picker.locator('option').allTextContents(), LABELS);
    // The widest page-scale text there is, and the longer "Saved": the
    // imperial scale is set, then saved into the file.
    const scale = `1/8" = 1'-0"`;
    await toolbar.getByRole('button', { name: /^Page scale/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Page scale' });
    await dialog.getByLabel('Choose a scale').selectOption(scale);
    await dialog.getByRole('button', { name: `Use ${scale}` }).click();
    await page.waitForFunction(() => window.__velmo.getState().docs[0].meta.dirty);
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => !window.__velmo.getState().docs[0].meta.dirty);
    assert.equal(await toolbar.getByRole('button', { name: 'Saved', exact: true }).count(), 1);
    for (const w of WIDTHS) {
      const shown = await toolbarAt(page, w);
      assertFits(w, shown);
      const { width } = shown.controls.find((c) => c.name === 'Sheet picker').box;
      assert.ok(width >= 72 - 0.5 && width <= 180 + 0.5, `at ${w} px the sheet picker is ${width} px wide`);
    }
    // With room to spare the picker takes its full width.
    const wide = (await page.evaluate(measureToolbar)).controls.find((c) => c.name === 'Sheet picker').box.width;
    assert.ok(Math.abs(wide - 180) < 0.5, `at 2,560 px the sheet picker is ${wide} px wide`);
  });
});
