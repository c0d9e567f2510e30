// Removing hidden information and flattening from their dialogs, in Chromium
// against the real back end of `velmo-test`: the dialog is opened through the
// page's store, its button does the work, one undo takes it back, and the
// saved file is read back with qpdf and poppler.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { openDrawingInPage, startPageSession, writePdf } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = existsSync(velmoTest) ? false : `no ${velmoTest}`;

/** An A4 sheet with a comment, a filled form field and a web link. */
function writeReviewedSheet(file) {
  const field = 'BT /Helv 12 Tf 2 10 Td (FIELDVALUE) Tj ET';
  const content = 'BT /F1 24 Tf 72 760 Td (Plan A-001) Tj ET';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >> >>',
    '<< /Type /Pages /Kids [4 0 R] /Count 1 >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> ' +
      '/Contents 5 0 R /Annots [6 0 R 7 0 R 9 0 R] >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Annot /Subtype /Text /Rect [100 500 120 520] /F 4 /Contents (SECRETNOTE) /NM (note-1) >>',
    '<< /Type /Annot /Subtype /Widget /FT /Tx /T (checked_by) /V (FIELDVALUE) /F 4 /DA (/Helv 12 Tf 0 g) ' +
      '/Rect [300 700 500 730] /P 4 0 R /AP << /N 8 0 R >> >>',
    `<< /Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 3 0 R >> >> /Length ${field.length} >>\n` +
      `stream\n${field}\nendstream`,
    '<< /Type /Annot /Subtype /Link /Rect [72 600 250 630] /Border [0 0 0] /A << /S /URI /URI (https://example.com/plan) >> >>',
  ];
  writePdf(file, objects);
}

const qdf = (file) => execFileSync('qpdf', ['--qdf', '--object-streams=disable', file, '-'], { encoding: 'latin1' });
const text = (file) => execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
/** The subtypes of the first page's annotations, as qpdf reads the file. */
function annotSubtypes(file) {
  const json = JSON.parse(execFileSync('qpdf', ['--json=1', '--json-key=pages', '--json-key=objects', file]));
  const resolve = (value) => (typeof value === 'string' && / R$/.test(value) ? json.objects[value] : value);
  const page = resolve(json.objects[json.pages[0].object]);
  return (resolve(page['/Annots']) ?? []).map((ref) => resolve(ref)['/Subtype']).sort();
}

describe('removing hidden information and flattening from their dialogs', { skip }, () => {
  let session, dir, page, act;

  before(async () => {
    session = await startPageSession({
      prefix: 'velmo-clean-',
      prepare: (folder) => {
        dir = folder;
        writeReviewedSheet(path.join(folder, 'Sanitize.pdf'));
        writeReviewedSheet(path.join(folder, 'Flatten.pdf'));
      },
    });
    ({ page, act } = session);
  });

  after(() => session?.close());

  const activeDoc = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { id: d.id, markups: d.markups.length, undoLabel: d.meta.undoLabel };
    });
  const saveActive = (id) => act((doc) => window.__velmo.engine.saveDoc(doc), id);
  const waitForToast = (title) =>
    page.waitForFunction((t) => window.__velmo.getState().toasts.some((x) => x.title === t), title);

  it('the sanitize dialog removes the comment and one undo brings it back', async () => {
    const file = path.join(dir, 'Sanitize.pdf');
    await openDrawingInPage(page, file);
    const before = await activeDoc();
    assert.equal(before.markups, 1, 'the comment is listed as a markup');

    await act(() => window.__velmo.setState({ dialog: 'sanitize' }));
    const dialog = page.locator('[data-dialog="sanitize"]');
    await dialog.waitFor();
    await dialog.locator('[data-option="comments"] input').check();
    assert.equal(await dialog.locator('.clean-notice').textContent(), '1 markup will leave this drawing and the markups list.');
    await dialog.getByRole('button', { name: 'Remove' }).click();
    await waitForToast('Hidden information removed');
    assert.equal(await act(() => window.__velmo.getState().dialog), null);
    const cleaned = await activeDoc();
    assert.deepEqual([cleaned.markups, cleaned.undoLabel], [0, 'Remove hidden information']);

    await saveActive(cleaned.id);
    assert.equal(qdf(file).includes('SECRETNOTE'), false, 'no trace of the comment');
    assert.deepEqual(annotSubtypes(file), ['/Link', '/Widget']);

    await act(() => window.__velmo.actions.undo());
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).markups.length === 1;
    });
    await saveActive(cleaned.id);
    assert.ok(qdf(file).includes('SECRETNOTE'), 'the comment is back');
  });

  it('the flatten dialog draws the field into the page, keeps the link, and one undo brings the annotations back', async () => {
    const file = path.join(dir, 'Flatten.pdf');
    await openDrawingInPage(page, file);
    await act(() => window.__velmo.setState({ dialog: 'flatten' }));
    const dialog = page.locator('[data-dialog="flatten"]');
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Flatten' }).click();
    await waitForToast('Flattened');
    const toast = await act(() => window.__velmo.getState().toasts.find((t) => t.title === 'Flattened'));
    assert.equal(toast.body, '1 markup is part of the pages now and left the markups list. Undo brings them back.');
    const flat = await activeDoc();
    assert.deepEqual([flat.markups, flat.undoLabel], [0, 'Flatten']);

    await saveActive(flat.id);
    assert.deepEqual(annotSubtypes(file), ['/Link']);
    assert.match(text(file), /FIELDVALUE/);

    await act(() => window.__velmo.actions.undo());
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      return s.docs.find((x) => x.id === s.active).markups.length === 1;
    });
    await saveActive(flat.id);
    assert.deepEqual(annotSubtypes(file), ['/Link', '/Text', '/Widget']);
  });
});
