// Redaction in Chromium against the real back end of `velmo-test`: a word is
// marked by dragging the Redact tool over it, an e-mail address and a card
// number are found and marked through "Find and redact", and "Apply and save"
// removes all three and writes a new file, which pdftotext and qpdf read back
// without any of them. Screenshots of the sheet before and after applying are
// left next to the build.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, sheetPointer, startPageSession, writePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = existsSync(velmoTest) ? false : `no ${velmoTest}`;

const LINES = [
  [72, 460, 'Project Falcon budget review'],
  [72, 400, 'Contact jane.doe@example.com for access'],
  [72, 340, 'Card 4000 0000 0000 0002 on file'],
  [72, 280, 'Card 4000 0000 0000 0003 is not valid'],
];

/** An A4 sheet with the lines above in Helvetica. */
function writeSheet(file) {
  const content = LINES.map(([x, y, t]) => `BT /F1 20 Tf ${x} ${y} Td (${t}) Tj ET`).join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [4 0 R] /Count 1 >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ];
  writePdf(file, objects);
}

/** Poppler's box [xMin, yMin, xMax, yMax] of the first word that is exactly `word`. */
function popplerWord(file, word) {
  const html = execFileSync('pdftotext', ['-bbox', file, '-'], { encoding: 'utf8' });
  for (const m of html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g))
    if (m[5] === word) return [Number(m[1]), Number(m[2]), Number(m[3]), Number(m[4])];
  throw new Error(`poppler does not see ${word}`);
}

