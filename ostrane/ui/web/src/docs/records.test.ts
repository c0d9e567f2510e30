import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { getState, resetStore, setState } from '../base/store';
import { fakeShell } from '../testing/fakeShell';
import { isDocumentPath, pageGeometry, paperMm, withExtension, copyOfDefaultSetup } from './model';
import { exportDocumentPdfTo, printMarks } from './print';
import { closeTextDoc, newDocument, textDocs, updateTextDoc } from './records';
import { newFromTemplate } from './newDocuments';
import { saveDocumentAs } from './files';

beforeEach(() => {
  resetStore();
  fakeShell.reset();
});
afterEach(() => fakeShell.reset());

describe('paths and paper', () => {
  it.each([
    ['/d/Plan.DOCX', true], ['/d/a.htm', true], ['/d/notes.md', true], ['/d/x.pdf', false], ['/d/docx', false], ['/d.md/file', false],
  ])('%s is a document: %s', (path, yes) => expect(isDocumentPath(path)).toBe(yes));

  it('names the file the same with another extension', () => {
    expect(withExtension('/d/letter.txt', 'docx')).toBe('/d/letter.docx');
    expect(withExtension('/d.v2/notes', 'pdf')).toBe('/d.v2/notes.pdf');
  });

  it('an A4 portrait page with 25 mm margins has about 933.5 px of content height', () => {
    expect(pageGeometry(copyOfDefaultSetup()).contentHeight).toBeCloseTo(933.5, 0);
    expect(paperMm({ ...copyOfDefaultSetup(), size: 'Letter', orientation: 'landscape' })).toEqual([279.4, 215.9]);
  });
});

describe('records', () => {
  it('a new empty document is clean and any other is dirty; ids count up', () => {
    const a = newDocument();
    const b = newDocument('<p>x</p>', 'Notes');
    expect([a.dirty, b.dirty, b.id - a.id, b.title]).toEqual([false, true, 1, 'Notes']);
    expect(getState().tactive).toBe(b.id);
    expect(newFromTemplate('nothing-like-it').title).toBe('Untitled document');
  });

  it('closing asks first for unsaved changes, then shows the next record, or the PDFs, or stays', () => {
    const [a, b, c] = [newDocument(), newDocument('<p>b</p>'), newDocument()];
    closeTextDoc(b.id);
    expect(getState().closingDoc).toBe(b.id);
    closeTextDoc(b.id, true);
    expect([getState().tactive, getState().closingDoc, getState().view]).toEqual([c.id, null, 'doc']);
    closeTextDoc(c.id);
    expect(getState().tactive).toBe(a.id);
    setState({ docs: [{ id: 9 } as never] });
    closeTextDoc(a.id);
    expect([textDocs(), getState().view]).toEqual([[], 'pdf']);
  });
});

describe('saving as', () => {
  it('a document read from .txt proposes the same name ending in .docx', async () => {
    const doc = newDocument('<p>x</p>');
    updateTextDoc(doc.id, { path: '/d/letter.txt' });
    fakeShell.answer('plugin:dialog|save', () => null);
    expect(await saveDocumentAs(doc.id)).toBe(false);
    expect(fakeShell.called('plugin:dialog|save')[0].defaultPath).toBe('/d/letter.docx');
  });
});

