// In-place text editing of a line of Arabic (its joining forms drawn left to
// right in an embedded Noto Sans Arabic, as PDF writers set it), in the PDF
// editor's page on its real engine in Chromium: the edit holds the text in
// reading order, a click at the left end of the first word puts the caret
// after it, the selection of that word covers it, Backspace takes it back
// letter by letter, typed Arabic goes in there, and the saved file reads as
// typed, drawn in joined forms.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { editLayerPoint, editorPageSession, endEditAndSaveCopy, pageUntil, textEditIn } from './ostrane_page_steps.mjs';

const here = import.meta.dirname;
// "A new book", drawn left to right: "new" (jadid), then "book" (kitab).
const FORMS = '\uFEAA\uFEF3\uFEAA\uFE9F \uFE8F\uFE8E\uFE98\uFEDB';
const BOOK = '\u0643\u062A\u0627\u0628';
const NEW = '\u062C\u062F\u064A\u062F';
const PEN = '\u0642\u0644\u0645';

let session;
before(async () => {
  session = await editorPageSession('ostrane-text-arabic-', (dir) =>
    execFileSync('/usr/bin/python3', [path.join(here, '../fixtures/arabic_line_pdf.py'), path.join(dir, 'arabic.pdf'), FORMS]),
  );
});
after(() => session?.close());

const until = (check, what, limitMs = 10_000) => pageUntil(check, what, limitMs);
const edit = () => textEditIn(session);

/** poppler's word boxes [xMin, yMin, xMax, yMax], in page points from the top left. */
function popplerBoxes(file) {
  const html = execFileSync('pdftotext', ['-bbox', file, '-']).toString();
  return [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">/g)].map((m) => m.slice(1, 5).map(Number));
}

/** pdftotext's reading after NFKC, without bidi controls, white space squeezed. */
const letters = (file) =>
  execFileSync('pdftotext', [file, '-'])
    .toString()
    .normalize('NFKC')
    .replace(/[\u200E\u200F\u202A-\u202E]/g, '')
    .replace(/\s+/g, ' ')
    .trim();

const pagePoint = (x, y) => editLayerPoint(session, x, y);

describe('a line of Arabic', () => {
  test('is edited in reading order and saved as typed, in joined forms', async () => {
    const file = path.join(session.dir, 'arabic.pdf');
    const boxes = popplerBoxes(file);
    assert.equal(boxes.length, 2);
    // Read right to left, the first word is the one further right.
    const [left, top, right, bottom] = boxes[0][0] > boxes[1][0] ? boxes[0] : boxes[1];
    await session.act((f) => window.__ostrane.actions.openPath(f), file);
    await session.act(() => window.__ostrane.setState((s) => ({ mode: 'edit', docs: s.docs.map((d) => ({ ...d, zoom: 1, fit: null })) })));
    await until(async () => (await session.page.$$('.text-block')).length === 1, 'the line is offered');

    await session.page.mouse.click(...(await pagePoint(left - 0.5, (top + bottom) / 2)));
    const opened = await until(edit, 'the edit opens');
    assert.equal(opened.text, `${BOOK} ${NEW}`);
    assert.equal(opened.caret, BOOK.length, 'the caret is after the first word read');
    // Selected back to the line's start, the first word is covered from its
    // left end to its right end.
    await session.page.keyboard.press('Shift+Home');
    await until(async () => (await edit())?.anchor === BOOK.length && (await edit())?.caret === 0, 'the first word is selected');
    const shown = await (await until(() => session.page.$('.text-edit-selection'), 'the selection is drawn')).boundingBox();
    const [x0] = await pagePoint(left, top);
    const [x1] = await pagePoint(right, top);
    assert.ok(Math.abs(shown.x - x0) < 1.5 && Math.abs(shown.x + shown.width - x1) < 1.5, `selection ${shown.x}..${shown.x + shown.width}, word ${x0}..${x1}`);
    await session.page.keyboard.press('ArrowRight');
    await until(async () => (await edit())?.caret === BOOK.length, 'the caret is back after the first word');
    for (let i = 0; i < BOOK.length; i++) await session.page.keyboard.press('Backspace');
    await until(async () => (await edit())?.accepted === ` ${NEW}`, 'the first word is taken back, and only it');
    // A key at a time, as an Arabic keyboard layout gives them (the test
    // browser's keyboard has no Arabic keys).
    for (const key of PEN) {
      await session.act((k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })), key);
      await until(async () => (await edit())?.text.includes(key), `${key} is typed`);
    }
    await until(async () => (await edit())?.accepted === `${PEN} ${NEW}`, 'the typed word takes its place');

    const copy = await endEditAndSaveCopy(session, file);
    assert.equal(letters(copy), `${PEN} ${NEW}`);
    // Drawn left to right: "new" in the forms it had, then "pen" joined
    // (final meem, medial lam, initial qaf).
    const drawn = execFileSync('mutool', ['draw', '-F', 'stext', '-o', '-', copy]).toString();
    const chars = [...drawn.matchAll(/c="([^"]*)"/g)]
      .map((m) => m[1].replace(/&#x([0-9a-f]+);/gi, (_, h) => String.fromCodePoint(parseInt(h, 16))))
      .filter((c) => c.trim() !== '')
      .join('');
    assert.equal(chars, '\uFEAA\uFEF3\uFEAA\uFE9F\uFEE2\uFEE0\uFED7');
  });
});
