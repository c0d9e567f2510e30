// In-place text editing in the PDF editor's page, on its real engine (the test
// host) in Chromium: clicking a line opens it for editing at the click, typing
// reflows it on the page, Escape commits one "Edit text" step that the saved
// file holds, typing back to the start leaves no step, a character no font can
// write is refused and taken back, and Ctrl+Z undoes keystrokes one by one.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { hostCommand, startPageSession, writePdf } from './support.mjs';
import { activeDocIn, closeEveryDoc, pageUntil, toastsIn } from './ostrane_page_steps.mjs';

const CONTENT = [
  'BT /F1 14 Tf 1 0 0 1 72 760 Tm (GATE VALVE SCHEDULE) Tj ET',
  'BT /F1 14 Tf 1 0 0 1 72 500 Tm (PIPE NOTES) Tj ET',
].join('\n');

function writePlan(file) {
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    `<< /Length ${CONTENT.length} >>\nstream\n${CONTENT}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
  ]);
}

let session;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-text-edit-',
    viewport: { width: 1400, height: 900 },
    prepare: (dir) => writePlan(path.join(dir, 'plan.pdf')),
  });
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [], mode: 'read', textEdit: null }));

const until = (check, what, limitMs = 10_000) => pageUntil(check, what, limitMs);
const edit = () => session.act(() => {
  const t = window.__ostrane.getState().textEdit;
  return t && { text: t.chars.join(''), caret: t.caret, anchor: t.anchor, layout: t.layout, accepted: t.accepted };
});
const activeDoc = () => activeDocIn(session);
const toasts = () => toastsIn(session);

/** Opens a fresh copy of the plan in the Edit mode and gives the page's blocks on screen. */
async function openForEditing(name) {
  const file = path.join(session.dir, name);
  execFileSync('cp', [path.join(session.dir, 'plan.pdf'), file]);
  await session.act((f) => window.__ostrane.actions.openPath(f), file);
  // At zoom 1 the whole page is in the window.
  await session.act(() => window.__ostrane.setState((s) => ({ mode: 'edit', docs: s.docs.map((d) => ({ ...d, zoom: 1, fit: null })) })));
  await until(async () => (await session.page.$$('.text-block')).length === 2, 'two text blocks drawn');
  return file;
}

/** Clicks the page point (x, y) in points of the first page. */
async function clickPage(x, y) {
  const layer = await session.page.$('[data-edit-layer]');
  const box = await layer.boundingBox();
  const zoom = (await activeDoc()).zoom;
  await session.page.mouse.click(box.x + x * zoom, box.y + y * zoom);
}

const savedText = async (doc, file) => {
  const copy = `${file}.copy.pdf`;
  await hostCommand(session.base, 'save_doc', { doc, dest: copy, copy: true, lock: true });
  return execFileSync('pdftotext', [copy, '-']).toString().replace(/\s+/g, ' ').trim();
};

describe('editing a line in place', () => {
  test('a click opens the line at the caret nearest it, typing reflows it, Escape keeps one step the file holds', async () => {
    const file = await openForEditing('typed.pdf');
    // "GATE VALVE SCHEDULE" starts at x 72, 842 - 760 = 82 down to its baseline.
    await clickPage(74, 76);
    const opened = await until(edit, 'the edit opens');
    assert.equal(opened.text, 'GATE VALVE SCHEDULE');
    assert.equal(opened.caret, 0);
    assert.ok(await session.page.$('.text-edit-caret'), 'a caret is drawn');
    assert.match(await session.page.textContent('.text-edit-bar'), /Editing in Helvetica/);
    await session.page.keyboard.press('End');
    await session.page.keyboard.type(' 2');
    const typed = await until(async () => {
      const e = await edit();
      return e?.accepted === 'GATE VALVE SCHEDULE 2' && e;
    }, 'the typed text is accepted');
    assert.equal(typed.layout.text, 'GATE VALVE SCHEDULE 2');
    assert.equal(typed.caret, 21);
    // The line grew: its last caret stop lies right of the old end.
    const stops = typed.layout.lines[0].xs;
    assert.ok(stops[21] > opened.layout.lines[0].xs[19] + 5, `${stops[21]} past ${opened.layout.lines[0].xs[19]}`);
    await session.page.keyboard.press('Escape');
    const d = await until(async () => {
      const doc = await activeDoc();
      return doc?.undoLabel === 'Edit text' && doc;
    }, 'the edit becomes a step');
    assert.equal(await edit(), null);
    assert.deepEqual(d.steps, ['Edit text']);
    assert.equal(await savedText(d.id, file), 'GATE VALVE SCHEDULE 2 PIPE NOTES');
  });

  test('Ctrl+S while a line is open keeps the edit as its step first, then saves the file with it', async () => {
    const file = await openForEditing('saved.pdf');
    await clickPage(74, 76);
    await until(edit, 'the edit opens');
    await session.page.keyboard.press('End');
    await session.page.keyboard.type(' B');
    await until(async () => (await edit())?.accepted === 'GATE VALVE SCHEDULE B', 'the typed text is accepted');
    await session.page.keyboard.press('Control+s');
    const d = await until(async () => {
      const doc = await activeDoc();
      return doc && !doc.dirty && doc.undoLabel === 'Edit text' && doc;
    }, 'the edit kept and the file saved');
    assert.equal(await edit(), null);
    assert.deepEqual(d.steps, ['Edit text']);
    assert.equal(execFileSync('pdftotext', [file, '-']).toString().replace(/\s+/g, ' ').trim(), 'GATE VALVE SCHEDULE B PIPE NOTES');
  });

  test('typing back to the start and pressing Done leaves no step', async () => {
    await openForEditing('reverted.pdf');
    await clickPage(100, 338);
    await until(async () => (await edit())?.text === 'PIPE NOTES', 'the second block opens');
    await session.page.keyboard.press('End');
    await session.page.keyboard.type('X');
    await until(async () => (await edit())?.accepted === 'PIPE NOTESX', 'X accepted');
    await session.page.keyboard.press('Backspace');
    await until(async () => (await edit())?.accepted === 'PIPE NOTES', 'back to the start');
    await session.page.click('.text-edit-bar button');
    await until(async () => (await edit()) === null && (await session.page.$$('.text-block')).length === 2, 'blocks again');
    const d = await activeDoc();
    assert.equal(d.canUndo, false);
    assert.deepEqual(d.steps, []);
  });

  test('a character no font can write is refused, taken back, and the next keys still work', async () => {
    await openForEditing('refused.pdf');
    await clickPage(74, 76);
    await until(edit, 'the edit opens');
    await session.page.keyboard.press('End');
    await session.act(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: '\u{10FFFD}', bubbles: true })));
    await until(async () => (await toasts()).some((t) => t[1] === "That can't be typed here"), 'the refusal toast');
    assert.deepEqual((await toasts()).find((t) => t[1] === "That can't be typed here"),
      ['error', "That can't be typed here", "some of those characters can't be written with the fonts on this computer"]);
    await until(async () => (await edit())?.text === 'GATE VALVE SCHEDULE', 'the text is taken back');
    await session.page.keyboard.type('!');
    await until(async () => (await edit())?.accepted === 'GATE VALVE SCHEDULE!', 'the next key is accepted');
  });

  test('a character the file\'s font lacks switches the Edit toolbar to the substitute font', async () => {
    await openForEditing('substitute.pdf');
    await clickPage(74, 76);
    await until(edit, 'the edit opens');
    await session.page.keyboard.press('End');
    // Playwright types letters off the US keyboard as inserted text, with no key press: press it as the window gets it.
    await session.act(() => window.dispatchEvent(new KeyboardEvent('keydown', { key: '\u03a9', bubbles: true })));
    await until(async () => (await edit())?.layout.substitute === 'Arial', 'the substitute is used');
    const bar = await session.page.textContent('.text-edit-bar');
    assert.match(bar, /Editing in Arial/);
    assert.match(bar, /The file's own font doesn't include some of these characters, so this paragraph now uses Arial\./);
  });

  test('Ctrl+Z does nothing right after beginning, then undoes keystrokes one at a time', async () => {
    await openForEditing('undo.pdf');
    await clickPage(74, 76);
    await until(edit, 'the edit opens');
    await session.page.keyboard.press('Control+z');
    assert.equal((await edit()).text, 'GATE VALVE SCHEDULE');
    await session.page.keyboard.press('End');
    await session.page.keyboard.type('abc');
    for (const want of ['GATE VALVE SCHEDULEab', 'GATE VALVE SCHEDULEa', 'GATE VALVE SCHEDULE']) {
      await session.page.keyboard.press('Control+z');
      await until(async () => (await edit())?.accepted === want, want);
    }
  });

  test('a press outside the page and the Edit toolbar ends the edit; Shift+arrows select', async () => {
    await openForEditing('outside.pdf');
    await clickPage(74, 76);
    await until(edit, 'the edit opens');
    await session.page.keyboard.press('Shift+ArrowRight');
    await session.page.keyboard.press('Shift+ArrowRight');
    const e = await edit();
    assert.deepEqual([e.anchor, e.caret], [0, 2]);
    assert.ok(await session.page.$('.text-edit-selection'), 'the selection is drawn');
    await session.page.click('.text-edit-bar');
    assert.ok(await edit(), 'the toolbar keeps the edit');
    await session.page.mouse.click(5, 300);
    await until(async () => (await edit()) === null, 'the edit ends');
  });
});