describe('printing to PDF', () => {
  it('prints landscape Letter at 279.4 × 215.9 mm with the margins, then marks the opened PDF', async () => {
    const doc = newDocument('<p>x</p>');
    updateTextDoc(doc.id, (d) => ({ pageNumbers: true, setup: { ...d.setup, size: 'Letter', orientation: 'landscape', margins: { top: 10, right: 15, bottom: 20, left: 25 } } }));
    let styleWhilePrinting = '';
    fakeShell.answer('print_to_pdf', () => {
      styleWhilePrinting = document.getElementById('qz-print-page')?.textContent ?? '';
      expect(document.body.classList.contains('qz-print-mode')).toBe(true);
      expect(getState().printing).toBe(true);
      return null;
    });
    fakeShell.answer('open_pdf', () => ({ id: 4, path: '/d/x.pdf', pages: [{ uid: 1, rev: 0, w: 792, h: 612 }], dirty: false, untitled: false }));
    fakeShell.answer('edit_doc', () => ({ id: 4, path: '/d/x.pdf', pages: [{ uid: 1, rev: 1, w: 792, h: 612 }], dirty: true }));
    fakeShell.answer('save_doc', () => ({ id: 4, path: '/d/x.pdf', pages: [{ uid: 1, rev: 1, w: 792, h: 612 }], dirty: false }));
    fakeShell.answer('doc_state', () => ({}));
    await exportDocumentPdfTo(doc.id, '/d/x.pdf', true);
    expect(fakeShell.called('print_to_pdf')[0]).toEqual({ dest: '/d/x.pdf', widthMm: 279.4, heightMm: 215.9, marginsMm: [10, 15, 20, 25] });
    expect(styleWhilePrinting).toBe('@media print { @page { size: 279.4mm 215.9mm; margin: 0; } }');
    expect([document.getElementById('qz-print-page'), document.body.classList.contains('qz-print-mode'), getState().printing, getState().busy])
      .toEqual([null, false, false, null]);
  });

  it.each([
    ['only page numbers', { pageNumbers: true }, null, { left: '', center: '', right: 'Page {page} of {pages}' }],
    ['a header', { header: 'Draft' }, { left: 'Draft', center: '', right: '' }, null],
    ['a footer', { footer: 'Plan' }, null, { left: 'Plan', center: '', right: '' }],
  ])('marks for %s', (_, patch, header, footer) => {
    const doc = { ...newDocument('<p>x</p>'), ...patch };
    expect(printMarks(doc)).toMatchObject({ kind: 'addMarks', marks: { header, footer, watermark: null, size: 9, color: [102, 102, 102], margin: 28, uids: [], start: 1, batesDigits: 6 } });
  });

  it.each([
    ['the marks are refused', 'edit_doc'],
    ['the marked PDF cannot be saved', 'save_doc'],
  ])('a print fails when %s', async (_, failing) => {
    const doc = newDocument('<p>x</p>');
    updateTextDoc(doc.id, { pageNumbers: true });
    fakeShell.answer('print_to_pdf', () => null);
    fakeShell.answer('open_pdf', () => ({ id: 4, path: '/d/x.pdf', pages: [{ uid: 1, rev: 0, w: 595, h: 842 }], dirty: false, untitled: false }));
    fakeShell.answer('edit_doc', () => ({ id: 4, path: '/d/x.pdf', pages: [{ uid: 1, rev: 1, w: 595, h: 842 }], dirty: true }));
    fakeShell.answer('save_doc', () => ({ id: 4, path: '/d/x.pdf', pages: [{ uid: 1, rev: 1, w: 595, h: 842 }], dirty: false }));
    fakeShell.answer('doc_state', () => ({}));
    fakeShell.answer(failing, () => {
      throw 'the page could not be written';
    });
    expect(await exportDocumentPdfTo(doc.id, '/d/x.pdf', true)).toBe(false);
    const titles = getState().toasts.map((t) => t.title);
    expect(titles).toContain('Could not make the PDF');
    expect(titles).not.toContain('PDF made');
  });

  it('a print that fails says why, keeps the document and leaves print mode', async () => {
    const doc = newDocument('<p>kept</p>');
    fakeShell.answer('print_to_pdf', () => {
      throw 'could not write file: Permission denied';
    });
    expect(await exportDocumentPdfTo(doc.id, '/ro/x.pdf')).toBe(false);
    expect(getState().toasts.at(-1)).toMatchObject({ kind: 'error', title: 'Could not make the PDF', body: 'could not write file: Permission denied' });
    expect([getState().printing, getState().busy, document.body.classList.contains('qz-print-mode')]).toEqual([false, null, false]);
    expect(textDocs()[0].html).toBe('<p>kept</p>');
  });
});
