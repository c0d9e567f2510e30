// The file tools that make something new from the active document: n-up
// sheets and booklets, a copy for e-mail, its pictures in a folder, and the
// removal of its blank pages.
import { errText, invoke } from '../base/bridge';
import { addTab, edit, freshDoc, plural, undoAction } from '../base/actions';
import type { DocState } from '../base/records';
import { activeDoc, setState, showToast, toastError, type Doc } from '../base/store';

/** Runs `work` with the busy line showing `busy`; any failure becomes the usual error toast. */
async function whileBusy(busy: string, work: () => Promise<void>): Promise<void> {
  setState({ busy });
  try {
    await work();
  } catch (e) {
    toastError(e);
  } finally {
    setState({ busy: null });
  }
}

/** "Pages 2, 5, 9": the first twelve page numbers, then "…". */
export function pageNumbersText(numbers: readonly number[]): string {
  const shown = numbers.slice(0, 12).join(', ');
  return `${numbers.length === 1 ? 'Page' : 'Pages'} ${shown}${numbers.length > 12 ? ', …' : ''}`;
}

export async function deleteBlankPages(doc: Doc | null = activeDoc()): Promise<void> {
  if (!doc) return;
  let blank: number[] = [];
  await whileBusy('Looking for blank pages…', async () => {
    blank = await invoke<number[]>('blank_pages', { doc: doc.id });
  });
  if (getBlankOutcome(doc, blank)) return;
  const numbers = doc.pages.flatMap((p, i) => (blank.includes(p.uid) ? [i + 1] : []));
  if (await edit({ kind: 'delete', uids: blank }, doc)) {
    showToast('success', `Deleted ${plural(blank.length, 'blank page')}`, pageNumbersText(numbers), undoAction());
  }
}

/** True when there is nothing to delete, after saying why. */
function getBlankOutcome(doc: Doc, blank: readonly number[]): boolean {
  if (!blank.length) {
    showToast('info', 'No blank pages', 'Every page has text or something printed on it.');
    return true;
  }
  if (blank.length >= doc.pages.length) {
    showToast('info', 'Every page is blank', 'Nothing was deleted.');
    return true;
  }
  return false;
}

export async function nUp(cols: number, rows: number, booklet = false, doc: Doc | null = activeDoc()): Promise<void> {
  if (!doc) return;
  await whileBusy(booklet ? 'Making the booklet…' : 'Laying out pages…', async () => {
    const made = await invoke<DocState>('n_up', { doc: doc.id, cols, rows, booklet });
    addTab(freshDoc(made));
    if (booklet) showToast('success', 'Booklet ready', 'Print double-sided, flip on the short edge, then fold and staple.');
    else showToast('success', `${cols * rows} pages per sheet`, 'A new PDF: save it to keep it.');
  });
}

export async function emailCopy(doc: Doc | null = activeDoc()): Promise<void> {
  if (!doc) return;
  await whileBusy('Preparing the email…', async () => {
    const outcome = await invoke<string>('email_copy', { doc: doc.id, name: doc.name });
    if (outcome === 'sent') return;
    await invoke('reveal_in_explorer', { path: outcome }).catch(() => {});
    showToast('info', 'Attach the copy to your email', "Your mail app doesn't take attachments from other apps, so the copy is shown in its folder.");
  });
}

export async function extractPictures(doc: Doc | null = activeDoc()): Promise<void> {
  if (!doc) return;
  const dir = await invoke<string | null>('plugin:dialog|open', { directory: true, title: 'Save the pictures in…' }).catch(() => null);
  if (!dir) return;
  await whileBusy('Saving pictures…', async () => {
    const count = await invoke<number>('extract_pictures', { doc: doc.id, dir });
    if (count === 0) {
      showToast('info', 'No pictures found', 'This PDF has no pictures to save (scanned pages are one picture each: use Export pages instead).');
      return;
    }
    const show = { label: 'Show', run: () => void invoke('reveal_in_explorer', { path: dir }).catch((e: unknown) => showToast('error', "That didn't work", errText(e))) };
    showToast('success', `Saved ${plural(count, 'picture')}`, dir, show);
  });
}
