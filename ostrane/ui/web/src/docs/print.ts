// Printing a text document to PDF through the web view, then opening the PDF.
import { applyState, closeDoc, openPath } from '../base/actions';
import { editDoc, errText, invoke, isDesktop, saveDialog, saveDoc } from '../base/bridge';
import { getState, setState, showToast } from '../base/store';
import { fileName, longDate, paperMm, withExtension, type TextDoc } from './model';
import { flushEdits } from './liveEdits';
import { textDocById } from './records';

const PRINT_STYLE_ID = 'qz-print-page';

/** The edit that adds the text document's header, footer and page numbers to its PDF. */
export function printMarks(doc: TextDoc) {
  const footer = doc.footer || doc.pageNumbers;
  return {
    kind: 'addMarks' as const,
    marks: {
      header: doc.header ? { left: doc.header, center: '', right: '' } : null,
      footer: footer ? { left: doc.footer, center: '', right: doc.pageNumbers ? 'Page {page} of {pages}' : '' } : null,
      watermark: null,
      background: null,
      size: 9,
      color: [102, 102, 102],
      margin: 28,
      uids: [],
      start: 1,
      batesPrefix: '',
      batesStart: 1,
      batesDigits: 6,
      date: longDate(new Date()),
    },
  };
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function enterPrintMode(doc: TextDoc): () => void {
  const [w, h] = paperMm(doc.setup);
  const style = document.createElement('style');
  style.id = PRINT_STYLE_ID;
  style.textContent = `@media print { @page { size: ${w}mm ${h}mm; margin: 0; } }`;
  document.head.appendChild(style);
  document.body.classList.add('qz-print-mode');
  return () => {
    style.remove();
    document.body.classList.remove('qz-print-mode');
  };
}

/** Adds the header, footer and page numbers to the opened PDF and saves it in place;
 * any step that fails throws, so the print fails with it. */
async function markPrintedPdf(doc: TextDoc, path: string): Promise<number> {
  await openPath(path);
  const pdf = getState().docs.find((d) => d.path === path) ?? null;
  if (!pdf) throw new Error('the printed PDF could not be opened');
  if (doc.header || doc.footer || doc.pageNumbers) {
    applyState(await editDoc(pdf.id, printMarks(doc)));
    applyState(await saveDoc(pdf.id, null, false, getState().lockSignatures));
  }
  return pdf.id;
}

export async function exportDocumentPdfTo(id: number, path: string, keepOpen = false): Promise<boolean> {
  flushEdits(id);
  const doc = textDocById(id);
  if (!doc || !isDesktop) return false;
  setState({ busy: 'Making the PDF…', printing: true });
  const leavePrintMode = enterPrintMode(doc);
  try {
    await nextFrame();
    await wait(300);
    const [widthMm, heightMm] = paperMm(doc.setup);
    const m = doc.setup.margins;
    await invoke<null>('print_to_pdf', { dest: path, widthMm, heightMm, marginsMm: [m.top, m.right, m.bottom, m.left] });
  } catch (e) {
    showToast('error', 'Could not make the PDF', errText(e));
    return false;
  } finally {
    leavePrintMode();
    setState({ busy: null, printing: false });
  }
  try {
    const opened = await markPrintedPdf(doc, path);
    showToast('success', 'PDF made', fileName(path));
    if (!keepOpen) closeDoc(opened, true);
  } catch (e) {
    showToast('error', 'Could not make the PDF', errText(e));
    return false;
  }
  return true;
}

export async function exportDocumentPdf(id = getState().tactive, keepOpen = true): Promise<string | null> {
  const doc = id === null ? null : textDocById(id);
  if (!doc || !isDesktop) return null;
  const defaultPath = doc.path ? withExtension(doc.path, 'pdf') : `${doc.title}.pdf`;
  let dest: string | null;
  try {
    dest = await saveDialog({ defaultPath, filters: [{ name: 'PDF', extensions: ['pdf'] }] });
  } catch (e) {
    showToast('error', 'Could not make the PDF', errText(e));
    return null;
  }
  if (!dest) return null;
  return (await exportDocumentPdfTo(doc.id, dest, keepOpen)) ? dest : null;
}
