// The PDF editor's window-wide keys in Chromium against its real back end:
// one case per key (or pair of keys), each pressed on real documents opened
// through the test host, with what the key does checked where it shows: the
// page's state, the back end's document state, the written file, the
// toolbar. The keys of ostrane_root and ostrane_chrome are not repeated here.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { hostCommand, startPageSession, writeA4Lines } from './support.mjs';

let session;
const files = {};
const ids = {};
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-keys-',
    prepare: (dir) => {
      for (const [name, pages] of [['plan', 6], ['notes', 2], ['spec', 3]]) writeA4Lines((files[name] = path.join(dir, `${name}.pdf`)), pages);
    },
  });
  session.page.on('pageerror', (e) => assert.fail(`page error: ${e.message}`));
  for (const name of ['plan', 'notes', 'spec']) {
    await session.act((p) => window.__ostrane.actions.openPath(p), files[name]);
    ids[name] = await session.act((p) => window.__ostrane.getState().docs.find((d) => d.path === p)?.id ?? null, files[name]);
    assert.ok(ids[name], `${name}.pdf did not open`);
  }
});
after(() => session?.close());

const app = (fn, arg) => session.act(fn, arg);
const view = () => app(() => {
  const s = window.__ostrane.getState();
  const d = s.docs.find((x) => x.id === s.active);
  return {
    active: s.active, mode: s.mode, rail: s.rail, dialog: s.dialog,
    toasts: s.toasts.map((t) => [t.kind, t.title]),
    doc: d && { page: d.page, sel: d.sel, dirty: d.dirty, canUndo: d.canUndo, canRedo: d.canRedo, pages: d.pages.length, search: d.search && { index: d.search.index, hits: d.search.hits.length, done: d.search.done } },
  };
});
const until = async (check, what, limitMs = 10_000) => {
  for (const end = Date.now() + limitMs; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) if (await check()) return;
  assert.fail(`never: ${what} (${JSON.stringify(await view())})`);
};
const backEnd = (doc) => hostCommand(session.base, 'doc_state', { doc });
const press = (keys) => session.page.keyboard.press(keys);
/** Makes `name` the active document, in `mode`, with nothing open over it. */
const onDoc = async (name, mode = 'read') => {
  await app(([id, mode]) => window.__ostrane.setState({ active: id, view: 'pdf', mode, dialog: null, toasts: [], palette: false }), [ids[name], mode]);
  await session.page.evaluate(() => document.activeElement instanceof HTMLElement && document.activeElement.blur());
};

beforeEach(() => app(() => window.__ostrane.setState({ dialog: null, toasts: [], palette: false, find: false })));

describe('window keys', () => {
  test('Ctrl Tab and Ctrl Shift Tab go to the next and the previous tab, round the ends', async () => {
    await onDoc('spec');
    for (const [keys, to] of [['Control+Shift+Tab', 'notes'], ['Control+Shift+Tab', 'plan'], ['Control+Shift+Tab', 'spec'], ['Control+Tab', 'plan']]) {
      await press(keys);
      assert.equal((await view()).active, ids[to], `${keys} to ${to}`);
    }
  });

  test('Ctrl B hides the side rail and shows it again, and the choice is stored', async () => {
    await onDoc('plan');
    const shown = (await view()).rail;
    await press('Control+b');
    assert.equal((await view()).rail, !shown);
    await until(async () => (await hostCommand(session.base, 'get_settings', {})).rail === !shown, 'the rail choice stored');
    await press('Control+b');
    assert.equal((await view()).rail, shown);
  });

  test('Ctrl Shift B bookmarks the current page in the document', async () => {
    await onDoc('plan');
    await press('End');
    assert.equal((await view()).doc.page, 5);
    await press('Control+Shift+B');
    await until(async () => (await backEnd(ids.plan)).steps.length === 1, 'the bookmark step');
    const tree = await hostCommand(session.base, 'outline_tree', { doc: ids.plan });
    assert.deepEqual(tree.map((b) => [b.title, b.page]), [['Page 6', 5]]);
    // Undo acts once the page has the step too, not only the back end.
    await until(async () => (await view()).doc.canUndo, 'the step in the page');
    await press('Home');
    await press('Control+z');
    await until(async () => (await backEnd(ids.plan)).steps.length === 0, 'the bookmark undone');
    assert.deepEqual(await hostCommand(session.base, 'outline_tree', { doc: ids.plan }), []);
  });
});

