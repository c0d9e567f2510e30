// The system paste event: a picture or plain text from the system clipboard
// lands on the sheet. Ctrl+V with copied markups pastes those instead, and
// the paste event is then not wanted.
import { pendImage } from './stamps/signing';
import { hasMarkupClip, pasteText } from './markup/editing';
import { getState } from './store';

const inEditable = (el: Element | null): boolean =>
  !!(el as HTMLElement | null)?.closest?.('input, textarea, select, [contenteditable=""], [contenteditable="true"]');

/** Whether the page takes this paste at all. */
export function pasteWanted(focused: Element | null = document.activeElement): boolean {
  const s = getState();
  return !inEditable(focused) && s.active !== null && !s.pagesView && s.dialog === null && !s.palette && !hasMarkupClip();
}

/** What a paste of this data does: place a picture, add the text as a box, or nothing. */
export function pasteKind(data: Pick<DataTransfer, 'files' | 'getData'> | null): 'picture' | 'text' | null {
  if (!data) return null;
  if ([...data.files].some((f) => f.type.startsWith('image/'))) return 'picture';
  return data.getData('text/plain').trim() ? 'text' : null;
}

export function onPaste(e: ClipboardEvent): void {
  if (!pasteWanted()) return;
  const kind = pasteKind(e.clipboardData);
  if (!kind) return;
  e.preventDefault();
  // A picture waits for a click on the sheet, like a picked one.
  if (kind === 'picture') {
    const file = [...e.clipboardData!.files].find((f) => f.type.startsWith('image/'));
    if (file) void pendImage(file);
  }
  else void pasteText(e.clipboardData!.getData('text/plain'));
}

export function bindPaste(): () => void {
  window.addEventListener('paste', onPaste);
  return () => window.removeEventListener('paste', onPaste);
}
