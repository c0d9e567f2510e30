// The PDF editor's page against its real back end: first start and the
// welcome tour, a file from the command line, the questions before closing,
// the window-wide keys, the status bar and the theme.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { hostCommand, startPageSession, writeA4Lines } from './support.mjs';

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
  test('a PDF named there opens without the tour, and a failed open shows the failure and leaves no tab', async () => {
    const session = await ostrane({
      settings: { onboarded: undefined },
      prepare: (dir) => {
        writeA4Lines(path.join(dir, 'plan.pdf'), 3);
        writeFileSync(path.join(dir, 'broken.pdf'), '%PDF-1.7\nthis is no PDF at all\n');
      },
      args: (dir) => [path.join(dir, 'plan.pdf')],
    });
    try {
      const plan = path.join(session.dir, 'plan.pdf');
      await session.page.waitForFunction(() => window.__ostrane.getState().docs.length > 0);
      const s = await state(session);
      assert.equal(s.onboarding, false);
      assert.equal(await session.page.getByRole('dialog').count(), 0);
      assert.deepEqual(s.docs.map((d) => [d.path, d.pages]), [[plan, 3]]);
      await session.act((p) => window.__ostrane.actions.openPath(p), path.join(session.dir, 'broken.pdf'));
      const after = await state(session);
      assert.deepEqual(after.docs.map((d) => d.path), [plan]);
      assert.deepEqual(after.toasts.map((t) => [t.kind, t.title, t.body]), [['error', 'Could not open', 'broken.pdf looks damaged.']]);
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
      prepare: (dir) => {
        writeA4Lines(path.join(dir, 'plan.pdf'), 4);
        mkdirSync(path.join(dir, 'drafts'));
        writeA4Lines(path.join(dir, 'drafts', 'draft.pdf'), 2);
      },
    });
    plan = path.join(session.dir, 'plan.pdf');
  });
  after(() => session?.close());

  /** Opens `file` through the page's own action and the real back end; answers its document id. */
  const openTab = async (file) => {
    await session.act((p) => window.__ostrane.actions.openPath(p), file);
    const id = await session.act((p) => window.__ostrane.getState().docs.find((d) => d.path === p)?.id ?? null, file);
    assert.ok(id, `${file} did not open: ${JSON.stringify(await toasts())}`);
    await session.act(() => window.__ostrane.setState({ toasts: [] }));
    return id;
  };
  const toasts = () => session.act(() => window.__ostrane.getState().toasts.map((t) => [t.kind, t.title, t.body]));
  const pageSizes = async (id) => (await hostCommand(session.base, 'doc_state', { doc: id })).pages.map((p) => [p.w, p.h]);
  const rotations = (file) => [...execFileSync('pdfinfo', ['-f', '1', '-l', '999', file], { encoding: 'utf8' })
    .matchAll(/^Page\s+\d+ rot:\s+(\d+)/gm)].map((m) => Number(m[1]));

  test('puts the stored theme on the root element', async () => {
    assert.equal(await session.page.evaluate(() => document.documentElement.className), 'sepia');
  });

  test('shows the status of the active document with its size and the words the back end counts', async () => {
    await openTab(plan);
    const kb = `${Math.max(1, Math.round(statSync(plan).size / 1024))} KB`;
    await session.page.waitForFunction((kb) => document.querySelector('.status')?.textContent.includes(kb), kb);
    const status = await statusText(session);
    for (const part of ['Page 1 of 4', 'Fit width', plan, 'Local only']) assert.ok(status.includes(part), `${part} in ${status}`);
    // Four pages of "Page n of the plan".
    await session.page.waitForFunction(() => document.querySelector('.status')?.textContent.includes('20 words'));
  });

  test('rotates with Ctrl ], undoes with Ctrl Z and saves with Ctrl S through the back end', async () => {
    const id = (await state(session)).docs[0].id;
    await session.page.keyboard.press('Control+]');
    await session.page.waitForFunction(() => window.__ostrane.getState().docs[0].dirty);
    assert.deepEqual((await pageSizes(id))[0], [842, 595]);
    await session.page.keyboard.press('Control+z');
    await session.page.waitForFunction(() => !window.__ostrane.getState().docs[0].dirty);
    assert.deepEqual((await pageSizes(id))[0], [595, 842]);
    await session.page.keyboard.press('Control+]');
    await session.page.waitForFunction(() => window.__ostrane.getState().docs[0].dirty);
    await session.page.keyboard.press('Control+s');
    await session.page.waitForFunction(() => !window.__ostrane.getState().docs[0].dirty);
    assert.deepEqual(rotations(plan), [90, 0, 0, 0]);
    assert.deepEqual(await toasts(), [['success', 'Saved', 'plan.pdf. The previous version is kept in case you need it.']]);
    await session.act(() => window.__ostrane.setState({ toasts: [] }));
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
    const draft = path.join(session.dir, 'drafts', 'draft.pdf');
    const planId = (await state(session)).docs[0].id;
    const draftId = await openTab(draft);
    await session.page.keyboard.press('Control+]');
    await session.page.waitForFunction((id) => window.__ostrane.getState().docs.find((d) => d.id === id).dirty, draftId);
    // Its folder is gone, so saving it cannot write.
    rmSync(path.dirname(draft), { recursive: true });
    await session.page.keyboard.press('Control+w');
    const question = session.page.getByRole('alertdialog', { name: 'Save changes to draft.pdf?' });
    await question.waitFor();
    await session.page.keyboard.press('Enter');
    await session.page.waitForFunction(() => window.__ostrane.getState().toasts.some((t) => t.title === 'Could not save'));
    assert.equal(await question.count(), 1, 'the question stays after a failed save');
    await question.getByRole('button', { name: "Don't save" }).click();
    assert.equal(await question.count(), 0);
    assert.deepEqual((await state(session)).docs.map((d) => d.id), [planId]);
    assert.equal(await hostCommand(session.base, 'doc_state', { doc: draftId }).catch((e) => e), 'document is closed');
  });

  test('closes a tab with Ctrl W and opens it again with Ctrl Shift T', async () => {
    await session.act(() => window.__ostrane.setState({ toasts: [] }));
    await session.page.keyboard.press('Control+w');
    assert.deepEqual((await state(session)).docs, []);
    assert.match(await statusText(session), /No PDF open/);
    await session.page.keyboard.press('Control+Shift+t');
    await session.page.waitForFunction(() => window.__ostrane.getState().docs.length > 0);
    assert.deepEqual((await state(session)).docs.map((d) => [d.path, d.pages, d.dirty]), [[plan, 4, false]]);
    assert.deepEqual(await toasts(), []);
  });

  test('lists the keyboard shortcuts with ? and closes the list with Escape', async () => {
    await session.page.keyboard.press('Shift+?');
    const list = session.page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await list.waitFor();
    const text = await list.innerText();
    for (const part of ['EVERYWHERE', 'ANNOTATE TOOLS (IN ANNOTATE MODE)', 'MORE', 'Present full screen', 'Highlight']) assert.ok(text.includes(part), part);
    assert.equal(Math.round((await list.boundingBox()).width), 760);
    await session.page.keyboard.press('Escape');
    assert.equal(await list.count(), 0);
  });

  test('Ctrl K opens the command palette and Ctrl K closes it again', async () => {
    const palette = session.page.getByRole('dialog', { name: 'Command palette' });
    await session.page.keyboard.press('Control+k');
    await palette.waitFor();
    await session.page.keyboard.press('Control+k');
    await palette.waitFor({ state: 'detached' });
    assert.equal((await state(session)).palette, false);
  });
});