describe('document keys', () => {
  test('Ctrl Shift S saves a copy where the save dialog says and leaves the document as it was', async () => {
    await onDoc('notes');
    const dest = path.join(session.dir, 'notes copy.pdf');
    let asked = null;
    await session.page.route(/\/ipc\/plugin(%3A|:)dialog(%7C|\|)save$/, (route) => {
      asked = JSON.parse(route.request().postData());
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(dest) });
    });
    try {
      await press('Control+Shift+S');
      await until(async () => (await view()).toasts.length > 0, 'the copy toast');
    } finally {
      await session.page.unroute(/\/ipc\/plugin(%3A|:)dialog(%7C|\|)save$/);
    }
    assert.equal(asked.defaultPath, path.join(session.dir, 'notes copy.pdf'));
    assert.deepEqual((await view()).toasts, [['success', 'Copy saved']]);
    assert.ok(existsSync(dest));
    execFileSync('qpdf', ['--check', dest]);
    assert.equal(execFileSync('qpdf', ['--show-npages', dest], { encoding: 'utf8' }).trim(), '2');
    assert.equal((await backEnd(ids.notes)).path, files.notes, 'a copy keeps the document on its own file');
  });

  test('Ctrl P opens the print dialog and Ctrl D the document properties', async () => {
    for (const [keys, dialog] of [['Control+p', 'print'], ['Control+d', 'properties']]) {
      await onDoc('plan');
      await press(keys);
      assert.equal((await view()).dialog, dialog, keys);
    }
  });

  test('Ctrl [ turns the current page left; Ctrl Z, Ctrl Y and Ctrl Shift Z undo and redo it on the back end', async () => {
    await onDoc('spec');
    const first = async () => (await backEnd(ids.spec)).pages[0];
    assert.deepEqual([(await first()).w, (await first()).h], [595, 842]);
    const cases = [
      ['Control+[', [842, 595], { canUndo: true, canRedo: false }],
      ['Control+z', [595, 842], { canUndo: false, canRedo: true }],
      ['Control+y', [842, 595], { canUndo: true, canRedo: false }],
      ['Control+z', [595, 842], { canUndo: false, canRedo: true }],
      ['Control+Shift+Z', [842, 595], { canUndo: true, canRedo: false }],
    ];
    for (const [keys, size, flags] of cases) {
      await press(keys);
      const reached = async () => {
        const state = await backEnd(ids.spec);
        return JSON.stringify([[state.pages[0].w, state.pages[0].h], { canUndo: state.canUndo, canRedo: state.canRedo }]) === JSON.stringify([size, flags]);
      };
      await until(reached, `${keys}: page 1 ${size.join(' x ')}, ${JSON.stringify(flags)}`);
      // Both flags: the next key is only acted on once the page knows there is a step to undo or redo.
      await until(async () => {
        const { canUndo, canRedo } = (await view()).doc;
        return canUndo === flags.canUndo && canRedo === flags.canRedo;
      }, `${keys} in the page`);
    }
    // The page was turned left: a quarter turn of 270 degrees.
    await press('Control+s');
    await until(async () => !(await view()).doc.dirty, 'saved');
    assert.match(execFileSync('pdfinfo', ['-f', '1', '-l', '1', files.spec], { encoding: 'utf8' }), /^Page\s+1 rot:\s+270$/m);
  });

  test('Ctrl Alt Z shows the undo history of the document', async () => {
    await onDoc('spec');
    await press('Control+Alt+z');
    const menu = session.page.getByRole('menu', { name: 'Undo history' });
    await menu.waitFor();
    assert.ok((await menu.getByRole('menuitem').count()) >= 1);
    await press('Escape');
  });

  test('F3 and Shift F3 step to the next and the previous hit of the search, round the ends', async () => {
    await onDoc('plan');
    await press('Control+f');
    const box = session.page.getByRole('textbox', { name: 'Find in document' });
    await box.fill('of the plan');
    await box.press('Enter');
    await until(async () => (await view()).doc.search?.done, 'the search ended');
    assert.equal((await view()).doc.search.hits, 6);
    await box.evaluate((el) => el.blur());
    const start = (await view()).doc.search.index;
    assert.ok(start >= 0, 'the first hit is shown');
    for (const [keys, index] of [['F3', (start + 1) % 6], ['F3', (start + 2) % 6], ['Shift+F3', (start + 1) % 6], ['Shift+F3', start], ['Shift+F3', (start + 5) % 6]]) {
      await press(keys);
      const s = await view();
      assert.equal(s.doc.search.index, index, keys);
      assert.equal(s.doc.page, index, `${keys}: the hit's page is shown`);
    }
    await app(() => window.__ostrane.setState({ find: false }));
  });
});

