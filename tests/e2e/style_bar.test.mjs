// The quick style bar, the eyedropper, the page-scale button and pasting text
// from the system clipboard, in Chromium against the real back end of
// `velmo-test`: what the page sends is what the back end draws.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, sheetPointer, startPageSession, writeOnePagePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');

// A landscape A4 sheet (842 × 595) with a pure blue block whose top-left
// corner is at (100, 95) in page points (y down) and a black frame.
const CONTENT = '0 0 1 rg 100 300 300 200 re f 0 g 1 w 40 40 762 515 re S';
const BLUE_AT = [250, 200];

describe('quick style bar, eyedropper, page scale and pasted text', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, dir, page, act, toastTitles, clearToasts;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-style-bar-',
      prepare: (folder) => {
        dir = folder;
        writeOnePagePdf(path.join(folder, 'A4L.pdf'), [0, 0, 842, 595], CONTENT);
      },
    });
    ({ page, act, toastTitles, clearToasts } = session);
    await openDrawingInPage(page, path.join(dir, 'A4L.pdf'));
  });

  after(() => session?.close());

  const doc = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { markups: d.markups, settings: s.settings };
    });
  const setTool = (tool) => act((t) => window.__velmo.markup.setTool(t), tool);
  const { screen, clickAt } = sheetPointer(() => page);
  const waitCount = (n) =>
    page.waitForFunction((n) => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).markups.length === n;
    }, n);

  async function dragRect(a, b) {
    const [x0, y0] = await screen(a);
    const [x1, y1] = await screen(b);
    await page.keyboard.down('Alt');
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x1, y1, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.up('Alt');
  }

  it('"L" in the quick style bar draws the next rectangle 1.6 times as wide as the built-in line', async () => {
    await setTool('rect');
    const bar = page.getByRole('group', { name: 'Rectangle style' });
    await bar.getByRole('radio', { name: 'Medium' }).waitFor();
    const before = (await doc()).markups.length;
    await dragRect([500, 300], [600, 380]);
    await waitCount(before + 1);
    const plain = (await doc()).markups.at(-1).style.width;
    await bar.getByRole('radio', { name: 'Large' }).click();
    assert.equal(await bar.getByRole('radio', { name: 'Large' }).getAttribute('aria-checked'), 'true');
    await dragRect([620, 300], [720, 380]);
    await waitCount(before + 2);
    const large = (await doc()).markups.at(-1).style.width;
    assert.ok(Math.abs(large / plain - 1.6) < 0.01, `${large} is 1.6 × ${plain}`);
    await bar.getByRole('button', { name: 'Default' }).click();
    assert.deepEqual((await doc()).settings.toolStyles, {});
  });

  it('picks the line tool\'s start from a panel of the ten ends in four columns; the next line starts with it', async () => {
    await setTool('line');
    await act(() => window.__velmo.setState({ panel: true }));
    const style = page.getByRole('region', { name: 'Line style' });
    const start = style.getByRole('button', { name: /^Start: / });
    await start.click();
    const panel = page.getByRole('dialog', { name: 'Start' });
    const choices = panel.getByRole('button');
    assert.deepEqual(await choices.evaluateAll((list) => list.map((b) => b.getAttribute('aria-label'))), [
      'None', 'Open arrow', 'Closed arrow', 'Reverse open arrow', 'Reverse closed arrow', 'Circle', 'Square', 'Diamond', 'Bar', 'Slash',
    ]);
    const boxes = await choices.evaluateAll((list) => list.map((b) => b.getBoundingClientRect()).map((r) => [Math.round(r.x), Math.round(r.y)]));
    const columns = new Set(boxes.map(([x]) => x));
    const rows = new Set(boxes.map(([, y]) => y));
    assert.equal(columns.size, 4, `the ends lie in four columns: ${JSON.stringify(boxes)}`);
    assert.equal(rows.size, 3);
    await panel.getByRole('button', { name: 'Diamond' }).click();
    await panel.waitFor({ state: 'detached' });
    assert.equal(await style.getByRole('button', { name: 'Start: Diamond' }).count(), 1);
    const before = (await doc()).markups.length;
    await dragRect([500, 420], [640, 470]);
    await waitCount(before + 1);
    assert.equal((await doc()).markups.at(-1).style.head, 'diamond');
    await act(() => window.__velmo.setState({ panel: false }));
  });

  it('the eyedropper takes the blue of the sheet as the tool colour, and Escape gives a pick up', async () => {
    await setTool('rect');
    await clearToasts();
    await page.getByRole('button', { name: /^Rectangle colour: / }).click();
    await page.getByRole('button', { name: 'Pick from the sheet' }).click();
    await page.getByTestId('pick-hint').waitFor();
    const before = (await doc()).markups.length;
    await clickAt(BLUE_AT);
    assert.deepEqual(await toastTitles(), ['Colour picked']);
    assert.equal(await act(() => window.__velmo.getState().toasts[0].body), '#0000FF');
    assert.equal((await doc()).markups.length, before, 'the press picked a colour and drew nothing');
    assert.deepEqual((await doc()).settings.toolStyles.rect.color, [0, 0, 255]);
    assert.deepEqual((await doc()).settings.recentColors[0], [0, 0, 255]);

    await page.getByRole('button', { name: /^Rectangle colour: / }).click();
    await page.getByRole('button', { name: 'Pick from the sheet' }).click();
    await page.keyboard.press('Escape');
    await page.getByTestId('pick-hint').waitFor({ state: 'detached' });
    assert.equal(await act(() => window.__velmo.getState().picking), null);
    await act(() => window.__velmo.actions.patchSettings({ toolStyles: {} }));
  });

  it('the page-scale button shows the sheet scale and opens the scale dialog', async () => {
    const button = page.getByTestId('page-scale');
    assert.equal(await button.textContent(), 'Page scale Not set');
    await act(() => window.__velmo.actions.applyScale([0], { mmPerPt: (25.4 / 72) * 100, label: '1:100' }));
    await page.waitForFunction(() => document.querySelector('[data-testid="page-scale"]').textContent === 'Page scale 1 : 100');
    await button.click();
    await page.getByRole('heading', { name: 'Page scale' }).waitFor();
    await page.keyboard.press('Escape');
  });

  it('text pasted from the system clipboard becomes a text box of the text tool size', async () => {
    await setTool('select');
    await act(() => document.activeElement?.blur());
    const before = (await doc()).markups.length;
    await act(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'Check\tthe door swing on level two');
      window.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await waitCount(before + 1);
    const m = (await doc()).markups.at(-1);
    assert.equal(m.kind, 'text');
    assert.equal(m.text, 'Check    the door swing on level two');
    // On an A4 sheet the text tool's size is 7 pt: the box is sized from it.
    assert.ok(Math.abs(m.geom.r[2] - ('Check    the door swing on level two'.length * 7 * 0.55 + 12)) < 0.01, JSON.stringify(m.geom.r));
    assert.deepEqual(await toastTitles().then((t) => t.at(-1)), 'Pasted as a text box');
  });
});
