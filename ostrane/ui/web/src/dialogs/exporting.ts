// Saving the active document in another form (pictures, text) and printing
// its pages as pictures through the web view's print dialog.
import { loaded, printDocumentHtml } from '@velmo/output/printPage';
import { replacePdfEnding } from '@velmo/paths';
import { plural } from '../base/actions';
import { errText, invoke, requestBitmap, saveDialog, type PageRef } from '../base/bridge';
import { setState, showToast, type Doc } from '../base/store';

export type PictureFormat = 'png' | 'jpg' | 'tif';

/** The width a page is drawn at for `dpi`. */
export const pixelWidth = (page: PageRef, dpi: number) => Math.round((page.w / 72) * dpi);

const chooseFolder = (title: string) => invoke<string | null>('plugin:dialog|open', { directory: true, title });

export async function exportText(doc: Doc): Promise<void> {
  const dest = await saveDialog({ defaultPath: replacePdfEnding(doc.path, '.txt'), filters: [{ name: 'Text', extensions: ['txt'] }] }).catch(() => null);
  if (!dest) return;
  setState({ busy: 'Exporting text…' });
  try {
    await invoke<null>('export_text', { doc: doc.id, dest });
    showToast('success', 'Text exported', dest);
  } catch (e) {
    showToast('error', 'Export stopped', errText(e));
  } finally {
    setState({ busy: null });
  }
}

export async function exportImages(doc: Doc, uids: number[], format: PictureFormat, dpi: number): Promise<void> {
  const dir = await chooseFolder('Choose a folder for the images').catch(() => null);
  if (!dir) return;
  setState({ busy: `Exporting ${uids.length} images…` });
  try {
    const count = await invoke<number>('export_images', { doc: doc.id, uids, dir, format, dpi });
    showToast('success', `${count} images exported`, dir);
  } catch (e) {
    showToast('error', 'Export stopped', errText(e));
  } finally {
    setState({ busy: null });
  }
}

/** The page the hidden frame prints: one picture per sheet, fitted to the paper, no margins. */
export const printPage = (name: string, urls: string[]): string =>
  printDocumentHtml(name, urls.map((url, i) => ({ url, alt: `Page ${i + 1}` })), false, '0');

async function jpegUrl(bmp: ImageBitmap, w: number, h: number): Promise<string> {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  canvas.getContext('2d')!.drawImage(bmp, 0, 0, w, h);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.92));
  if (!blob) throw new Error('a page could not be rendered');
  return URL.createObjectURL(blob);
}

const FRAME_LIFETIME_MS = 60_000;

export async function printPages(doc: Doc, pages: PageRef[], dpi: number): Promise<void> {
  setState({ busy: `Preparing ${plural(pages.length, 'page')} for printing…` });
  const urls: string[] = [];
  try {
    for (const page of pages) {
      const bitmap = await requestBitmap(doc.id, page, pixelWidth(page, dpi), false);
      if (!bitmap) throw new Error('a page could not be rendered');
      urls.push(await jpegUrl(bitmap.bmp, bitmap.w, bitmap.h));
    }
    const frame = document.createElement('iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.dataset.print = 'pages';
    Object.assign(frame.style, { position: 'fixed', right: '0', bottom: '0', width: '0', height: '0', border: '0' });
    // The frame's own blank page loads first; written before that, its content
    // would have no layout to print.
    const ready = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
    frame.src = 'about:blank';
    document.body.appendChild(frame);
    await ready;
    const frameDoc = frame.contentDocument!;
    frameDoc.open();
    frameDoc.write(printPage(doc.name, urls));
    frameDoc.close();
    await Promise.all([...frameDoc.images].map(loaded));
    setState({ busy: null });
    frame.contentWindow!.focus();
    frame.contentWindow!.print();
    setTimeout(() => {
      frame.remove();
      urls.forEach((u) => URL.revokeObjectURL(u));
    }, FRAME_LIFETIME_MS);
  } catch (e) {
    urls.forEach((u) => URL.revokeObjectURL(u));
    setState({ busy: null });
    showToast('error', 'Could not print', errText(e));
  }
}
