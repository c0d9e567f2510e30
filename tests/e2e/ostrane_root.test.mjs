// The PDF editor's page against its real back end: first start and the
// welcome tour, a file from the command line, the questions before closing,
// the window-wide keys, the status bar and the theme.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { hostCommand, startPageSession, writePdf } from './support.mjs';

const A4 = '[0 0 595 842]';

/** A PDF of `pages` A4 pages, each with one line of text. */
function writeA4(file, pages) {
  const kids = Array.from({ length: pages }, (_, i) => `${3 + i * 2} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${pages} >>`];
  for (let i = 0; i < pages; i++) {
    const text = `BT /F1 24 Tf 72 760 Td (Page ${i + 1} of the plan) Tj ET`;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox ${A4} /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 ${3 + pages * 2} 0 R >> >> >>`,
      `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    );
  }
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
  writePdf(file, objects);
}

const ostrane = (options) => startPageSession({ app: 'ostrane', prefix: 'ostrane-root-', ...options });
const state = (session) => session.act(() => {
  const s = window.__ostrane.getState();
  return { ...s, docs: s.docs.map((d) => ({ id: d.id, path: d.path, page: d.page, pages: d.pages.length, dirty: d.dirty })) };
});
const statusText = (session) => session.page.locator('.status').innerText();

/** Settings as the back end stored them, once `ready` says they are written. */
async function storedSettings(session, ready) {
  const file = path.join(session.config, 'com.quennid.ostrane.test', 'settings.json');
  for (let i = 0; i < 100; i++) {
    const settings = JSON.parse(readFileSync(file, 'utf8'));
    if (ready(settings)) return settings;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`settings never became ready: ${readFileSync(file, 'utf8')}`);
}

describe('first start', () => {
  let session;
  after(() => session?.close());

  test('shows the welcome tour, which is remembered once skipped', async () => {
    session = await ostrane({ settings: { onboarded: undefined } });
    const tour = session.page.getByRole('dialog', { name: 'Welcome to Ostrane' });
    await tour.waitFor();
    assert.match(await tour.innerText(), /STEP 1 OF 4/);
    assert.match(await session.page.locator('.status').innerText(), /No PDF open/);
    await session.page.keyboard.press('Control+o');
    assert.equal((await state(session)).opening, null, 'keys wait while the tour is open');
    await tour.getByRole('button', { name: 'Skip setup' }).click();
    assert.equal(await tour.count(), 0);
    assert.equal((await storedSettings(session, (s) => 'onboarded' in s)).onboarded, 1);
  });
});

describe('the command line', () => {
  test('a PDF named there skips the tour, and a failed open shows the failure and leaves no tab', async () => {
    const session = await ostrane({
      settings: { onboarded: undefined },
      prepare: (dir) => writeA4(path.join(dir, 'plan.pdf'), 3),
      args: (dir) => [path.join(dir, 'plan.pdf')],
    });
    try {
      const plan = path.join(session.dir, 'plan.pdf');
      const answer = await hostCommand(session.base, 'open_pdf', { path: plan, password: null }).then(() => null, (e) => e);
      await session.page.waitForFunction(() => window.__ostrane.getState().toasts.length > 0 || window.__ostrane.getState().docs.length > 0);
      const s = await state(session);
      assert.equal(s.onboarding, false);
      assert.equal(await session.page.getByRole('dialog').count(), 0);
      if (answer === null) {
        assert.deepEqual(s.docs.map((d) => d.path), [plan]);
      } else {
        // The back end cannot open it: the page says so and opens nothing.
        assert.deepEqual(s.docs, []);
        assert.deepEqual(s.toasts.map((t) => [t.kind, t.title, t.body]), [['error', 'Could not open', 'plan.pdf looks damaged.']]);
      }
    } finally {
      await session.close();
    }
  });
});