describe('redaction', { skip }, () => {
  let session;
  let file;
  const pointer = sheetPointer(() => session.page);
  const bar = () => session.page.getByRole('toolbar', { name: 'Redaction' });

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-redact-',
      prepare: (dir) => {
        file = path.join(dir, 'falcon.pdf');
        writeSheet(file);
      },
    });
    await openDrawingInPage(session.page, file);
  });

  after(async () => {
    await session?.close();
  });

  it('marks, finds and marks, applies and saves a new file without the marked text', async () => {
    const { page } = session;
    const original = readFileSync(file);

    // Mark "Falcon" by dragging the Redact tool over it.
    await page.evaluate(() => window.__velmo.setState({ mode: 'markup' }));
    await page.locator('[data-tool="redact"]').click();
    await bar().waitFor();
    assert.equal(await bar().locator('[data-count]').textContent(), 'Drag over an area to mark it');
    const w = popplerWord(file, 'Falcon');
    const [x0, y0] = await pointer.screen([w[0] - 2, w[1] - 2]);
    const [x1, y1] = await pointer.screen([w[2] + 2, w[3] + 2]);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x1, y1, { steps: 8 });
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('[data-count]')?.textContent === '1 marked').catch(async (e) => {
      await page.screenshot({ path: path.join(buildDir, 'redact-drag-failed.png') });
      throw e;
    });
    const undoLabel = await page.evaluate(() => {
      const s = window.__velmo.getState();
      return s.docs.find((d) => d.id === s.active).meta.undoLabel;
    });
    assert.equal(undoLabel, 'Mark for redaction');

    // Find and mark an e-mail address and the card number that passes its check.
    await bar().getByRole('button', { name: 'Find and redact…' }).click();
    const find = page.getByRole('dialog');
    await find.getByLabel('Email addresses').check();
    await find.getByLabel('Card numbers').check();
    await find.getByRole('button', { name: 'Mark all' }).click();
    await page.waitForFunction(() => window.__velmo.getState().dialog === null);
    assert.ok((await session.toastTitles()).includes('Marked 2 places on 1 sheet'), (await session.toastTitles()).join(' | '));
    await page.waitForFunction(() => document.querySelector('[data-count]')?.textContent === '3 marked');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="redact-marks"] [data-mark]').length === 3);

    // The two marks of the search are one step: one undo takes both off, redo brings both back.
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => document.querySelector('[data-count]')?.textContent === '1 marked');
    await page.keyboard.press('Control+y');
    await page.waitForFunction(() => document.querySelector('[data-count]')?.textContent === '3 marked');

    const before = path.join(buildDir, 'redact-before-apply.png');
    await page.getByTestId('sheet-view').screenshot({ path: before });
    assert.ok(statSync(before).size > 10_000, `a screenshot of the marked sheet at ${before}`);

    // Apply and save as a new file.
    await session.clearToasts();
    await bar().getByRole('button', { name: 'Apply…' }).click();
    const apply = page.getByRole('dialog');
    // The dialog reads the marks and names the new file as it opens.
    await page.waitForFunction(() => document.querySelector('[role="dialog"] h2')?.textContent === 'Apply 3 redactions');
    await page.waitForFunction(() => document.querySelector('[data-target]')?.textContent === 'falcon-redacted.pdf');
    // Only the page content is redacted here; document details stay.
    await apply.getByLabel('Also remove document metadata, bookmarks and attachments').uncheck();
    await apply.getByRole('button', { name: 'Apply and save' }).click();
    await page.waitForFunction(() => window.__velmo.getState().toasts.some((t) => t.title.startsWith('Checked')), null, {
      timeout: 60_000,
    });
    assert.ok((await session.toastTitles()).includes('Checked: 3 marks applied, 0 traces found'), (await session.toastTitles()).join(' | '));
    const saved = path.join(session.dir, 'falcon-redacted.pdf');
    const state = await page.evaluate(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { path: d.path, tool: s.tool, busy: s.busy };
    });
    assert.deepEqual(state, { path: saved, tool: 'select', busy: null });

    await page.waitForFunction(() => !document.querySelector('[data-testid="redact-marks"]'));
    const afterShot = path.join(buildDir, 'redact-after-apply.png');
    await page.getByTestId('sheet-view').screenshot({ path: afterShot });
    assert.ok(statSync(afterShot).size > 10_000, `a screenshot of the redacted sheet at ${afterShot}`);

    const text = execFileSync('pdftotext', [saved, '-'], { encoding: 'utf8' });
    for (const gone of ['Falcon', 'jane.doe', '0002']) assert.ok(!text.includes(gone), `${gone} is gone: ${text}`);
    for (const kept of ['Project', 'budget', 'Contact', '0003']) assert.ok(text.includes(kept), `${kept} stays: ${text}`);
    const qdf = execFileSync('qpdf', ['--qdf', '--object-streams=disable', saved, '-']).toString('latin1');
    assert.ok(!qdf.includes('Falcon') && !qdf.includes('jane.doe'), 'no stream of the new file holds the marked text');
    execFileSync('qpdf', ['--check', saved]);
    assert.ok(readFileSync(file).equals(original), 'the original file is unchanged');
  });
  it('the tool strip says how each tool marks, and Text marks the lines a drag crosses', async () => {
    const { page } = session;
    // The original again, in a tab of its own: the one above was redacted and saved under a new name.
    await openDrawingInPage(page, file);
    await page.evaluate(() => window.__velmo.setState({ mode: 'markup' }));
    await page.locator('[data-tool="redact"]').click();
    const hint = () => page.getByRole('toolbar', { name: 'Markup tools' }).locator('.tool-hint').textContent();
    assert.equal(await hint(), 'Drag over any area to mark it. Nothing is removed until you apply.');
    await bar().getByRole('radio', { name: 'Text' }).click();
    assert.equal(await hint(), "Drag across the sheet's text to mark it. Nothing is removed until you apply.");
    assert.equal(await bar().locator('[data-count]').textContent(), 'Drag across text to mark it');

    // A drag from inside the first line down into the second: one mark over both lines.
    const first = popplerWord(file, 'Falcon');
    const second = popplerWord(file, 'jane.doe@example.com');
    const [x0, y0] = await pointer.screen([first[0] + 10, (first[1] + first[3]) / 2]);
    const [x1, y1] = await pointer.screen([second[2] - 10, (second[1] + second[3]) / 2]);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x1, y1, { steps: 8 });
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('[data-count]')?.textContent === '1 marked');
    const marks = await page.evaluate(() => window.__velmo.engine.redactionMarks(window.__velmo.getState().active));
    assert.equal(marks.length, 1);
    const tops = [...new Set(marks[0].rects.map((r) => Math.round(r[1])))];
    assert.equal(tops.length, 2, `the mark follows two lines: ${JSON.stringify(marks[0].rects)}`);
    // Each box lies on the text of its line (poppler's top-down boxes, on an A4 sheet).
    for (const [r, w] of [[marks[0].rects.find((q) => Math.abs(q[1] - first[1]) < 3), first], [marks[0].rects.find((q) => Math.abs(q[1] - second[1]) < 3), second]]) {
      assert.ok(r, `a box on the line of ${w}: ${JSON.stringify(marks[0].rects)}`);
      // PDFium's and poppler's glyph boxes differ by a point or two.
      assert.ok(Math.abs(r[0] - w[0]) < 2 && r[1] <= w[1] + 1 && r[1] + r[3] >= w[3] - 1, `the box ${r} starts at the word ${w} and covers its height`);
    }
  });
});
