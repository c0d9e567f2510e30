// The PDF editor's page against its real back end: first start and the
// welcome tour, files and jobs from the command line, the password question,
// the window-wide keys, the status bar and the theme.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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

const ostrane = (options) => startPageSession({ program: 'ostrane', prefix: 'ostrane-root-', ...options });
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
  test('a PDF named there opens at once and the tour waits for a start without files', async () => {
    const session = await ostrane({
      settings: { onboarded: undefined },
      prepare: (dir) => writeA4(path.join(dir, 'plan.pdf'), 3),
      args: (dir) => [path.join(dir, 'plan.pdf')],
    });
    try {
      await session.page.waitForFunction(() => window.__ostrane.getState().docs.length === 1);
      const s = await state(session);
      assert.equal(s.onboarding, false);
      assert.deepEqual(s.docs.map((d) => [path.basename(d.path), d.pages]), [['plan.pdf', 3]]);
      const size = statSync(path.join(session.dir, 'plan.pdf')).size;
      await session.page.waitForFunction((kb) => document.querySelector('.status')?.textContent.includes(kb), `${Math.max(1, Math.round(size / 1024))} KB`);
      const status = await statusText(session);
      assert.match(status, /Page 1 of 3/);
      assert.match(status, new RegExp(path.join(session.dir, 'plan.pdf').replaceAll('/', '\\/')));
      assert.match(status, /Local only/);
    } finally {
      await session.close();
    }
  });

  test('--compress opens the file and asks about its size', async () => {
    const session = await ostrane({
      prepare: (dir) => writeA4(path.join(dir, 'big.pdf'), 1),
      args: (dir) => ['--compress', path.join(dir, 'big.pdf')],
    });
    try {
      await session.page.waitForFunction(() => window.__ostrane.getState().dialog === 'optimize', null, { timeout: 5000 });
      assert.deepEqual((await state(session)).docs.map((d) => path.basename(d.path)), ['big.pdf']);
    } finally {
      await session.close();
    }
  });
});

describe('one window session', () => {
  let session;
  let plan;
  let other;
  let locked;
  before(async () => {
    session = await ostrane({
      settings: { theme: 'sepia' },
      prepare: (dir) => {
        writeA4(path.join(dir, 'plan.pdf'), 4);
        writeA4(path.join(dir, 'other.pdf'), 2);
        writeA4(path.join(dir, 'open.pdf'), 1);
        execFileSync('qpdf', ['--encrypt', 'opensesame', 'owner', '256', '--', path.join(dir, 'open.pdf'), path.join(dir, 'locked.pdf')]);
      },
    });
    plan = path.join(session.dir, 'plan.pdf');
    other = path.join(session.dir, 'other.pdf');
    locked = path.join(session.dir, 'locked.pdf');
  });
  after(() => session?.close());

  const open = (file) => session.act((p) => window.__ostrane.actions.openPath(p), file);

  test('puts the stored theme on the root element', async () => {
    assert.equal(await session.page.evaluate(() => document.documentElement.className), 'sepia');
  });

  test('asks for a password, again after a wrong one, and opens with the right one', async () => {
    await open(locked);
    const question = session.page.getByRole('dialog', { name: 'This PDF is protected' });
    await question.waitFor();
    assert.match(await question.innerText(), /Enter the password for locked\.pdf\./);
    await session.page.keyboard.type('wrong');
    await session.page.keyboard.press('Enter');
    await question.getByText("That password didn't work. Try again.").waitFor();
    await session.page.keyboard.type('opensesame');
    await question.getByRole('button', { name: 'Open' }).click();
    await session.page.waitForFunction(() => window.__ostrane.getState().docs.length === 1);
    assert.equal(await question.count(), 0);
    assert.equal((await state(session)).docs[0].path, locked);
  });

  test('moves between tabs, closes one with Ctrl W and brings it back with Ctrl Shift T', async () => {
    await open(plan);
    await open(other);
    let s = await state(session);
    assert.deepEqual(s.docs.map((d) => path.basename(d.path)), ['locked.pdf', 'plan.pdf', 'other.pdf']);
    await session.page.keyboard.press('Control+Tab');
    assert.equal((await state(session)).active, s.docs[0].id);
    await session.page.keyboard.press('Control+Shift+Tab');
    await session.page.keyboard.press('Control+Shift+Tab');
    assert.equal((await state(session)).active, s.docs[1].id);
    await session.page.keyboard.press('Control+w');
    s = await state(session);
    assert.deepEqual(s.docs.map((d) => path.basename(d.path)), ['locked.pdf', 'other.pdf']);
    assert.equal(s.active, s.docs[1].id, 'the right-hand neighbour comes to the front');
    await session.page.keyboard.press('Control+Shift+t');
    await session.page.waitForFunction(() => window.__ostrane.getState().docs.length === 3);
    assert.equal(path.basename((await state(session)).docs[2].path), 'plan.pdf');
  });

  test('pages with Home, End and the palette, and zooms with Ctrl keys', async () => {
    const id = (await state(session)).active;
    await session.page.keyboard.press('End');
    assert.equal((await state(session)).docs.find((d) => d.id === id).page, 3);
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

  test('shows what the back end answers to an edit, never a success it did not report', async () => {
    const doc = (await state(session)).active;
    const before = await hostCommand(session.base, 'doc_state', { doc });
    await session.act(() => window.__ostrane.setState({ toasts: [] }));
    await session.page.keyboard.press('Control+]');
    await session.page.waitForFunction(() => window.__ostrane.getState().toasts.length > 0
      || window.__ostrane.getState().docs.some((d) => d.canUndo));
    const after = await hostCommand(session.base, 'doc_state', { doc });
    const toasts = await session.act(() => window.__ostrane.getState().toasts);
    if (after.canUndo) {
      assert.equal(after.steps.length, before.steps.length + 1);
    } else {
      // The same edit straight to the back end fails with the text the page showed.
      let refusal;
      await hostCommand(session.base, 'edit_doc', { doc, edit: { kind: 'rotate', uids: [after.pages[1].uid], quarterTurns: 1 } })
        .catch((e) => (refusal = e));
      assert.ok(refusal, 'the back end refused the edit');
      assert.deepEqual(toasts.map((t) => [t.kind, t.title, t.body]), [['error', "That didn't work", refusal]]);
    }
  });

  test('lists the keyboard shortcuts with ?', async () => {
    await session.page.locator('body').click({ position: { x: 5, y: 5 } });
    await session.page.keyboard.press('Shift+?');
    const list = session.page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await list.waitFor();
    const text = await list.innerText();
    for (const part of ['EVERYWHERE', 'ANNOTATE TOOLS (IN ANNOTATE MODE)', 'MORE', 'Present full screen', 'Highlight']) assert.ok(text.includes(part), part);
    await session.page.keyboard.press('Escape');
    assert.equal(await list.count(), 0);
  });
});
