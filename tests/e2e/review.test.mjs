// The markups list, the review panel's details and the style editor in
// Chromium against the real back end of `velmo-test`: markups are added
// through the back end's markup command, and every change made in the list or
// the panel goes back through it and can be undone.
import { after, afterEach, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { startPageSession } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');

// The list's columns and the list width from which each shows.
const COLUMNS = [
  ['#', 0], ['Sheet', 760], ['Type', 660], ['Subject', 0], ['Comment', 0], ['Value', 480], ['Status', 0],
  ['Assignee', 980], ['Author', 1120], ['Date', 1240],
];
const MM_PER_PT = 25.4 / 72;

function run(cmd, args) {
  const done = spawnSync(cmd, args, { encoding: 'utf8' });
  assert.equal(done.status, 0, `${cmd} ${args.join(' ')}: ${done.stderr}`);
}

describe('markups list and review panel against the real back end', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let session, dir, page, act, drawing;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-review-',
      settings: { checkUpdates: false, lengthUnit: 'm', author: 'Ana' },
      viewport: { width: 1500, height: 900 },
      prepare: (dir) => {
        drawing = path.join(dir, 'Plan.pdf');
        run(makeFixture, ['drawing', drawing]);
      },
    });
    ({ dir, page, act } = session);
  });

  after(() => session?.close());

  const state = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { markups: d.markups, sel: d.sel, history: d.meta.history };
    });
  const add = (drafts) => act((drafts) => window.__velmo.actions.addMarkups(drafts, false), drafts);
  const list = () => page.getByRole('region', { name: 'Markups list' });
  const bodyRows = () => list().locator('.list-body [role="row"]');
  const column = (n) => bodyRows().evaluateAll((rows, n) => rows
    .sort((a, b) => Number(a.dataset.row) - Number(b.dataset.row))
    .map((r) => r.children[n].textContent), n);
  const length = (mm, subject) => ({
    kind: 'length', page: 0, subject, geom: { t: 'poly', pts: [[100, 100], [100 + mm / MM_PER_PT, 100]] },
  });
  const cloud = (x, y, subject, comment) => ({
    kind: 'cloud', page: 0, subject, comment, geom: { t: 'poly', pts: [[x, y], [x + 40, y], [x + 40, y + 30], [x, y + 30]] },
  });

  async function openDrawing() {
    await act((p) => window.__velmo.actions.openPath(p), drawing);
    await page.waitForFunction(() => {
      const d = window.__velmo.getState().docs[0];
      return d && d.view && d.meta.load.state === 'ready';
    });
  }

  afterEach(async () => {
    await act(() => {
      const { actions, getState, setState } = window.__velmo;
      for (const d of getState().docs) actions.closeDoc(d.id, true);
      setState({ list: false });
    });
    await page.waitForFunction(() => window.__velmo.getState().docs.length === 0);
    await page.setViewportSize({ width: 1500, height: 900 });
  });

  it('shows the columns that fit, sorts, filters and totals what it shows', async () => {
    await openDrawing();
    await add([
      length(2500, 'Wall run'),
      cloud(400, 400, 'Door A-10', 'Swing the other way'),
      length(1500, 'Duct run'),
      cloud(600, 400, 'Door A-2', ''),
    ]);
    await page.locator('.statusbar').getByRole('button', { name: 'Markups list', exact: true }).click();
    await list().waitFor();
    assert.equal(await list().getByTestId('list-count').textContent(), '4 of 4');
    assert.deepEqual(await list().getByTestId('list-totals').locator('span').allTextContents(), ['Length 4.00 m']);

    // Columns by the list's width, at two window widths and with the panel off.
    for (const [width, panel] of [[1500, true], [1000, true], [1500, false], [760, false]]) {
      await page.setViewportSize({ width, height: 900 });
      await act((panel) => window.__velmo.setState({ panel }), panel);
      await page.waitForTimeout(50); // one resize observation
      const listWidth = await list().evaluate((el) => el.clientWidth);
      const headers = (await list().getByRole('columnheader').allTextContents()).map((h) => h.replace(/ [↑↓]$/, ''));
      assert.deepEqual(headers, COLUMNS.filter(([, from]) => listWidth >= from).map(([h]) => h), `at ${listWidth} px`);
    }
    await page.setViewportSize({ width: 1500, height: 900 });

    // Sorted by number; Value puts the unmeasured first, then reverses the whole order.
    assert.deepEqual(await column(0), ['01', '02', '03', '04']);
    const value = list().getByRole('columnheader', { name: 'Value' });
    await value.getByRole('button').click();
    assert.equal(await value.getAttribute('aria-sort'), 'ascending');
    assert.deepEqual(await column(0), ['02', '04', '03', '01']);
    await value.getByRole('button').click();
    assert.equal(await value.getAttribute('aria-sort'), 'descending');
    assert.deepEqual(await column(0), ['01', '03', '04', '02']);
    // Natural order of text: A-2 before A-10.
    await list().getByRole('columnheader', { name: 'Subject' }).getByRole('button').click();
    assert.deepEqual((await column(3)).slice(0, 2), ['Door A-2', 'Door A-10']);

    await list().getByLabel('Filter markups').fill('  door a-1');
    assert.deepEqual(await column(3), ['Door A-10']);
    assert.equal(await list().getByTestId('list-count').textContent(), '1 of 4');
    assert.deepEqual(await list().getByTestId('list-totals').locator('span').allTextContents(), []);
    await list().getByLabel('Filter markups').fill('swing');
    assert.deepEqual(await column(3), ['Door A-10']); // found by its comment
    await list().getByLabel('Filter markups').fill('nothing like this');
    assert.equal(await list().locator('.list-empty').textContent(), 'No markups match these filters.');
    assert.equal(await list().getByRole('button', { name: 'CSV' }).isDisabled(), true);
    await list().getByLabel('Filter markups').fill('');

    // Export: the save dialog's answer goes to the back end, which writes the workbook.
    const excel = list().getByRole('button', { name: 'Excel' });
    assert.notEqual(await excel.getAttribute('aria-disabled'), 'true');
    const dest = path.join(dir, 'Review markups.xlsx');
    const saveDialog = (url) => decodeURIComponent(url.pathname).endsWith('/ipc/plugin:dialog|save');
    await page.route(saveDialog, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(dest) }));
    await excel.click();
    await page.getByText('Exported 4 markups').waitFor();
    assert.equal(readFileSync(dest).subarray(0, 2).toString('latin1'), 'PK');
    await page.unroute(saveDialog);

    // Units come back from the back end: feet and inches after the change.
    await act(() => window.__velmo.actions.setSetting('lengthUnit', 'ftIn'));
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups[0].measure.text.includes("'"));
    assert.deepEqual(await list().getByTestId('list-totals').locator('span').allTextContents(), [`Length 13'-1 1/2"`]);
    await act(() => window.__velmo.actions.setSetting('lengthUnit', 'm'));

    // The status filter and the scope.
    await list().getByLabel('Status filter').selectOption('Resolved');
    assert.equal(await list().locator('.list-empty').textContent(), 'No markups match these filters.');
  });

  it('with 5,000 markups only the rows in view exist in the page, also after scrolling to the end', async () => {
    await openDrawing();
    const drafts = [];
    for (let i = 0; i < 5000; i++) drafts.push(cloud(60 + (i % 50) * 44, 60 + Math.floor(i / 50) * 15, `Item ${i + 1}`, ''));
    await add(drafts);
    await act(() => window.__velmo.actions.toggleList());
    await list().waitFor();
    assert.equal(await list().getByTestId('list-count').textContent(), '5000 of 5000');
    const body = list().locator('.list-body');
    const visible = await body.evaluate((el) => el.clientHeight);
    const most = Math.ceil(visible / 32) + 1 + 5;
    const drawn = await bodyRows().count();
    assert.ok(drawn > 0 && drawn <= most, `${drawn} rows drawn for ${visible} px`);
    assert.equal(await body.evaluate((el) => el.scrollHeight), 5000 * 32);

    await body.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.waitForFunction(() => document.querySelector('.list-body [data-row="4999"]'));
    const after = await bodyRows().count();
    assert.ok(after <= most + 5, `${after} rows drawn at the end`);
    assert.equal((await column(0)).at(-1), '5000');
    assert.equal(await list().locator('[data-row="0"]').count(), 0);
  });

  it('a row click shows the details; status, replies and fields go through the back end and undo', async () => {
    await openDrawing();
    await add([cloud(400, 400, 'Door swing', ''), length(1500, 'Duct run'), cloud(500, 500, 'Stair', '')]);
    await act(() => window.__velmo.actions.toggleList());
    await bodyRows().nth(1).click();
    const details = page.getByTestId('item-details');
    await details.waitFor();
    assert.equal(await details.getByRole('heading', { level: 2 }).textContent(), 'Review item 02');
    assert.equal(await details.getByTestId('measure-card').locator('strong').textContent(), '1.50 m');
    assert.equal(await details.getByTestId('measure-card').locator('small').textContent(), 'No scale set: shown at 1:1');

    await details.getByRole('radio', { name: 'Resolved' }).click();
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups[1].status === 'Resolved');
    assert.equal(await details.getByRole('radio', { name: 'Resolved' }).getAttribute('aria-checked'), 'true');
    assert.equal(await list().locator('[data-row="1"] .status-badge').textContent(), 'Resolved');

    await details.getByLabel('Comment').fill('Check the fall');
    await details.getByLabel('Assignee').click(); // leaving the comment commits it
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups[1].comment === 'Check the fall');

    assert.equal(await details.getByRole('button', { name: 'Send reply' }).isDisabled(), true);
    await details.getByLabel('Reply', { exact: true }).fill('Done on site');
    await details.getByRole('button', { name: 'Send reply' }).click();
    await details.getByText('Replies (1)').waitFor();
    assert.equal(await details.locator('.reply p').textContent(), 'Done on site');
    assert.match(await details.locator('.reply small').textContent(), /^Ana · /);
    assert.deepEqual((await state()).history.slice(-3), ['Change status', 'Edit details', 'Reply']);

    await act(() => window.__velmo.actions.undo());
    await details.getByText('Replies', { exact: true }).waitFor();
    await act(() => window.__velmo.actions.undo());
    assert.equal(await details.getByLabel('Comment').inputValue(), '');

    // Two selected: one status switch for both, neither filled while they differ.
    await act(() => window.__velmo.actions.setSelection([1, 2]));
    const several = page.getByTestId('selection-details');
    assert.equal(await several.getByRole('heading', { level: 2 }).textContent(), '2 items selected');
    assert.deepEqual(await several.getByRole('radio').evaluateAll((b) => b.map((x) => x.getAttribute('aria-checked'))), ['false', 'false']);
    await several.getByRole('radio', { name: 'Open' }).click();
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups.slice(0, 2).every((m) => m.status === 'Open'));
  });

  it('the style editor sends in-range changes as one undoable update; other input changes nothing', async () => {
    await openDrawing();
    await add([cloud(400, 400, 'Door swing', '')]);
    await act(() => window.__velmo.actions.setSelection([1]));
    const appearance = page.getByTestId('appearance');
    await appearance.waitFor();
    const before = (await state()).markups[0].style;
    const width = appearance.getByLabel('Line width', { exact: true });
    assert.equal(await width.inputValue(), before.width.toFixed(2));
    const history = async () => (await state()).history;
    const steps = (await history()).length;
    // The field takes a new stored width on the render after the store's, so
    // it is read once it has caught up.
    const widthShows = (text) =>
      page.waitForFunction(
        (text) => document.querySelector('[data-testid="appearance"] input[aria-label="Line width"]')?.value === text,
        text,
      );

    // Not a number: the shown value comes back and nothing is sent.
    await width.fill('thick');
    await width.press('Enter');
    assert.equal(await width.inputValue(), before.width.toFixed(2));
    assert.equal((await history()).length, steps);

    // Above the range: kept at its top, 50 pt.
    await width.fill('80');
    await width.press('Enter');
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups[0].style.width === 50);
    await widthShows('50.00');
    assert.equal(await width.inputValue(), '50.00');
    assert.equal((await history()).at(-1), 'Change style');

    // A colour typed in hex: an invalid one is never applied.
    await appearance.getByRole('button', { name: /^Colour: #/ }).click();
    const hex = page.getByLabel('Hex colour');
    await hex.fill('GG12');
    await hex.press('Enter');
    assert.deepEqual((await state()).markups[0].style.color, before.color);
    await hex.fill('#2563eb');
    await hex.press('Enter');
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups[0].style.color[2] === 235);
    assert.deepEqual((await state()).markups[0].style.color, [37, 99, 235]);

    // A drag on the colour wheel to its rim at the right: the red hue at full strength, applied on release.
    await appearance.getByRole('button', { name: /^Colour: #/ }).click();
    const wheel = page.getByRole('slider', { name: /^Colour wheel\./ });
    const box = await wheel.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 1, box.y + box.height / 2, { steps: 3 });
    assert.deepEqual((await state()).markups[0].style.color, [37, 99, 235], 'nothing is sent while dragging');
    await page.mouse.up();
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups[0].style.color[2] < 10);
    const [r, g] = (await state()).markups[0].style.color;
    assert.ok(r === 235 && g < 10, `${r} ${g}`); // the brightness of the blue it had
    await page.keyboard.press('Escape');

    await act(() => window.__velmo.actions.undo());
    await act(() => window.__velmo.actions.undo());
    await act(() => window.__velmo.actions.undo());
    const back = (await state()).markups[0].style;
    assert.deepEqual([back.width, back.color], [before.width, before.color]);
    await widthShows(before.width.toFixed(2));
    assert.equal(await width.inputValue(), before.width.toFixed(2));
  });

  it('the tool style of new markups, a saved style and applying it to a markup', async () => {
    await openDrawing();
    await add([cloud(400, 400, 'Door swing', '')]);
    await act(() => window.__velmo.setState({ mode: 'markup', tool: 'cloud' }));
    const section = page.getByRole('region', { name: 'Cloud style' });
    await section.waitFor();
    const width = section.getByLabel('Line width', { exact: true });
    await width.fill('3');
    await width.press('Enter');
    // On this A1 sheet a display unit is 2.919: 3 pt is kept as 1.028 units a sheet.
    await page.waitForFunction(() => window.__velmo.getState().settings.toolStyles.cloud?.widthU === 1.028);
    await section.getByRole('button', { name: 'Dashed' }).click();
    await section.getByRole('button', { name: 'Save as style…' }).click();
    const name = section.getByLabel('Style name');
    assert.equal(await name.inputValue(), 'Red dashed cloud');
    await name.fill('Services');
    await section.getByRole('button', { name: 'Save style' }).click();
    const saved = await act(() => window.__velmo.getState().settings.savedStyles);
    assert.deepEqual(saved.map((s) => [s.name, s.kind, s.style.widthU, s.style.line]), [['Services', 'cloud', 1.028, 'dashed']]);
    const toast = await act(() => window.__velmo.getState().toasts.at(-1));
    assert.deepEqual([toast.title, toast.body], ['Saved "Services"', 'Pick it from the cloud tool any time.']);

    // The markup drawn before takes the saved style through one update.
    await act(() => window.__velmo.setState({ mode: 'select', tool: 'select' }));
    await act(() => window.__velmo.actions.setSelection([1]));
    await page.getByTestId('appearance').getByTitle('Restyle with "Services"').click();
    await page.waitForFunction(() => window.__velmo.getState().docs[0].markups[0].style.line === 'dashed');
    assert.equal((await state()).history.at(-1), 'Change style');
  });
});