describe('one window session', () => {
  let session;
  let plan;
  before(async () => {
    session = await ostrane({
      settings: { theme: 'sepia' },
      prepare: (dir) => writeA4(path.join(dir, 'plan.pdf'), 4),
    });
    plan = path.join(session.dir, 'plan.pdf');
  });
  after(() => session?.close());

  /**
   * Puts a tab for `file` in the page as the back end would describe it. The
   * editor's engine cannot open files yet, so the record is made here; every
   * command the page sends for it still goes to the real back end.
   */
  const addTab = (file, id, extra = {}) => session.act(({ file, id, extra }) => {
    const pages = [1, 2, 3, 4].map((uid) => ({ uid, rev: 0, w: 595, h: 842 }));
    const record = {
      id, path: file, name: file.slice(file.lastIndexOf('/') + 1), pages, dirty: false, canUndo: true, canRedo: false,
      undoLabel: 'Rotate', redoLabel: null, openMs: 1, untitled: false, encrypted: false, security: { kind: 'keep' },
      optimize: null, redacted: false, redaction: null, steps: ['Rotate'], future: [],
      zoom: 1, fit: 'width', page: 0, search: null, sel: [], ...extra,
    };
    const s = window.__ostrane.getState();
    window.__ostrane.setState({ docs: [...s.docs, record], active: id, toasts: [] });
  }, { file, id, extra });
  const toasts = () => session.act(() => window.__ostrane.getState().toasts.map((t) => [t.kind, t.title, t.body]));
  const refusal = (cmd, args) => hostCommand(session.base, cmd, args).then(() => assert.fail(`${cmd} worked`), (e) => e);

  test('puts the stored theme on the root element', async () => {
    assert.equal(await session.page.evaluate(() => document.documentElement.className), 'sepia');
  });

  test('shows the status of the active document with the size the back end reports', async () => {
    await addTab(plan, 1);
    const kb = `${Math.max(1, Math.round(statSync(plan).size / 1024))} KB`;
    await session.page.waitForFunction((kb) => document.querySelector('.status')?.textContent.includes(kb), kb);
    const status = await statusText(session);
    for (const part of ['Page 1 of 4', 'Fit width', plan, 'Local only']) assert.ok(status.includes(part), `${part} in ${status}`);
    // The word count the back end cannot give yet is left out rather than shown as 0.
    await new Promise((r) => setTimeout(r, 900));
    assert.doesNotMatch(await statusText(session), /word/);
  });

  test('sends undo, rotate and save to the back end and shows its refusals as errors', async () => {
    const edit = await refusal('edit_doc', { doc: 1, edit: { kind: 'undo' } });
    const saving = await refusal('save_doc', { doc: 1, dest: null, copy: false, lock: true });
    await session.page.keyboard.press('Control+z');
    await session.page.keyboard.press('Control+]');
    await session.page.keyboard.press('Control+s');
    await session.page.waitForFunction(() => window.__ostrane.getState().toasts.length === 3);
    assert.deepEqual(await toasts(), [
      ['error', "That didn't work", edit],
      ['error', "That didn't work", edit],
      ['error', 'Could not save', saving],
    ]);
    assert.equal((await state(session)).docs[0].dirty, false);
  });

  test('pages with Home, End and the palette, and zooms with Ctrl keys', async () => {
    await session.page.keyboard.press('End');
    assert.match(await statusText(session), /Page 4 of 4/);
    await session.page.keyboard.press('Home');
    await session.page.keyboard.press('Control+k');
    const palette = session.page.getByRole('dialog', { name: 'Command palette' });
    await palette.waitFor();
    await session.page.keyboard.type('page 2');
    await palette.getByText('Go to page 2').waitFor();
    await session.page.keyboard.press('Enter');
    assert.equal(await palette.count(), 0);
    await session.page.waitForFunction(() => document.querySelector('.status')?.textContent.includes('Page 2 of 4'));
    await session.page.keyboard.press('Control+1');
    await session.page.keyboard.press('Control+=');
    assert.equal(await session.page.locator('.status select').inputValue(), '110');
    await session.page.keyboard.press('Control+0');
    assert.equal(await session.page.locator('.status select').inputValue(), 'width');
  });

  test('asks before closing unsaved changes, keeps the tab when saving fails, and closes on Don\'t save', async () => {
    await addTab(plan.replace('plan.pdf', 'draft.pdf'), 2, { dirty: true, name: 'draft.pdf' });
    await session.page.keyboard.press('Control+w');
    const question = session.page.getByRole('alertdialog', { name: 'Save changes to draft.pdf?' });
    await question.waitFor();
    await session.page.keyboard.press('Enter');
    await session.page.waitForFunction(() => window.__ostrane.getState().toasts.some((t) => t.title === 'Could not save'));
    assert.equal(await question.count(), 1, 'the question stays after a failed save');
    await question.getByRole('button', { name: "Don't save" }).click();
    assert.equal(await question.count(), 0);
    assert.deepEqual((await state(session)).docs.map((d) => d.id), [1]);
  });

  test('closes a tab with Ctrl W and tries to open it again with Ctrl Shift T', async () => {
    await session.act(() => window.__ostrane.setState({ toasts: [] }));
    await session.page.keyboard.press('Control+w');
    assert.deepEqual((await state(session)).docs, []);
    assert.match(await statusText(session), /No PDF open/);
    await session.page.keyboard.press('Control+Shift+t');
    await session.page.waitForFunction(() => window.__ostrane.getState().toasts.length > 0 || window.__ostrane.getState().docs.length > 0);
    // An engine that opens files brings the tab back; one that cannot yet says why.
    const reopened = (await state(session)).docs;
    if (reopened.length) assert.deepEqual(reopened.map((d) => d.path), [plan]);
    else assert.deepEqual(await toasts(), [['error', 'Could not open', 'plan.pdf looks damaged.']]);
  });

  test('lists the keyboard shortcuts with ? and closes the list with Escape', async () => {
    await addTab(plan, 3);
    await session.page.keyboard.press('Shift+?');
    const list = session.page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await list.waitFor();
    const text = await list.innerText();
    for (const part of ['EVERYWHERE', 'ANNOTATE TOOLS (IN ANNOTATE MODE)', 'MORE', 'Present full screen', 'Highlight']) assert.ok(text.includes(part), part);
    await session.page.keyboard.press('Escape');
    assert.equal(await list.count(), 0);
  });
});
