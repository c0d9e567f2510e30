// Text on the PDF editor's pages in Chromium on the real engine (the test
// host): selecting a word and copying it, marking a two-line range with the
// highlight tool, the selection menu's Highlight, Redact and As picture, the
// page menu's copy of a whole page as a picture, and links that ask before
// they open. What was made is read back from the engine and the clipboard.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { hostCommand, startPageSession, writePdf } from './support.mjs';
import { closeEveryDoc, pageUntil } from './ostrane_page_steps.mjs';

const LINE_ONE = 'Site plan revision C';
const LINE_TWO = 'Second line of notes';

/** Two pages; the first has two lines of words and three links on its right: ftp, https and page 2. */
function writeNotes(file) {
  const text = `BT /F1 18 Tf 72 740 Td (${LINE_ONE}) Tj 0 -24 Td (${LINE_TWO}) Tj ET`;
  const other = 'BT /F1 18 Tf 72 740 Td (Page two) Tj ET';
  const link = (rect, action) => `<< /Type /Annot /Subtype /Link /Rect [${rect}] /Border [0 0 0] ${action} >>`;
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 10 0 R >> >> /Annots [7 0 R 8 0 R 9 0 R] >>',
    `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R /Resources << /Font << /F1 10 0 R >> >> >>',
    `<< /Length ${other.length} >>\nstream\n${other}\nendstream`,
    link('350 760 450 780', '/A << /S /URI /URI (ftp://example.com/plans) >>'),
    link('350 730 450 750', '/A << /S /URI /URI (https://example.com/plans) >>'),
    link('350 700 450 720', '/Dest [5 0 R /Fit]'),
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
}

let session;
let file;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-text-select-',
    viewport: { width: 1400, height: 1000 },
    prepare: (dir) => writeNotes(path.join(dir, 'notes.pdf')),
  });
  file = path.join(session.dir, 'notes.pdf');
  await session.page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: session.base });
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [], mode: 'read' }));

const until = (check, what, limitMs = 10_000) => pageUntil(check, what, limitMs);
const activeDoc = () => session.act(() => {
  const s = window.__ostrane.getState();
  const d = s.docs.find((x) => x.id === s.active);
  return d && { id: d.id, page: d.page, pages: d.pages, steps: d.steps, mode: s.mode };
});
const listed = (doc, uid) => hostCommand(session.base, 'list_annots', { doc, uid });
const page1 = () => session.page.locator('.page-box[data-page="1"]');

/** Opens the notes at zoom 1 in the given mode, with page 1 at the top; its text as the engine reads it. */
async function openNotes(mode = 'read') {
  await session.act((f) => window.__ostrane.actions.openPath(f), file);
  await until(async () => (await activeDoc())?.pages.length === 2, 'the document');
  const d = await activeDoc();
  await session.act(([id, m]) => window.__ostrane.setState((s) => ({ mode: m, docs: s.docs.map((x) => (x.id === id ? { ...x, zoom: 1, fit: null } : x)) })), [d.id, mode]);
  const layer = mode === 'annotate' ? 'annot-layer' : 'text-layer';
  await page1().locator(`[data-testid=${layer}]`).waitFor();
  await page1().evaluate((el) => el.scrollIntoView({ block: 'start' }));
  const text = await hostCommand(session.base, 'page_text', { doc: d.id, uid: d.pages[0].uid });
  return { d, text };
}

/** The centre of character `i` on page `n`, in window pixels (zoom 1). */
async function charCentre(text, i, n = 1) {
  const box = await session.page.locator(`.page-box[data-page="${n}"]`).boundingBox();
  const [x, y, w, h] = text.boxes[i];
  return [box.x + x + w / 2, box.y + y + h / 2];
}

/** Drags from the centre of character `a` to that of `b` on page `n`. */
async function dragChars(text, a, b, n = 1) {
  const from = await charCentre(text, a, n);
  const to = await charCentre(text, b, n);
  await session.page.mouse.move(...from);
  await session.page.mouse.down();
  await session.page.mouse.move((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, { steps: 3 });
  await session.page.mouse.move(...to, { steps: 3 });
  await session.page.mouse.up();
}

const wordAt = (text, word) => {
  const at = text.chars.indexOf(word);
  assert.ok(at >= 0, `${word} in ${JSON.stringify(text.chars)}`);
  return [at, at + word.length - 1];
};
const specOf = (annot) => JSON.parse(annot.spec);
const menu = () => session.page.getByRole('toolbar', { name: 'Selected text' });
const clipboardText = () => session.act(() => navigator.clipboard.readText());
const clipboardTypes = () => session.act(async () => (await navigator.clipboard.read()).flatMap((item) => item.types));

describe('selecting text on a page', () => {
  test('a word selected outside Annotate is tinted, copied with Ctrl+C and cleared with Escape', async () => {
    const { text } = await openNotes();
    await session.act(() => navigator.clipboard.writeText('before'));
    await dragChars(text, ...wordAt(text, 'plan'));
    await until(async () => (await page1().locator('.text-sel').count()) === 1, 'the tinted word');
    await menu().waitFor();
    await session.page.keyboard.press('Control+c');
    await until(async () => (await session.toastTitles()).includes('Copied'), 'the toast');
    assert.equal(await clipboardText(), 'plan');
    await session.page.keyboard.press('Escape');
    await until(async () => (await page1().locator('.text-sel').count()) === 0, 'the selection cleared');
    assert.equal(await menu().count(), 0);
  });

  test('a selection started on another page clears the first one', async () => {
    const { d, text } = await openNotes();
    await dragChars(text, ...wordAt(text, 'plan'));
    await until(async () => (await page1().locator('.text-sel').count()) === 1, 'the word on page 1');
    const page2 = session.page.locator('.page-box[data-page="2"]');
    await page2.evaluate((el) => el.scrollIntoView({ block: 'start' }));
    await page2.locator('[data-testid=text-layer]').waitFor();
    const other = await hostCommand(session.base, 'page_text', { doc: d.id, uid: d.pages[1].uid });
    await dragChars(other, ...wordAt(other, 'two'), 2);
    await until(async () => (await page2.locator('.text-sel').count()) === 1, 'the word on page 2');
    assert.equal(await page1().locator('.text-sel').count(), 0);
    assert.equal(await menu().count(), 1);
  });

  test('a click without a drag selects nothing', async () => {
    const { text } = await openNotes();
    await session.page.mouse.click(...(await charCentre(text, 2)));
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await page1().locator('.text-sel').count(), 0);
    assert.equal(await menu().count(), 0);
  });

  test('the highlight tool marks a two-line range at once, as two rectangles', async () => {
    const { d, text } = await openNotes('annotate');
    await session.page.getByRole('toolbar', { name: 'Annotate tools' }).getByRole('button', { name: 'Highlight', exact: true }).click();
    const first = wordAt(text, 'Site')[0];
    const last = wordAt(text, 'notes')[1];
    await dragChars(text, first, last);
    await until(async () => (await listed(d.id, d.pages[0].uid)).length === 1, 'the highlight');
    const [mark] = await listed(d.id, d.pages[0].uid);
    assert.equal(mark.kind, 'highlight');
    const spec = specOf(mark);
    assert.equal(spec.rects.length, 2, JSON.stringify(spec.rects));
    assert.equal(spec.text, `${LINE_ONE}\n${LINE_TWO}`);
    assert.equal(spec.opacity, 0.45);
    // Each rectangle spans its own line: from the first character's left to the last one's right.
    const [x0] = text.boxes[first];
    const [lx, , lw] = text.boxes[last];
    assert.ok(Math.abs(spec.rects[0][0] - x0) < 0.01 && Math.abs(spec.rects[1][0] + spec.rects[1][2] - (lx + lw)) < 0.01, JSON.stringify(spec.rects));
    assert.ok(spec.rects[1][1] > spec.rects[0][1] + spec.rects[0][3] / 2);
    assert.equal(await page1().locator('.text-sel').count(), 0);
  });

  test("the selection menu's Highlight marks the words; its Redact marks them and starts redacting", async () => {
    const { d, text } = await openNotes();
    await dragChars(text, ...wordAt(text, 'plan'));
    await menu().getByRole('button', { name: 'Highlight' }).click();
    await until(async () => (await listed(d.id, d.pages[0].uid)).length === 1, 'the highlight');
    const [highlight] = await listed(d.id, d.pages[0].uid);
    assert.equal(highlight.kind, 'highlight');
    assert.equal(specOf(highlight).text, 'plan');
    assert.deepEqual(specOf(highlight).color, [255, 214, 0]);
    assert.equal(await page1().locator('.text-sel').count(), 0);

    await dragChars(text, ...wordAt(text, 'revision'));
    await menu().getByRole('button', { name: 'Redact' }).click();
    await until(async () => (await listed(d.id, d.pages[0].uid)).length === 2, 'the redaction mark');
    const redact = (await listed(d.id, d.pages[0].uid)).find((a) => a.kind === 'redact');
    assert.ok(redact, 'a redaction mark');
    const [rx, ry, rw] = redact.quads[0];
    const [a, b] = wordAt(text, 'revision');
    // Grown by half a unit on each side of the word's letters.
    assert.ok(Math.abs(rx - (text.boxes[a][0] - 0.5)) < 0.05 && Math.abs(rx + rw - (text.boxes[b][0] + text.boxes[b][2] + 0.5)) < 0.05, `${redact.quads}`);
    assert.ok(ry < text.boxes[a][1]);
    await until(async () => (await activeDoc()).mode === 'annotate', 'the annotate mode');
    await session.page.getByRole('toolbar', { name: 'Redaction' }).waitFor();
  });

  test('As picture copies the selected part of the page; the page menu copies the whole page', async () => {
    const { text } = await openNotes();
    await dragChars(text, ...wordAt(text, 'Site'));
    await menu().getByRole('button', { name: 'As picture' }).click();
    await until(async () => (await session.toastTitles()).includes('Copied the selection as a picture'), 'the selection copied');
    assert.deepEqual(await clipboardTypes(), ['image/png']);
    assert.equal(await page1().locator('.text-sel').count(), 0);

    await session.clearToasts();
    await session.act(() => navigator.clipboard.writeText('before'));
    const box = await page1().boundingBox();
    await session.page.mouse.click(box.x + 300, box.y + 500, { button: 'right' });
    await session.page.getByRole('menuitem', { name: 'Copy page as a picture' }).click();
    await until(async () => (await session.toastTitles()).includes('Copied page 1 as a picture'), 'the page copied');
    const size = await session.act(async () => {
      const [item] = await navigator.clipboard.read();
      const picture = await createImageBitmap(await item.getType('image/png'));
      return [picture.width, picture.height];
    });
    // 150 dpi: 595 points wide are 1240 pixels, and the height keeps the page's proportions.
    assert.deepEqual(size, [1240, Math.round((842 * 1240) / 595)]);
  });
});

describe('editing annotations with a double click', () => {
  test('a typed text opens with its words; emptied and saved, it is deleted', async () => {
    const { d } = await openNotes('annotate');
    const tools = session.page.getByRole('toolbar', { name: 'Annotate tools' });
    await tools.getByRole('button', { name: 'Text', exact: true }).click();
    const box = await page1().boundingBox();
    await session.page.mouse.click(box.x + 120, box.y + 400);
    await session.page.getByRole('textbox', { name: 'Text', exact: true }).fill('Old words');
    await session.page.keyboard.press('Enter');
    await until(async () => (await listed(d.id, d.pages[0].uid)).length === 1, 'the text');
    const [typed] = await listed(d.id, d.pages[0].uid);

    await tools.getByRole('button', { name: 'Select', exact: true }).click();
    const [x, y, w, h] = typed.rect;
    // Typing may have scrolled the page: where it is now.
    const now = await page1().boundingBox();
    await session.page.mouse.dblclick(now.x + x + w / 2, now.y + y + h / 2);
    const editor = session.page.getByRole('textbox', { name: 'Text', exact: true });
    await editor.waitFor();
    assert.equal(await editor.inputValue(), 'Old words');
    await editor.fill('');
    await session.page.keyboard.press('Enter');
    await until(async () => (await listed(d.id, d.pages[0].uid)).length === 0, 'the text deleted');
  });
});

describe('links on a page', () => {
  test('a link to an address asks first; a link to a page goes there', async () => {
    const { d } = await openNotes();
    const links = page1().locator('.page-link');
    await until(async () => (await links.count()) === 3, 'three links');
    assert.deepEqual(await links.evaluateAll((all) => all.map((a) => a.title)), ['ftp://example.com/plans', 'https://example.com/plans', 'Go to page 2']);

    await links.nth(1).click();
    await until(async () => (await session.toastTitles()).includes('Open this link in your browser?'), 'the question');
    const asked = await session.act(() => window.__ostrane.getState().toasts.map((t) => [t.title, t.body, t.action?.label]));
    assert.deepEqual(asked, [['Open this link in your browser?', 'https://example.com/plans', 'Open']]);
    await session.clearToasts();

    // The engine refuses other addresses; the refusal is shown, not swallowed.
    await links.nth(0).click();
    await session.page.getByRole('button', { name: 'Open', exact: true }).click();
    await until(async () => (await session.toastTitles()).includes("Couldn't open the link"), 'the refusal');
    const refusal = await session.act(() => window.__ostrane.getState().toasts.find((t) => t.title === "Couldn't open the link").body);
    assert.equal(refusal, 'only web and email links can be opened');

    assert.equal((await activeDoc()).page, 0);
    await links.nth(2).click();
    await until(async () => (await activeDoc()).page === 1, 'page 2 shown');
    assert.equal((await listed(d.id, d.pages[0].uid)).length, 0);
  });
});
