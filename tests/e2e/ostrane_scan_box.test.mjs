// A box dragged around words of a scanned page in the PDF editor's Edit mode,
// on the real engine (the test host) with Tesseract, in Chromium: the box is
// read, its line becomes text laid over the scan and opens for editing at its
// end, what is typed there is in the saved file; an empty box says so, and a
// box too small to read ends the open edit instead of reading.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { writeScan } from './ostrane_ocr_scans.mjs';
import { hostCommand, startPageSession } from './support.mjs';
import { activeDocIn, closeEveryDoc, pageUntil, toastsIn } from './ostrane_page_steps.mjs';

let session;
// The commands the page sent, in order.
let sent = [];
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-scan-box-',
    viewport: { width: 1400, height: 1000 },
    prepare: (dir) => writeScan(path.join(dir, 'scan.pdf'), 1),
  });
  session.page.on('request', (r) => {
    const m = /\/ipc\/(\w+)$/.exec(new URL(r.url()).pathname);
    if (m) sent.push(m[1]);
  });
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [], mode: 'read', textEdit: null }));

const until = (check, what, limitMs = 30_000) => pageUntil(check, what, limitMs);
const edit = () => session.act(() => {
  const t = window.__ostrane.getState().textEdit;
  return t && { text: t.chars.join(''), caret: t.caret, accepted: t.accepted, font: t.layout.font };
});
const activeDoc = () => activeDocIn(session);
const toasts = () => toastsIn(session);

/** Opens a fresh copy of the scan in the Edit mode at zoom 1. */
async function openForEditing(name) {
  const file = path.join(session.dir, name);
  execFileSync('cp', [path.join(session.dir, 'scan.pdf'), file]);
  await session.act((f) => window.__ostrane.actions.openPath(f), file);
  await session.act(() => window.__ostrane.setState((s) => ({ mode: 'edit', docs: s.docs.map((d) => ({ ...d, zoom: 1, fit: null })) })));
  await until(() => session.page.$('[data-edit-layer]'), 'the edit layer is there');
  // A picture of text has no text blocks to click.
  assert.equal((await session.page.$$('.text-block')).length, 0);
  sent = [];
  return file;
}

/** Drags from page point `from` to `to` (points of the first page) in small steps. */
async function drag(from, to, whileDragging = async () => {}) {
  const box = await (await session.page.$('[data-edit-layer]')).boundingBox();
  const zoom = (await activeDoc()).zoom;
  const at = ([x, y]) => [box.x + x * zoom, box.y + y * zoom];
  await session.page.mouse.move(...at(from));
  await session.page.mouse.down();
  await session.page.mouse.move(...at(to), { steps: 8 });
  await whileDragging();
  await session.page.mouse.up();
}

const savedText = async (doc, file) => {
  const copy = `${file}.copy.pdf`;
  await hostCommand(session.base, 'save_doc', { doc, dest: copy, copy: true, lock: true });
  return execFileSync('pdftotext', [copy, '-']).toString().replace(/\s+/g, ' ').trim();
};

describe('scanning a box of a scanned page', () => {
  test('the words in the box become text that opens at its end; what is typed is in the saved file', async () => {
    const file = await openForEditing('typed.pdf');
    // "NORTH ELEVATION" is drawn 28 pt high on the baseline 842 - 640 = 202 points down.
    await drag([60, 172], [400, 214], async () => {
      const shown = await session.page.$('.text-edit-box');
      assert.ok(shown, 'the box shows while dragging');
    });
    const opened = await until(edit, 'the read line opens for editing');
    assert.deepEqual(await toasts(), [
      ['success', '1 line ready to edit', 'Shown in Arial, as a scan has no font of its own. The scan under it is covered, not removed.'],
    ]);
    assert.equal(opened.text, 'NORTH ELEVATION');
    // Arial's stand-in here draws the recognised line.
    assert.match(opened.font, /Liberation ?Sans/i);
    // Begun at the block's right edge: the caret stands after the last letter.
    assert.equal(opened.caret, opened.text.length);
    assert.ok(sent.indexOf('scan_region') >= 0 && sent.indexOf('scan_region') < sent.indexOf('edit_doc'), sent.join(' '));
    assert.equal(await session.page.$('.text-edit-box'), null);

    await session.page.keyboard.type(' WEST');
    await until(async () => (await edit())?.accepted === 'NORTH ELEVATION WEST', 'the typed text is accepted');
    await session.page.keyboard.press('Escape');
    const doc = await until(async () => !(await edit()) && (await activeDoc()), 'the edit ends');
    const uid = doc.pages[0].uid;
    const pageText = await until(async () => {
      const t = await hostCommand(session.base, 'page_text', { doc: doc.id, uid });
      return t.chars.includes('WEST') && t.chars;
    }, 'the page text holds the typed word');
    assert.equal(pageText.replace(/\s+/g, ' ').trim(), 'NORTH ELEVATION WEST');
    assert.equal(await savedText(doc.id, file), 'NORTH ELEVATION WEST');
  });

  test('a box around no words says so and adds nothing', async () => {
    await openForEditing('blank.pdf');
    await drag([100, 500], [400, 600]);
    await until(async () => (await toasts()).length, 'a note shows');
    assert.deepEqual(await toasts(), [
      ['info', 'No text found in that box', 'Drag the box around the words, a little bigger than them.'],
    ]);
    assert.ok(sent.includes('scan_region'));
    assert.ok(!sent.includes('edit_doc'), sent.join(' '));
    assert.equal(await edit(), null);
    assert.deepEqual((await activeDoc()).steps, []);
  });

  test('a box 7 wide and 20 high is not read: it ends the open edit', async () => {
    await openForEditing('small.pdf');
    await drag([60, 110], [400, 152]);
    await until(async () => (await edit())?.text === 'DRAWING REVIEW', 'the first line opens');
    sent = [];
    // Over the words of the third line, away from the open paragraph.
    await drag([72, 240], [79, 260]);
    await until(async () => !(await edit()), 'the edit ends');
    const doc = await until(async () => {
      const d = await activeDoc();
      return !sent.includes('text_edit_end') ? null : d;
    }, 'the edit is finished on the back end');
    assert.ok(!sent.includes('scan_region'), sent.join(' '));
    assert.deepEqual((await toasts()).map((t) => t[1]), ['1 line ready to edit']);
    assert.equal(doc.pages.length, 1);
  });
});
