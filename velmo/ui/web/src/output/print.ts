// Printing sheets: one picture per sheet in a hidden frame whose print
// command opens the system's print dialog. Printer, copies, paper and duplex
// are chosen there; each sheet is scaled to fit the paper.
import * as engine from '../engine';
import { errText } from '../engine';
import { docById, getState, setState, toast, type DocState } from '../store';
import { pageLabel } from '../view';
import { overlaysFor } from './overlays';
import { loaded, printDocumentHtml, type PrintPicture } from './printPage';

export { printDocumentHtml, type PrintPicture } from './printPage';

export const PRINT_QUALITIES = [
  { label: 'Draft (150 dpi)', dpi: 150 },
  { label: 'Standard (200 dpi)', dpi: 200 },
  { label: 'High (300 dpi)', dpi: 300 },
] as const;
export const DEFAULT_PRINT_DPI = 200;

/** How long the print frame and its pictures stay after the print dialog opened. */
const FRAME_LIFETIME_MS = 60_000;

/** True when every chosen sheet is at least as wide as tall. */
export const allLandscape = (doc: Pick<DocState, 'pages'>, sheets: readonly number[]): boolean =>
  sheets.length > 0 && sheets.every((i) => doc.pages[i].w >= doc.pages[i].h);

async function sheetPictures(doc: DocState, sheets: readonly number[], dpi: number, markups: boolean, urls: string[]) {
  const pictures: PrintPicture[] = [];
  for (const i of sheets) {
    const page = doc.pages[i];
    const scale = engine.pictureScale(page.w, page.h, dpi);
    const overlays = markups ? await overlaysFor(doc, i, scale) : [];
    const blob = await engine.pagePicture(doc.id, i, scale, null, overlays, 'jpg');
    const url = URL.createObjectURL(blob);
    urls.push(url);
    pictures.push({ url, alt: `Sheet ${pageLabel(page, i)}` });
  }
  return pictures;
}

/** Prints the chosen sheets (indexes) of the active drawing at `dpi`, with or without the markups. */
export async function printSheets(sheets: readonly number[], dpi: number, includeMarkups: boolean): Promise<void> {
  const doc = docById(getState().active);
  if (!doc || !sheets.length) return;
  setState({ dialog: null, presetPages: null, busy: `Preparing ${sheets.length} sheet${sheets.length === 1 ? '' : 's'} for printing…` });
  const urls: string[] = [];
  let frame: HTMLIFrameElement | null = null;
  const release = () => {
    frame?.remove();
    for (const url of urls) URL.revokeObjectURL(url);
  };
  try {
    const pictures = await sheetPictures(doc, sheets, dpi, includeMarkups, urls);
    frame = document.createElement('iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.dataset.print = 'sheets';
    frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0';
    document.body.append(frame);
    const printed = frame.contentDocument;
    if (!printed || !frame.contentWindow) throw new Error('the print frame could not be made');
    const landscape = allLandscape(doc, sheets);
    // The system dialog takes its paper orientation from the window, not from the page's style.
    await engine.printOrientation(landscape).catch(() => undefined);
    printed.open();
    printed.write(printDocumentHtml(doc.name, pictures, landscape));
    printed.close();
    await Promise.all([...printed.images].map(loaded));
    setState({ busy: null });
    frame.contentWindow.focus();
    frame.contentWindow.print();
    setTimeout(release, FRAME_LIFETIME_MS);
  } catch (e) {
    release();
    setState({ busy: null });
    toast('error', 'Could not print', errText(e));
  }
}

/** Tells the user when a print the system accepted did not come out. */
export function watchPrints(): Promise<engine.Unlisten> {
  return engine.listen<{ error: string | null }>('shell:print-finished', (outcome) => {
    if (outcome?.error) toast('error', 'Could not print', outcome.error);
  });
}
