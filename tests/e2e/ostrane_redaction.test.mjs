// The editor's redaction tools in Chromium on the real engine (the test
// host): find and redact a word and a card number, step through the marks,
// apply and save, then the written file read back with poppler and qpdf.
import { after, afterEach, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startPageSession, writePdf } from './support.mjs';
import { closeEveryDoc, pageUntil } from './ostrane_page_steps.mjs';

/** An A4 page and an A1 sheet turned a quarter, each with a secret word and two card numbers. */
function writeCase(file) {
  const lines = (h) =>
    `BT /F1 14 Tf 72 ${h - 100} Td (Alpha Secret Omega) Tj ET BT /F1 14 Tf 72 ${h - 140} Td (Card 4111 1111 1111 1111 paid) Tj ET ` +
    `BT /F1 14 Tf 72 ${h - 180} Td (Card 4111 1111 1111 1112 refused) Tj ET`;
  const a4 = lines(842);
  const a1 = lines(2384);
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> >> >>',
    `<< /Length ${a4.length} >>\nstream\n${a4}\nendstream`,
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1684 2384] /Rotate 90 /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>',
    `<< /Length ${a1.length} >>\nstream\n${a1}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
}

let session;
let file;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-redaction-',
    viewport: { width: 1400, height: 900 },
    prepare: (dir) => {
      writeCase(path.join(dir, 'case.pdf'));
      const text = `BT /F1 12 Tf 72 700 Td (${'a'.repeat(40)}!) Tj ET`;
      writePdf(path.join(dir, 'slow.pdf'), [
        '<< /Type /Catalog /Pages 2 0 R >>',
        '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
        '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
        `<< /Length ${text.length} >>\nstream\n${text}\nendstream`,
        '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
      ]);
    },
  });
  file = path.join(session.dir, 'case.pdf');
});
after(() => session?.close());
afterEach(() => closeEveryDoc(session, { toasts: [], dialog: null }));

const until = (check, what, limitMs = 15_000) => pageUntil(check, what, limitMs);
const active = () =>
  session.act(() => {
    const s = window.__ostrane.getState();
    const d = s.docs.find((x) => x.id === s.active);
    return d && { id: d.id, path: d.path, redaction: d.redaction, canUndo: d.canUndo, undoLabel: d.undoLabel };
  });
const barText = () => session.page.$eval('[aria-label="Redaction"]', (b) => b.textContent).catch(() => '');
const clickButton = (name) => session.page.getByRole('button', { name, exact: true }).click();

describe('redaction in the page', () => {
  test('find and redact marks the word and the valid card number only, on both sheets', async () => {
    await session.act((f) => window.__ostrane.actions.openPath(f), file);
    await until(async () => (await active())?.id, 'the document opened');
    await session.act(() => window.__ostrane.setState({ mode: 'annotate', dialog: 'redactFind' }));
    await session.page.getByLabel('Words to redact').fill('Secret');
    await session.page.getByRole('checkbox', { name: 'Card numbers' }).check();
    await session.page.getByLabel('Label these marks').fill('[gone]');
    await clickButton('Mark all');
    await until(async () => (await barText()).includes('4 marked'), 'four marks listed');
    const toasts = await session.toastTitles();
    assert.ok(toasts.includes('Marked 4 places on 2 pages'), toasts.join(' | '));

    // The regular expression "a*" cannot start a search.
    await session.act(() => window.__ostrane.setState({ dialog: 'redactFind' }));
    await session.page.getByRole('checkbox', { name: 'Regular expression' }).check();
    await session.page.getByLabel('Regular expression to redact').fill('a*');
    assert.ok(await session.page.getByText('That expression matches nothing at all').isVisible());
    assert.equal(await session.page.getByRole('button', { name: 'Mark all', exact: true }).isDisabled(), true);
    await clickButton('Cancel');

    await clickButton('Next mark');
    await until(async () => (await barText()).includes('1 of 4'), 'the first mark is current');
    await clickButton('Previous mark');
    await until(async () => (await barText()).includes('4 of 4'), 'stepping wraps round');

    await clickButton('Apply…');
    await session.page.getByText('Apply 4 redactions').waitFor();
    await clickButton('Apply and save');
    await until(async () => (await active())?.redaction?.file, 'the redacted file saved and checked', 30_000);
    const d = await active();
    assert.equal(d.redaction.marks, 4);
    assert.equal(d.redaction.file.traces, 0);
    assert.notEqual(d.path, file);
    assert.ok(existsSync(d.path));
    const titles = await session.toastTitles();
    assert.ok(titles.some((t) => t.startsWith('Checked: 4 marks applied, 0 traces found')), titles.join(' | '));

    const text = execFileSync('pdftotext', [d.path, '-']).toString();
    assert.ok(!text.includes('Secret'), text);
    assert.ok(!text.includes('4111 1111 1111 1111'), text);
    assert.ok(text.includes('4111 1111 1111 1112'), text);
    assert.ok(text.includes('Omega'), text);
    const objects = execFileSync('qpdf', ['--qdf', '--object-streams=disable', d.path, '-']).toString('latin1');
    assert.ok(!/secret/i.test(objects));
  });

  test('with the redact tool a drag over a word marks the word, which Unmark takes off again', async () => {
    await session.act((f) => window.__ostrane.actions.openPath(f), file);
    await until(async () => (await active())?.id, 'the document opened');
    await session.page.keyboard.press('Control+k');
    const box = session.page.getByLabel('Type a command or a page number');
    await box.fill('Redact: mark text or areas');
    await box.press('Enter');
    await until(async () => (await barText()).includes('Drag over text or an area to mark it'), 'the redact tool');
    const html = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', file, '-']).toString();
    const [, x0, y0, x1, y1] = html.match(/xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">Secret</).map(Number);
    const zoom = await session.act(() => window.__ostrane.getState().docs[0].zoom);
    const first = session.page.locator('[data-pane=main] .page-box').first();
    await first.scrollIntoViewIfNeeded();
    const page = await first.boundingBox();
    const at = (x, y) => [page.x + x * zoom, page.y + y * zoom];
    await session.page.mouse.move(...at(x0 - 2, y0 - 2));
    await session.page.mouse.down();
    await session.page.mouse.move(...at((x0 + x1) / 2, (y0 + y1) / 2), { steps: 4 });
    await session.page.mouse.move(...at(x1 + 2, y1 + 2), { steps: 4 });
    await session.page.mouse.up();
    await until(async () => (await barText()).includes('1 marked'), 'one mark');
    assert.equal((await active()).undoLabel, 'Mark for redaction');
    await clickButton('Next mark');
    await clickButton('Unmark');
    await until(async () => !(await barText()).includes('1 marked'), 'the mark taken off');
    assert.ok((await session.toastTitles()).includes('Unmarked'));
  });

  test('an expression that backtracks without end is stopped and the window stays usable', async () => {
    await session.act((f) => window.__ostrane.actions.openPath(f), path.join(session.dir, 'slow.pdf'));
    await until(async () => (await active())?.id, 'the document opened');
    await session.act(() => window.__ostrane.setState({ mode: 'annotate', dialog: 'redactFind' }));
    await session.page.getByRole('checkbox', { name: 'Regular expression' }).check();
    await session.page.getByLabel('Regular expression to redact').fill('(a+)+$');
    await clickButton('Mark all');
    await until(async () => (await session.toastTitles()).includes('Find and redact stopped'), 'the search stopped', 20_000);
    const body = await session.act(() => window.__ostrane.getState().toasts.find((t) => t.title === 'Find and redact stopped').body);
    assert.equal(body, 'That expression takes too long to search. Try a simpler one.');
    assert.equal((await active()).undoLabel, null);
  });
});
