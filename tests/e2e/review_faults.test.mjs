// Typed words are never lost on the sheet, in Chromium against the real back
// end of `velmo-test` with the real mouse and keys: what the review panel's
// fields hold goes to the markup however the field is left (a click on the
// sheet, a switch to another drawing, closing the drawing), a saved style's
// new name is in once the user goes on drawing, Escape in a new
// text box keeps its words, and a right click in the middle of a drawing
// leaves the drawing going instead of opening the sheet menu.
import { after, afterEach, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, sheetPointer, startPageSession } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = existsSync(velmoTest) ? false : `no ${velmoTest}`;

describe('typed words and drawings survive what the user does next', { skip }, () => {
  let session, page, act;
  const files = {};
  const pointer = sheetPointer(() => page);

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-review-faults-',
      viewport: { width: 1500, height: 900 },
      prepare: (dir) => {
        for (const name of ['Plan', 'Other']) {
          files[name] = path.join(dir, `${name}.pdf`);
          execFileSync(path.join(buildDir, 'make_fixture'), ['drawing', files[name]]);
        }
      },
    });
    ({ page, act } = session);
  });

  after(() => session?.close());

  afterEach(async () => {
    await page.keyboard.press('Escape');
    await act(() => {
      const { actions, getState, setState } = window.__velmo;
      for (const d of getState().docs) actions.closeDoc(d.id, true);
      setState({ closing: null });
    });
    await page.waitForFunction(() => window.__velmo.getState().docs.length === 0);
  });

  const docNamed = (name) =>
    act((name) => {
      const d = window.__velmo.getState().docs.find((x) => x.name === name);
      return d && { id: d.id, markups: d.markups, dirty: d.meta.dirty, canRedo: d.meta.canRedo };
    }, name);
  const cloud = (x, y) => ({ kind: 'cloud', page: 0, geom: { t: 'poly', pts: [[x, y], [x + 200, y], [x + 200, y + 150], [x, y + 150]] } });
  /** A cloud on Plan.pdf, selected, so the panel shows its details. */
  async function selectedCloud() {
    const created = await act((c) => window.__velmo.actions.addMarkups([c]).then((change) => change.created[0]), cloud(400, 400));
    await page.getByTestId('item-details').waitFor();
    return created;
  }
  const markupOf = async (name, id) => (await docNamed(name)).markups.find((m) => m.id === id);

  it('commits what a panel field holds on a click on the sheet, a switch to another drawing and closing the drawing', async () => {
    await openDrawingInPage(page, files.Other);
    await openDrawingInPage(page, files.Plan);
    const id = await selectedCloud();
    const details = page.getByTestId('item-details');

    // Typed, then a click on an empty part of the sheet: the click clears the selection and the words stay.
    await details.getByLabel('Comment').click();
    await page.keyboard.type('Move the door 300 to the left');
    await pointer.clickAt([1500, 1200]);
    await page.waitForFunction(() => window.__velmo.getState().docs.every((d) => d.sel.length === 0));
    await page.waitForFunction((id) => {
      const d = window.__velmo.getState().docs.find((x) => x.name === 'Plan.pdf');
      return d.markups.find((m) => m.id === id).comment === 'Move the door 300 to the left';
    }, id);

    // Typed, then Ctrl+Tab to the other drawing: the words go to this drawing's markup.
    await act((id) => window.__velmo.actions.setSelection([id]), id);
    await details.getByLabel('Assignee').click();
    await page.keyboard.type('Site team');
    await page.keyboard.press('Control+Tab');
    await page.waitForFunction(() => window.__velmo.getState().docs.find((d) => d.id === window.__velmo.getState().active).name === 'Other.pdf');
    await page.waitForFunction((id) => {
      const d = window.__velmo.getState().docs.find((x) => x.name === 'Plan.pdf');
      return d.markups.find((m) => m.id === id).assignee === 'Site team';
    }, id);
    assert.equal((await docNamed('Other.pdf')).markups.length, 0, 'nothing reached the other drawing');

    // Typed, then the tab's close button: the subject is in before closing, so closing asks to save it.
    await page.getByRole('tab', { name: /Plan\.pdf/ }).click();
    await act((id) => window.__velmo.actions.setSelection([id]), id);
    await act(() => window.__velmo.actions.save());
    await page.waitForFunction(() => !window.__velmo.getState().docs.find((x) => x.name === 'Plan.pdf').meta.dirty);
    await details.getByLabel('Subject').click();
    await page.keyboard.press('Control+a');
    await page.keyboard.type('Door A-10');
    await page.getByRole('button', { name: 'Close Plan.pdf' }).click();
    await page.waitForFunction(() => window.__velmo.getState().closing !== null);
    const plan = await docNamed('Plan.pdf');
    assert.equal(plan.markups.find((m) => m.id === id).subject, 'Door A-10');
    assert.equal(plan.dirty, true, 'the drawing is still open and asks to be saved');
  });

  it('a saved style being renamed takes its new name when the user goes on drawing on the sheet', async () => {
    await openDrawingInPage(page, files.Plan);
    await act(() => window.__velmo.actions.setSetting('savedStyles', [{ id: 'st1', name: 'Services', kind: 'cloud', style: { color: [0, 90, 200] } }]));
    await act(() => window.__velmo.markup.setTool('cloud'));
    await page.getByRole('button', { name: 'More for Services' }).click();
    await page.getByRole('menuitem', { name: 'Rename' }).click();
    const field = page.getByRole('textbox', { name: 'Style name' });
    await field.press('Control+a');
    await page.keyboard.type('Fire services');
    // A drag on the sheet draws a cloud; the name is in before it starts.
    const [x0, y0] = await pointer.screen([1200, 900]);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x0 + 120, y0 + 80, { steps: 4 });
    await page.mouse.up();
    await page.waitForFunction(() => window.__velmo.getState().settings.savedStyles[0]?.name === 'Fire services');
    await field.waitFor({ state: 'detached' });
  });

  it('Escape in a new text box keeps its words; a new box left empty goes in one step', async () => {
    await openDrawingInPage(page, files.Plan);
    await act(() => window.__velmo.markup.setTool('text'));
    const drag = async ([a, b]) => {
      const [x0, y0] = await pointer.screen(a);
      const [x1, y1] = await pointer.screen(b);
      await page.mouse.move(x0, y0);
      await page.mouse.down();
      await page.mouse.move(x1, y1, { steps: 6 });
      await page.mouse.up();
      await page.getByRole('textbox', { name: 'Markup text' }).waitFor();
    };
    await drag([[300, 300], [900, 420]]);
    await page.keyboard.type('Check the fall');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__velmo.getState().editing === null);
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups.some((m) => m.text === 'Check the fall'));
    const texts = async () => (await docNamed('Plan.pdf')).markups.filter((m) => m.kind === 'text').map((m) => m.text);
    assert.deepEqual(await texts(), ['Check the fall']);

    // An empty one goes with Escape: the list is as before.
    await drag([[300, 800], [900, 920]]);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__velmo.getState().editing === null);
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups.filter((m) => m.kind === 'text').length === 1);
    assert.deepEqual(await texts(), ['Check the fall']);
  });

  it('a right click during a polyline or a two-click line opens no menu and the drawing goes on', async () => {
    await openDrawingInPage(page, files.Plan);
    const at = async (p) => pointer.screen(p);
    const menus = () => page.getByRole('menu').count();

    await act(() => window.__velmo.markup.setTool('polyline'));
    for (const p of [[300, 300], [700, 320]]) await pointer.clickAt(p);
    const [rx, ry] = await at([900, 600]);
    await page.mouse.click(rx, ry, { button: 'right' });
    assert.equal(await menus(), 0, 'no sheet menu while drawing');
    const [ex, ey] = await at([900, 700]);
    await page.mouse.dblclick(ex, ey);
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups.some((m) => m.kind === 'polyline'));
    const poly = (await docNamed('Plan.pdf')).markups.find((m) => m.kind === 'polyline');
    assert.equal(poly.geom.pts.length, 3, 'the right click added no point and ended nothing');

    await act(() => window.__velmo.markup.setTool('line'));
    await pointer.clickAt([300, 1000]); // a click without a drag waits for the second end
    await page.mouse.click(rx, ry, { button: 'right' });
    assert.equal(await menus(), 0);
    await pointer.clickAt([900, 1100]);
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups.some((m) => m.kind === 'line'));

    // With nothing being drawn a right click opens the sheet menu.
    await page.mouse.click(rx, ry, { button: 'right' });
    await page.getByRole('menu').first().waitFor();
  });
});
