// The tool row under the main toolbar, in Chromium against the real back end
// of `velmo-test` with a drawing set open: every button of the markup and
// measuring rows shows its own drawn icon, its word beside it only in windows
// from 1,536 pixels, keeps its word as its accessible name and its title at
// every width, and the buttons come in the tool table's order. The row
// scrolls sideways when it is too narrow and never squeezes a button.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startDrawingSetSession } from './support.mjs';
import { assertFits, measureToolbar, measureToolRow } from './toolbar_fit.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = !existsSync(velmoTest) && `no ${velmoTest}`;

// [accessible name, title] of each button in row order.
const ROWS = {
  Markup: {
    toolbar: 'Markup tools',
    buttons: [
      ['Cloud', 'Cloud (C)'],
      ['Callout', 'Callout (Q)'],
      ['Text', 'Text (T)'],
      ['Arrow', 'Arrow (A)'],
      ['Line', 'Line (L)'],
      ['Rectangle', 'Rectangle (R)'],
      ['Ellipse', 'Ellipse (E)'],
      ['Polyline', 'Polyline (I)'],
      ['Polygon', 'Polygon (G)'],
      ['Pen', 'Pen (P)'],
      ['Highlight', 'Highlight (H)'],
      ['Strike', 'Strike'],
      ['Underline', 'Underline (U)'],
      ['Note', 'Note (N)'],
      ['Stamp', 'Stamp (B)'],
      ['Tick', 'Tick'],
      ['Cross', 'Cross'],
      ["Today's date", "Today's date"],
      ['Sign', 'Sign: draw, type or a photo of your signature or initials'],
      ['Edit text', 'Edit text'],
      ['Redact', 'Redact: mark areas or text to remove'],
    ],
  },
  Measure: {
    toolbar: 'Measuring tools',
    buttons: [
      ['Length', 'Length (D)'],
      ['Polylength', 'Polylength (Shift D)'],
      ['Area', 'Area (Shift A)'],
      ['Count', 'Count (K)'],
      ['Angle', 'Angle (Shift G)'],
      ['Radius', 'Radius'],
      ['Calibrate', 'Calibrate: click two points a known distance apart'],
      ['Snap', "Snap to the drawing's lines (S). Hold Alt to place freely."],
    ],
  },
};

async function atWidth(page, w) {
  await page.setViewportSize({ width: w, height: 900 });
  await page.waitForFunction((width) => window.__velmo.getState().winW === width, w);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

async function chooseMode(page, mode) {
  await page.getByRole('toolbar', { name: 'Main toolbar' }).getByRole('radio', { name: mode, exact: true }).click();
  await page.getByRole('toolbar', { name: ROWS[mode].toolbar }).waitFor();
}

describe('the tool row of the markup and measure modes', { skip }, () => {
  let session, page;

  before(async () => {
    session = await startDrawingSetSession({ prefix: 'velmo-tool-row-', viewport: { width: 1600, height: 900 } });
    ({ page } = session);
  });

  after(() => session?.close());

  for (const mode of ['Markup', 'Measure']) {
    it(`${mode}: the buttons in table order, each with its own drawn icon, words from 1,536 px`, async () => {
      await chooseMode(page, mode);
      const { toolbar, buttons: want } = ROWS[mode];
      for (const w of [1535, 1536]) {
        await atWidth(page, w);
        const at = `${mode} at ${w} px`;
        const { buttons } = await page.evaluate(measureToolRow, toolbar);
        assert.deepEqual(buttons.map((b) => [b.name, b.title]), want, at);
        for (const b of buttons) {
          assert.ok(b.paths.length > 0 && b.paths.every((d) => /^M[\d.\s-]/.test(d)), `${at}: ${b.name} has a drawn icon`);
          assert.equal(b.word, w >= 1536 ? b.name : '', `${at}: the word of ${b.name}`);
        }
        // No two buttons share a drawing.
        const drawings = buttons.map((b) => b.paths.join(' '));
        assert.equal(new Set(drawings).size, drawings.length, `${at}: every icon is its own`);
        // Found by role and name, with or without the word beside the icon.
        const row = page.getByRole('toolbar', { name: toolbar });
        for (const [name] of want) assert.equal(await row.getByRole('button', { name, exact: true }).count(), 1, `${at}: ${name}`);
      }
    });
  }

  it('a tool button runs its tool and is pressed while it is current, icon-only as with its word', async () => {
    await chooseMode(page, 'Markup');
    const row = page.getByRole('toolbar', { name: 'Markup tools' });
    for (const [w, name, tool] of [
      [1535, 'Polygon', 'polygon'],
      [1536, 'Edit text', 'edittext'],
      [1535, 'Redact', 'redact'],
    ]) {
      await atWidth(page, w);
      const button = row.getByRole('button', { name, exact: true });
      await button.click();
      assert.equal(await page.evaluate(() => window.__velmo.getState().tool), tool, `${name} at ${w} px`);
      assert.equal(await button.getAttribute('aria-pressed'), 'true', `${name} at ${w} px`);
    }
    await page.evaluate(() => window.__velmo.markup.setTool('select'));
  });

  it('never squeezes or overlaps a button, scrolls sideways when too narrow, and leaves the main toolbar fitting', async () => {
    for (const mode of ['Markup', 'Measure']) {
      await chooseMode(page, mode);
      for (const w of [1024, 1535, 1536, 2560]) {
        await atWidth(page, w);
        const at = `${mode} at ${w} px`;
        assertFits(w, await page.evaluate(measureToolbar));
        const { buttons, row } = await page.evaluate(measureToolRow, ROWS[mode].toolbar);
        assert.equal(row.overflowX, 'auto', at);
        // One line of buttons: all at the same height.
        assert.equal(new Set(buttons.map((b) => Math.round(b.box.top))).size, 1, `${at}: the buttons wrap`);
        for (const b of buttons) {
          assert.ok(!b.clipped, `${at}: the content of ${b.name} is cut off`);
          assert.ok(b.box.width >= 31.5, `${at}: ${b.name} is ${b.box.width} px wide`);
          assert.ok(b.box.top >= row.top && b.box.bottom <= row.bottom, `${at}: ${b.name} lies outside the row`);
        }
        for (let i = 1; i < buttons.length; i++) {
          const [a, b] = [buttons[i - 1].box, buttons[i].box];
          assert.ok(b.left >= a.right - 0.5, `${at}: ${buttons[i - 1].name} and ${buttons[i].name} overlap`);
        }
        // The last button can be brought into view and used.
        const last = buttons.at(-1).name;
        const button = page.getByRole('toolbar', { name: ROWS[mode].toolbar }).getByRole('button', { name: last, exact: true });
        await button.scrollIntoViewIfNeeded();
        const shown = await button.boundingBox();
        assert.ok(shown.x >= 0 && shown.x + shown.width <= w, `${at}: ${last} scrolls into view`);
      }
    }
    await page.evaluate(() => window.__velmo.markup.setTool('select'));
  });
});
