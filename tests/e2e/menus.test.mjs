// The palette, the toolbar's menus, the right-click menus with their
// customising, the first-start guide and a hand-broken settings file, in
// Chromium against the real back end of `velmo-test`, reached through role
// queries and key presses.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { eventually, openDrawingInPage, startPageSession } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const makeFixture = path.join(buildDir, 'make_fixture');
const skip = !existsSync(velmoTest) && `no ${velmoTest}`;

function run(cmd, args) {
  const done = spawnSync(cmd, args, { encoding: 'utf8' });
  assert.equal(done.status, 0, `${cmd} ${args.join(' ')}: ${done.stderr}`);
}

const settingsFile = (session) => path.join(session.config, 'com.quennid.velmo.test', 'settings.json');
const readSettings = (session) => JSON.parse(readFileSync(settingsFile(session), 'utf8'));

describe('palette, menus and customising against the real back end', { skip }, () => {
  let session, page, act, drawing;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-menus-',
      viewport: { width: 1600, height: 900 },
      prepare: (dir) => {
        drawing = path.join(dir, 'Set.pdf');
        run(makeFixture, ['drawing-set', drawing, '3']);
      },
    });
    ({ page, act } = session);
    await openDrawingInPage(page, drawing);
  });

  after(() => session?.close());

  const active = () => act(() => {
    const s = window.__velmo.getState();
    const d = s.docs.find((x) => x.id === s.active);
    return { page: d.page, zoom: d.view?.zoom ?? null, palette: s.palette, toasts: s.toasts.map((t) => t.title) };
  });

  it('opens the palette with Ctrl+K, runs the highlighted command with Enter, and jumps to a sheet by number', async () => {
    await page.getByTestId('sheet-view').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+k');
    const palette = page.getByRole('dialog', { name: 'Command palette' });
    await palette.waitFor();
    const field = palette.getByRole('combobox', { name: 'Type a command or a sheet' });
    assert.equal(await field.evaluate((el) => el === document.activeElement), true);

    await page.keyboard.type('zoom to 200');
    const options = palette.getByRole('option');
    assert.equal(await options.first().textContent(), 'ViewZoom to 200%');
    await page.keyboard.press('Enter');
    await palette.waitFor({ state: 'detached' });
    await eventually(async () => assert.ok(Math.abs((await active()).zoom - 2) < 1e-9, `zoom ${(await active()).zoom}`));

    await page.keyboard.press('Control+k');
    await page.keyboard.type('3');
    assert.equal(await options.first().textContent(), 'NavigateGo to sheet 3');
    await page.keyboard.press('Enter');
    await eventually(async () => assert.equal((await active()).page, 2));

    // Typing "rdo" finds Redo first; Escape closes without running it.
    await page.keyboard.press('Control+k');
    await page.keyboard.type('rdo');
    assert.equal(await options.first().textContent(), 'EditRedoCtrl Y');
    await page.keyboard.press('ArrowDown');
    assert.equal(await options.nth(1).getAttribute('aria-selected'), 'true');
    await page.keyboard.press('Escape');
    await palette.waitFor({ state: 'detached' });
    assert.equal((await active()).palette, false);

    // A query of blanks finds nothing.
    await page.keyboard.press('Control+k');
    await page.keyboard.type('   ');
    await palette.getByText('No matching command').waitFor();
    await page.keyboard.press('Control+k');
    await palette.waitFor({ state: 'detached' });
  });

  it('reaches the Save menu and the Export review menu from the keyboard', async () => {
    const more = page.getByRole('button', { name: 'More save options' });
    await more.focus();
    await page.keyboard.press('Enter');
    const saveMenu = page.getByRole('menu', { name: 'More save options' });
    await saveMenu.waitFor();
    const focused = () => page.evaluate(() => document.activeElement?.querySelector('.ctx-label')?.textContent ?? null);
    assert.equal(await focused(), 'Save');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'Save as…');
    // "Email a copy…" is there when the back end can hand a copy to a mail program.
    const mail = await act(() => window.__velmo.getState().mail);
    const saveItems = ['Save', 'Save as…', 'Save a copy…', 'Compress (smaller file)…', 'Protect with a password…', ...(mail ? ['Email a copy…'] : [])];
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(), saveItems.at(-1), 'the arrows wrap');
    assert.deepEqual(await saveMenu.getByRole('menuitem').locator('.ctx-label').allTextContents(), saveItems);
    // With a menu open Ctrl+Z does not undo, and Escape gives the focus back.
    await page.keyboard.press('Control+z');
    assert.equal(await saveMenu.count(), 1);
    await page.keyboard.press('Escape');
    await saveMenu.waitFor({ state: 'detached' });
    assert.equal(await more.evaluate((el) => el === document.activeElement), true);

    await session.clearToasts();
    const exportButton = page.getByRole('button', { name: 'Export review' });
    await exportButton.focus();
    await page.keyboard.press('Enter');
    const exportMenu = page.getByRole('menu', { name: 'Export review' });
    await exportMenu.waitFor();
    assert.deepEqual(await exportMenu.getByRole('menuitem').locator('.ctx-label').allTextContents(), [
      'Markups list to Excel (.xlsx)', 'Markups list to CSV', 'Markups summary to PDF', 'PDF with markups (a copy)',
      'Sheets as pictures or text…', 'Print…', 'Copy sheet as a picture',
    ]);
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'Markups list to CSV');
    await page.keyboard.press('Enter');
    await exportMenu.waitFor({ state: 'detached' });
    // The drawing has no markups, so the export says so instead of asking for a file.
    await eventually(async () => assert.deepEqual((await active()).toasts, ['Nothing to export']));
  });

  it('opens the view options as a 288-pixel drop-down under the toolbar row, lined up with its button\'s left edge', async () => {
    const button = page.getByRole('button', { name: 'View options' });
    await button.click();
    const menu = page.getByRole('menu', { name: 'View options' });
    await menu.waitFor();
    const [b, m, bar] = await Promise.all([button.boundingBox(), menu.boundingBox(), page.locator('.main-toolbar').boundingBox()]);
    assert.equal(Math.round(m.width), 288);
    assert.ok(Math.abs(m.x - b.x) < 1, `menu left ${m.x}, button left ${b.x}`);
    assert.ok(m.y >= bar.y + bar.height, 'under the toolbar row');
    assert.deepEqual(await menu.locator('[role^="menuitem"] .ctx-label').allTextContents(), [
      'One page at a time', 'Two pages side by side', 'Two pages, cover on its own',
      'Pages as printed', 'Night (dark pages)', 'Sepia', 'High contrast',
      'Reading ruler', 'Split view (two panes)', 'Present full screen', 'Read aloud from this page',
    ]);
    // Checked states are ticks of check items; the page theme starts as printed.
    assert.equal(await menu.getByRole('menuitemcheckbox', { name: 'Pages as printed' }).getAttribute('aria-checked'), 'true');
    assert.equal(await menu.getByText('Customise this menu…').count(), 0, 'a drop-down has no customising');
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
  });

  it('hides an item through "Customise this menu…"; it stays hidden for later menus and after a reload', async () => {
    await act(() => window.__velmo.view.gotoPage(2));
    const sheetMenu = page.getByRole('menu', { name: 'Sheet 3' });
    const labels = () => sheetMenu.getByRole('menuitem').locator('.ctx-label').allTextContents();
    const view = page.getByTestId('sheet-view');
    await view.click({ button: 'right', position: { x: 300, y: 300 } });
    await sheetMenu.waitFor();
    assert.deepEqual(await labels(), [
      'Sign or add initials…', 'Copy sheet as a picture', 'Copy sheet text', 'Print…', 'Export sheets…',
      'Document properties', 'Document view (pages in one scroll)', 'Undo history…', 'Customise this menu…',
    ]);
    await sheetMenu.getByRole('menuitem', { name: 'Customise this menu…' }).click();
    const dialog = page.getByRole('dialog', { name: 'Customise Sheet 3' });
    await dialog.getByText('Choose what shows when you right-click sheet 3.').waitFor();
    await dialog.getByRole('checkbox', { name: 'Document properties' }).uncheck();
    await dialog.getByRole('checkbox', { name: 'Export sheets…' }).uncheck();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(readSettings(session).menuHidden, { sheet: ['export', 'properties'] });

    await view.click({ button: 'right', position: { x: 300, y: 300 } });
    await sheetMenu.waitFor();
    assert.deepEqual(await labels(), [
      'Sign or add initials…', 'Copy sheet as a picture', 'Copy sheet text', 'Print…',
      'Document view (pages in one scroll)', 'Undo history…', 'Customise this menu…',
    ]);
    await page.keyboard.press('Escape');
    await sheetMenu.waitFor({ state: 'detached' });

    await page.reload();
    await page.waitForFunction(() => window.__velmo?.getState().ready);
    await openDrawingInPage(page, drawing);
    await page.getByTestId('sheet-view').click({ button: 'right', position: { x: 300, y: 300 } });
    const first = page.getByRole('menu', { name: /^Sheet / });
    await first.waitFor();
    const shown = await first.getByRole('menuitem').locator('.ctx-label').allTextContents();
    assert.equal(shown.includes('Document properties') || shown.includes('Export sheets…'), false, shown.join(', '));
    // Show all puts them back.
    await first.getByRole('menuitem', { name: 'Customise this menu…' }).click();
    const again = page.getByRole('dialog', { name: /^Customise Sheet / });
    await again.getByRole('button', { name: 'Show all' }).click();
    assert.equal(await again.getByRole('checkbox', { name: 'Document properties' }).isChecked(), true);
    await again.getByRole('button', { name: 'Save' }).click();
    await again.waitFor({ state: 'detached' });
    assert.deepEqual(readSettings(session).menuHidden, { sheet: [] });
  });
});