describe('pages mode', () => {
  test('Ctrl A selects every page, Ctrl C copies them, and Ctrl D duplicates them instead of opening the properties', async () => {
    await onDoc('notes', 'pages');
    await press('Control+a');
    const uids = (await backEnd(ids.notes)).pages.map((p) => p.uid);
    assert.deepEqual((await view()).doc.sel, uids);
    await press('Control+c');
    assert.deepEqual((await view()).toasts, [['info', 'Copied pages 1-2']]);
    await press('Control+d');
    await until(async () => (await backEnd(ids.notes)).pages.length === 4, 'the duplicates');
    await until(async () => (await view()).doc.pages === 4, 'the duplicates in the page');
    assert.equal((await view()).dialog, null);
    await press('Control+z');
    await until(async () => (await backEnd(ids.notes)).pages.length === 2, 'the duplicates undone');
    await until(async () => (await view()).doc.pages === 2, 'the undo in the page');
    await press('Escape');
    assert.deepEqual((await view()).doc.sel, []);
  });
});

describe('annotate mode', () => {
  test('each tool key chooses its tool, and the key of the current markup tool switches its markup mode', async () => {
    await onDoc('plan', 'annotate');
    const bar = session.page.getByRole('toolbar', { name: 'Annotate tools' });
    await bar.waitFor();
    const tools = () => app(() => {
      const t = window.__ostrane.tools();
      return { tool: t.tool, markupMode: t.markupMode };
    });
    // The pressed tool buttons by their keys; the markup-mode switch is pressed too but names no key.
    const pressedKey = () => bar.locator('button[aria-pressed=true]').evaluateAll((b) => b.map((x) => x.title.match(/\((.)\)$/)?.[1]).filter(Boolean));
    const keys = [
      ['v', 'select'], ['h', 'highlight'], ['u', 'underline'], ['k', 'strikeout'], ['n', 'note'], ['t', 'text'],
      ['o', 'callout'], ['d', 'draw'], ['r', 'rect'], ['e', 'ellipse'], ['l', 'line'], ['a', 'arrow'],
      ['c', 'check'], ['x', 'cross'], ['y', 'date'], ['b', 'redact'],
    ];
    for (const [key, tool] of keys) {
      await press(key);
      assert.equal((await tools()).tool, tool, `key ${key}`);
      assert.deepEqual(await pressedKey(), [key.toUpperCase()], `key ${key} on the toolbar`);
    }
    for (const key of ['h', 'u', 'k']) {
      await press(key);
      const chosen = await tools();
      await press(key);
      const again = await tools();
      assert.equal(again.tool, chosen.tool, `${key} twice keeps the tool`);
      assert.deepEqual([chosen.markupMode, again.markupMode].sort(), ['draw', 'select'], `${key} twice flips the markup mode`);
      if (again.markupMode === 'draw') await press(key);
    }
    // Pressed twice, a tool that is no markup tool stays as it is.
    await press('r');
    await press('r');
    assert.deepEqual(await tools(), { tool: 'rect', markupMode: 'select' });
    await press('Escape');
    assert.equal((await tools()).tool, 'select');
  });
});
