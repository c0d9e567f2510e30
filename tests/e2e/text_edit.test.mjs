// Editing page text in place, in Chromium against the real back end of
// `velmo-test`: the sheet's paragraphs are offered with the Edit text tool, a
// click opens one with its caret where it was clicked, typing re-lays it in
// its own font, Enter keeps it as one "Edit text" step and Undo puts the old
// text back, as the back end's own page text shows.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { hostCommand, openDrawingInPage, sheetPointer, startPageSession, writePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = existsSync(velmoTest) ? false : `no ${velmoTest}`;

/** An A4 sheet with a door tag and a note, in Helvetica. */
function writeSheet(file) {
  const content = ['BT /F1 24 Tf 72 700 Td (DOOR D-12) Tj ET', 'BT /F1 12 Tf 72 500 Td (Note: frames painted) Tj ET'].join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
  ];
  writePdf(file, objects);
}

describe('editing text in place', { skip }, () => {
  let session, page, act, file;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-textedit-',
      prepare: (dir) => {
        file = path.join(dir, 'Doors.pdf');
        writeSheet(file);
      },
    });
    ({ page, act } = session);
    await openDrawingInPage(page, file);
  });

  after(() => session?.close());

  const docId = () => act(() => window.__velmo.getState().active);
  const pageText = async () => hostCommand(session.base, 'page_text', { doc: await docId(), page: 0 });
  const meta = () =>
    act(() => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).meta;
    });
  const waitFor = async (what, check, limitMs = 15_000) => {
    const until = Date.now() + limitMs;
    for (;;) {
      const value = await check();
      if (value) return value;
      if (Date.now() > until) assert.fail(`waited for ${what}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };

  it('click text, type, commit as one step, and undo it', async () => {
    await act(() => window.__velmo.markup.setTool('edittext'));
    const tool = page.locator('[data-tool="edittext"]');
    assert.equal(await tool.getAttribute('aria-pressed'), 'true', 'the Edit text tool is on in the tool bar');
    await page.locator('.text-block').first().waitFor();
    assert.equal(await page.locator('.text-block').count(), 2, 'two paragraphs are offered');
    assert.match(await page.getByRole('status').filter({ hasText: 'Click any text' }).textContent(), /reflows in its own font/);

    // Click just after the tag's last character: the caret lands at its end.
    const blocks = await hostCommand(session.base, 'text_blocks', { doc: await docId(), uid: 1 });
    const tag = blocks[0].rect;
    const { clickAt } = sheetPointer(() => page);
    await clickAt([tag[0] + tag[2] - 1, tag[1] + tag[3] / 2]);
    await page.getByTestId('text-edit-box').waitFor();
    assert.match(await page.getByTestId('text-edit-bar').textContent(), /Editing in Helvetica/);
    // A caret is a stroke with no width: it is there, not "visible" to a box test.
    await page.getByTestId('text-edit-caret').waitFor({ state: 'attached' });

    await page.keyboard.press('Backspace');
    await page.keyboard.type('4');
    await waitFor('the back end to lay out the new text', async () => (await pageText()).includes('DOOR D-14'));
    assert.equal((await meta()).undoLabel, null, 'nothing is kept while typing');

    await page.keyboard.press('Enter');
    await waitFor('the edit to be kept', async () => (await meta()).undoLabel === 'Edit text');
    assert.equal(await page.getByTestId('text-edit-box').count(), 0, 'the edit box closes');
    assert.ok((await pageText()).includes('DOOR D-14'));
    assert.ok((await meta()).dirty, 'the drawing now differs from its file');
    await page.screenshot({ path: path.join(buildDir, 'text-edit-after.png') });

    await page.keyboard.press('Control+z');
    await waitFor('undo to reach the page', async () => (await meta()).redoLabel === 'Edit text');
    assert.equal((await meta()).undoLabel, null);
    assert.ok((await pageText()).includes('DOOR D-12'), 'undo puts the old text back');
  });

  it('Escape puts a paragraph back as it was', async () => {
    await page.locator('.text-block').nth(1).waitFor();
    const blocks = await hostCommand(session.base, 'text_blocks', { doc: await docId(), uid: 1 });
    const note = blocks[1].rect;
    const { clickAt } = sheetPointer(() => page);
    await clickAt([note[0] + 2, note[1] + note[3] / 2]);
    await page.getByTestId('text-edit-box').waitFor();
    await page.keyboard.type('Wet ');
    // Letters that are tool shortcuts elsewhere ("E" is the ellipse) are typed here.
    await waitFor('the typed words to reach the page', async () => (await pageText()).includes('Wet Note'));
    assert.equal(await page.locator('[data-tool="edittext"]').getAttribute('aria-pressed'), 'true');
    await page.keyboard.press('Escape');
    await waitFor('the paragraph to be put back', async () => !(await pageText()).includes('Wet'));
    assert.ok((await pageText()).includes('Note: frames painted'));
    assert.equal((await meta()).redoLabel, 'Edit text', 'a cancelled edit leaves the history alone');
  });

  it('comparing text keeps an open edit as its own step first', async () => {
    // The earlier revision, opened on the back end only.
    const previous = await hostCommand(session.base, 'open_pdf', { path: file, password: null, markups: false });
    await page.locator('.text-block').first().waitFor();
    const blocks = await hostCommand(session.base, 'text_blocks', { doc: await docId(), uid: 1 });
    const tag = blocks[0].rect;
    const { clickAt } = sheetPointer(() => page);
    await clickAt([tag[0] + tag[2] - 1, tag[1] + tag[3] / 2]);
    await page.getByTestId('text-edit-box').waitFor();
    await page.keyboard.type('A');
    await waitFor('the typed letter to reach the page', async () => (await pageText()).includes('DOOR D-12A'));
    const compared = await hostCommand(session.base, 'compare_text', { doc: await docId(), prevDoc: previous.id });
    assert.ok(compared, 'the comparison answers');
    await assert.rejects(hostCommand(session.base, 'text_edit_update', { doc: await docId(), text: 'x' }), (e) => {
      assert.equal(e, 'no text is being edited');
      return true;
    });
    // The page's own end finds the edit already kept: nothing is put back.
    await page.keyboard.press('Escape');
    await waitFor('the kept step to show', async () => (await meta()).undoLabel === 'Edit text');
    assert.ok((await pageText()).includes('DOOR D-12A'));
  });
});