describe('first start and a hand-broken settings file', { skip }, () => {
  it('shows the guide on a first start; "Skip setup" writes onboarded 1 and keeps the name', async () => {
    // A settings file without the guide's mark from the start: a first start.
    // (Writing the file again under a running page would race with the page's
    // own settings writes.)
    const session = await startPageSession({
      prefix: 'velmo-guide-',
      prepare: () => {},
      settings: { onboarded: undefined, checkUpdates: false, author: 'Ana' },
    });
    try {
      assert.equal(readSettings(session).onboarded, undefined);
      assert.equal(await session.act(() => window.__velmo.getState().onboarding), true);
      const guide = session.page.getByRole('dialog', { name: 'Welcome to Velmo' });
      await guide.waitFor();
      const next = await guide.getByRole('button', { name: 'Next' }).elementHandle();
      await session.page.waitForFunction((el) => el === document.activeElement, next);
      // The shortcuts are off while the guide shows.
      await session.page.keyboard.press('Control+k');
      assert.equal(await session.act(() => window.__velmo.getState().palette), false);
      await guide.getByRole('button', { name: 'Next' }).click();
      await session.page.getByRole('dialog', { name: 'Your drawings stay here' }).getByRole('button', { name: 'Skip setup' }).click();
      await guide.waitFor({ state: 'detached' });
      await eventually(() => assert.equal(readSettings(session).onboarded, 1));
      assert.equal(readSettings(session).author, 'Ana');
    } finally {
      await session.close();
    }
  });

  it('starts with the fallbacks from a settings file of wrong types and leaves the file as it was', async () => {
    const broken = JSON.stringify({
      onboarded: 1,
      checkUpdates: false,
      lengthUnit: 5,
      areaUnit: 'M2',
      wheel: 'Scroll',
      snap: 'no',
      theme: ['dark'],
      rail: 'off',
      list: 1,
      recentColors: [[300, 0, 0], 'red', [1, 2, 3]],
      menuHidden: 'sheet',
      author: 42,
      docLayout: 'three',
    }, null, 1);
    const session = await startPageSession({ prefix: 'velmo-broken-' });
    try {
      writeFileSync(settingsFile(session), broken);
      await session.page.reload();
      await session.page.waitForFunction(() => window.__velmo?.getState().ready);
      const state = await session.act(() => {
        const s = window.__velmo.getState();
        return { settings: s.settings, theme: s.theme, rail: s.rail, list: s.list, docLayout: s.docLayout, onboarding: s.onboarding };
      });
      assert.deepEqual(state, {
        settings: {
          author: '', lengthUnit: 'mm', areaUnit: 'm2', snap: true, wheel: 'zoom', recentColors: [[1, 2, 3]],
          toolDefaults: {}, toolStyles: {}, savedStyles: [], checkUpdates: false,
        },
        theme: 'system',
        rail: true,
        list: false,
        docLayout: 'single',
        onboarding: false,
      });
      // Opening and closing the settings and a right-click menu (which reads the
      // hidden lists) asks nothing to be written.
      await session.page.getByRole('button', { name: 'Settings' }).click();
      const dialog = session.page.getByRole('dialog', { name: 'Settings' });
      await dialog.getByRole('radio', { name: 'Zooms' }).waitFor();
      assert.equal(await dialog.getByRole('radio', { name: 'Zooms' }).getAttribute('aria-checked'), 'true');
      await dialog.getByRole('button', { name: 'Done' }).click();
      await dialog.waitFor({ state: 'detached' });
      await session.page.waitForTimeout(300);
      assert.equal(readFileSync(settingsFile(session), 'utf8'), broken);
    } finally {
      await session.close();
    }
  });
});
