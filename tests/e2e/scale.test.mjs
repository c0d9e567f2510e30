// Sheet scales in Chromium against the real back end of `velmo-test`: a house
// plan drawn at 1/8" = 1'-0", its scale set from the status bar's scale
// dialog and calibrated from its dimension line, and a length markup along
// that line measured by the back end in feet and inches.
import { after, afterEach, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startPageSession } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');

// The plan's overall dimension, in page points (y down): 87'-6" at 9 points a foot.
const DIM = { x0: 400, x1: 400 + 87.5 * 9, y: 1300, text: `87'-6"` };
const EIGHTH = `1/8" = 1'-0"`;

function run(cmd, args) {
  const done = spawnSync(cmd, args, { encoding: 'utf8' });
  assert.equal(done.status, 0, `${cmd} ${args.join(' ')}: ${done.stderr}`);
  return done.stdout;
}

describe('sheet scales against the real back end', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, page, act, clearToasts, plan;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-scale-',
      settings: { checkUpdates: false, lengthUnit: 'ftIn', areaUnit: 'ft2', list: false },
      prepare: (dir) => {
        plan = path.join(dir, 'Plan.pdf');
        run(makeFixture, ['imperial-plan', plan]);
      },
    });
    ({ page, act, clearToasts } = session);
  });

  after(() => session?.close());
  const doc = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return d && { id: d.id, view: d.view, scales: d.scales, markups: d.markups, history: d.meta.history };
    });
  const toasts = () => act(() => window.__velmo.getState().toasts.map((t) => [t.title, t.body ?? null]));
  const addLength = (pts) =>
    act((pts) => window.__velmo.actions.addMarkups([{ kind: 'length', page: 0, geom: { t: 'poly', pts } }], false), pts);
  const measures = async () => (await doc()).markups.map((m) => [m.measure.text, m.scale?.label ?? null]);

  async function openPlan() {
    await act((p) => window.__velmo.actions.openPath(p), plan);
    await page.waitForFunction(() => {
      const d = window.__velmo.getState().docs[0];
      return d && d.view && d.meta.load.state === 'ready';
    });
  }

  async function closeAll() {
    await act(() => {
      const { actions, getState } = window.__velmo;
      for (const d of getState().docs) actions.closeDoc(d.id, true);
    });
    await page.waitForFunction(() => window.__velmo.getState().docs.length === 0);
  }

  afterEach(async () => {
    await page.keyboard.press('Escape');
    await act(() => window.__velmo.setState({ dialog: null, calibrate: null, tool: 'select', mode: 'select' }));
    await closeAll();
  });

  it('the dimension line lies where the plan says (checked with pdftotext)', () => {
    const bbox = run('pdftotext', ['-bbox', plan, '-']);
    const word = [...bbox.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">87&apos;-6&quot;<\/word>/g)];
    assert.equal(word.length, 1, 'one overall dimension text');
    const [, x0, y0, x1, y1] = word[0].map(Number);
    // Its text sits centred just above the line.
    assert.ok(Math.abs((x0 + x1) / 2 - (DIM.x0 + DIM.x1) / 2) < 1, `${x0}…${x1}`);
    assert.ok(y1 <= DIM.y && y1 > DIM.y - 12, `${y0}…${y1}`);
  });

  it('sets the sheet scale from the status bar; the length along the dimension line measures 87\'-6"', async () => {
    await openPlan();
    await addLength([[DIM.x0, DIM.y], [DIM.x1, DIM.y]]);
    // Without a scale the back end measures the printed length: 787.5 pt is 10 15/16 in, to the nearest eighth 11.
    assert.deepEqual(await measures(), [[`0'-11"`, null]]);

    await page.locator('.statusbar').getByRole('button', { name: 'No scale set' }).click();
    const dialog = page.getByRole('dialog', { name: 'Page scale' });
    await dialog.waitFor();
    assert.equal(await dialog.locator('.scale-sub').textContent(), 'Sheet 1 · now not set');
    assert.equal(await dialog.getByRole('button', { name: 'Use scale' }).isDisabled(), true);
    await dialog.getByLabel('Choose a scale').selectOption(EIGHTH);
    await clearToasts();
    await dialog.getByRole('button', { name: `Use ${EIGHTH}` }).click();
    await page.waitForFunction(() => window.__velmo.getState().docs[0].scales[0] !== null);

    const d = await doc();
    assert.equal(d.scales[0].label, EIGHTH);
    assert.ok(Math.abs(d.scales[0].mmPerPt - (96 * 25.4) / 72) < 1e-9);
    // The markup already on the sheet followed the new scale.
    assert.deepEqual(await measures(), [[DIM.text, EIGHTH]]);
    assert.deepEqual(d.history.at(-1), 'Set scale');
    assert.deepEqual(await toasts(), [[`Scale set to ${EIGHTH}`, null]]);
    assert.equal(await page.locator('.statusbar').getByRole('button', { name: `Scale ${EIGHTH}` }).count(), 1);
    // A new markup on the sheet measures with it too; a part of the chain, 30'-0".
    await addLength([[DIM.x0, DIM.y - 40], [DIM.x0 + 270, DIM.y - 40]]);
    assert.deepEqual((await measures())[1], [`30'-0"`, EIGHTH]);

    // Undo from the toast puts the old measurement of the first markup back.
    await act(() => window.__velmo.actions.undo()); // the second markup
    await act(() => window.__velmo.actions.undo()); // the scale
    assert.deepEqual(await measures(), [[`0'-11"`, null]]);
    assert.deepEqual((await doc()).scales, [null]);
  });

  it('calibrates from the dimension line picked on the sheet; measuring it gives its length to the inch', async () => {
    await openPlan();
    await addLength([[DIM.x0, DIM.y], [DIM.x1, DIM.y]]);
    // A view at 1.2 pixels a point where both ends of the line fall on whole pixels.
    const { id } = await doc();
    await act((id) => window.__velmo.setState((s) => ({
      docs: s.docs.map((d) => (d.id === id ? { ...d, view: { zoom: 1.2, x: -300, y: 300 - 1300 * 1.2 } } : d)),
    })), id);
    const startCalibrating = async () => {
      await page.locator('.statusbar').getByRole('button', { name: 'No scale set' }).click();
      await page.getByRole('button', { name: 'Calibrate from a known dimension on the drawing' }).click();
    };
    await startCalibrating();
    const hint = page.getByTestId('calibrate-hint');
    await hint.waitFor();
    const FIRST = 'Click one end of a dimension you know · Esc to cancel';
    const SECOND = 'Click the other end of the dimension · Esc to start again';
    const hintReads = (text) =>
      page.waitForFunction((t) => document.querySelector('[data-testid="calibrate-hint"]')?.textContent === t, text);
    await hintReads(FIRST);
    await page.waitForFunction(() => window.__velmo.snap.ready);
    // Screen points of page points; the view shifts as the tool bar comes and goes, so read it afresh.
    let box, view;
    const locate = async () => {
      box = await page.getByTestId('markup-layer').boundingBox();
      view = (await doc()).view;
    };
    const at = (x, y) => [box.x + view.x + x * view.zoom, box.y + view.y + y * view.zoom];
    await locate();
    const picked = () => act(() => window.__velmo.getState().calibrate);
    const drag = async (from, to) => {
      await page.mouse.move(...from);
      await page.mouse.down();
      await page.mouse.move((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, { steps: 4 });
      await page.mouse.move(...to, { steps: 4 });
      await page.mouse.up();
    };

    // Two clicks less than 4 pixels apart pick nothing (Alt places them where pressed).
    await page.keyboard.down('Alt');
    await page.mouse.click(...at(DIM.x0, DIM.y));
    await hintReads(SECOND);
    const [sx, sy] = at(DIM.x0, DIM.y);
    await page.mouse.click(sx + 2, sy + 1);
    await page.keyboard.up('Alt');
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await picked(), null);
    await hintReads(FIRST);

    // Escape drops a first end, a second Escape gives up calibrating.
    await page.mouse.click(...at(DIM.x0, DIM.y));
    await hintReads(SECOND);
    await page.keyboard.press('Escape');
    await hintReads(FIRST);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__velmo.getState().tool === 'length');
    await hint.waitFor({ state: 'detached' });
    await startCalibrating();
    await hint.waitFor();
    await page.waitForFunction(() => window.__velmo.snap.ready);

    // Press at one end, drag, release at the other.
    await locate();
    await drag(at(DIM.x0, DIM.y), at(DIM.x1, DIM.y));
    let dialog = page.getByRole('dialog', { name: 'Calibrate the scale' });
    await dialog.waitFor();
    // 787.5 points of paper: 277.8 mm.
    assert.match(await dialog.locator('.scale-paper').textContent(), /^The two points you picked are 278 mm apart on the paper\./);
    const { a, b } = await picked();
    assert.ok(Math.abs(Math.hypot(b[0] - a[0], b[1] - a[1]) - 787.5) < 1e-3, `${a} ${b}`);
    // Cancel keeps the tool, for picking again at once.
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await act(() => window.__velmo.getState().tool), 'calibrate');
    await hintReads(FIRST);

    // Pressed and released a few pixels off the ends of the extension lines
    // through the dimension line's ends, the pick snaps onto those ends.
    await locate();
    const [px, py] = at(DIM.x0, DIM.y + 4);
    const [rx, ry] = at(DIM.x1, DIM.y + 4);
    await page.mouse.move(px + 2, py + 5);
    await page.waitForSelector('.snap-marker[data-kind="end"]');
    await page.mouse.down();
    await page.mouse.move(rx + 3, ry + 4, { steps: 8 });
    await page.mouse.up();
    dialog = page.getByRole('dialog', { name: 'Calibrate the scale' });
    await dialog.waitFor();
    const snappedPick = await picked();
    const near = (p, q) => Math.abs(p[0] - q[0]) < 1e-3 && Math.abs(p[1] - q[1]) < 1e-3;
    assert.ok(near(snappedPick.a, [DIM.x0, DIM.y + 4]) && near(snappedPick.b, [DIM.x1, DIM.y + 4]), JSON.stringify(snappedPick));
    assert.match(await dialog.locator('.scale-paper').textContent(), /^The two points you picked are 278 mm apart on the paper\./);
    assert.equal(await dialog.getByLabel('Unit').inputValue(), 'ft');
    const field = dialog.getByLabel('Known distance');
    await field.fill('1,5,0');
    assert.equal(await dialog.locator('.scale-result').textContent(), `Enter a distance like 6000, 6 m or 12'6".`);
    assert.equal(await dialog.getByRole('button', { name: 'Use scale' }).isDisabled(), true);
    await field.fill(`87'6"`);
    assert.equal(await dialog.locator('.scale-result').textContent(), 'That makes this sheet 1:96.');
    await field.press('Enter');
    await page.waitForFunction(() => window.__velmo.getState().docs[0].scales[0] !== null);

    const d = await doc();
    assert.equal(d.scales[0].label, '1:96');
    assert.ok(Math.abs(d.scales[0].mmPerPt / ((96 * 25.4) / 72) - 1) < 0.0005, `${d.scales[0].mmPerPt}`);
    assert.deepEqual(await measures(), [[DIM.text, '1:96']]);
    // The tool went back to the last measuring tool.
    assert.equal(await act(() => window.__velmo.getState().tool), 'length');
  });

  it('leaves the measurements already on the sheet alone when told to', async () => {
    await openPlan();
    await addLength([[DIM.x0, DIM.y], [DIM.x1, DIM.y]]);
    await page.locator('.statusbar').getByRole('button', { name: 'No scale set' }).click();
    const dialog = page.getByRole('dialog', { name: 'Page scale' });
    await dialog.getByLabel('Choose a scale').selectOption('1:100');
    await dialog.getByLabel('Update measurements already on this sheet').uncheck();
    await dialog.getByRole('button', { name: 'Use 1:100' }).click();
    await page.waitForFunction(() => window.__velmo.getState().docs[0].scales[0] !== null);
    assert.deepEqual(await measures(), [[`0'-11"`, null]]);

    // Clearing it from the dialog again.
    await page.locator('.statusbar').getByRole('button', { name: 'Scale 1:100' }).click();
    await clearToasts();
    await page.getByRole('dialog', { name: 'Page scale' }).getByRole('button', { name: 'Clear scale' }).click();
    await page.waitForFunction(() => window.__velmo.getState().docs[0].scales[0] === null);
    assert.deepEqual(await toasts(), [['Scale cleared', null]]);
  });
});
