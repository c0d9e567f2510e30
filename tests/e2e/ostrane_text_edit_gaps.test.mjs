// In-place text editing of a paragraph set as pdflatex sets it (an embedded
// font with no space glyph, the word gaps made by TJ offsets and Td moves), in
// the PDF editor's page on its real engine in Chromium: a click after a word
// puts the caret at that word's end, Backspace takes exactly that word back,
// a double click selects a word, and the saved file keeps every space.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { editLayerPoint, editorPageSession, endEditAndSaveCopy, pageUntil, textEditIn } from './ostrane_page_steps.mjs';

const here = import.meta.dirname;
const LINES = ['Hello, here is some text without a meaning.', 'td:Is this nonsense like that?'];
const TEXT = 'Hello, here is some text without a meaning. Is this nonsense like that?';

let session;
before(async () => {
  session = await editorPageSession('ostrane-text-gaps-', (dir) =>
    execFileSync('/usr/bin/python3', [path.join(here, '../fixtures/spaceless_font_pdf.py'), path.join(dir, 'tex.pdf'), ...LINES]),
  );
});
after(() => session?.close());

const until = (check, what, limitMs = 10_000) => pageUntil(check, what, limitMs);
const edit = () => textEditIn(session);

/** poppler's box of each word, in page points from the top left. */
function popplerWords(file) {
  const html = execFileSync('pdftotext', ['-bbox', file, '-']).toString();
  return Object.fromEntries(
    [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map((m) => [
      m[5],
      m.slice(1, 5).map(Number),
    ]),
  );
}

const pagePoint = (x, y) => editLayerPoint(session, x, y);

describe('a paragraph whose word gaps are made by positioning', () => {
  test('the caret lands where the click is, a double click selects a word, and the spaces stay', async () => {
    const file = path.join(session.dir, 'tex.pdf');
    const words = popplerWords(file);
    await session.act((f) => window.__ostrane.actions.openPath(f), file);
    await session.act(() => window.__ostrane.setState((s) => ({ mode: 'edit', docs: s.docs.map((d) => ({ ...d, zoom: 1, fit: null })) })));
    await until(async () => (await session.page.$$('.text-block')).length === 1, 'the paragraph is offered');

    // Just after the last letter of "nonsense".
    const [, top, right, bottom] = words.nonsense;
    const middle = (top + bottom) / 2;
    await session.page.mouse.click(...(await pagePoint(right + 0.5, middle)));
    const opened = await until(edit, 'the edit opens');
    assert.equal(opened.text, TEXT);
    assert.equal(opened.caret, TEXT.indexOf('nonsense') + 'nonsense'.length, 'the caret is right after "nonsense"');
    // and is drawn at the end of its last letter, not at the start of the next word.
    const caretX = await session.act(() => {
      const t = window.__ostrane.getState().textEdit;
      const l = t.layout.lines.find((line) => line.start <= t.caret && t.caret <= line.end);
      return l.xs[t.caret - l.start];
    });
    assert.ok(Math.abs(caretX - right) < 0.6, `the caret at ${caretX}, "nonsense" ends at ${right}`);
    for (let i = 0; i < 'nonsense'.length; i++) await session.page.keyboard.press('Backspace');
    const removed = TEXT.replace('nonsense', '');
    await until(async () => (await edit())?.accepted === removed, 'the word is taken back, and only it');

    // A double click on "like", where the paragraph laid again put it, selects it whole.
    const from = removed.indexOf('like');
    const [x, y] = await session.act((at) => {
      const l = window.__ostrane.getState().textEdit.layout.lines.find((line) => line.start <= at && at + 4 <= line.end);
      return [(l.xs[at - l.start] + l.xs[at + 4 - l.start]) / 2, (l.top + l.bottom) / 2];
    }, from);
    await session.page.mouse.dblclick(...(await pagePoint(x, y)));
    await until(async () => {
      const e = await edit();
      return e && Math.min(e.anchor, e.caret) === from && Math.max(e.anchor, e.caret) === from + 4;
    }, '"like" is selected');
    await session.page.keyboard.type('as');
    const typed = removed.replace('like', 'as');
    await until(async () => (await edit())?.accepted === typed, 'the selection is replaced');

    const copy = await endEditAndSaveCopy(session, file);
    assert.equal(execFileSync('pdftotext', [copy, '-']).toString().replace(/\s+/g, ' ').trim(), typed.replace(/\s+/g, ' '));
  });
});
