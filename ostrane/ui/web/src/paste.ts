// Pasting into the window: copied pages, pictures and plain text.
import { inField } from '@velmo/textFields';
import { edit } from './base/actions';
import { placePicture } from './annotate/PicturePlacing';
import { clipboardHoldsMarker, clipboardMarkerWritten, hasPageClipboard, pasteCopiedPages, pasteImage, pasteIndex } from './pages/pageTools';
import { activeDoc, getState, windowHeld, type Doc } from './base/store';
import { toolState } from './base/toolState';

export const PASTE_WAIT_MS = 250;
export const TEXT_ANNOT_CHARS = 4000;

let waiting: ReturnType<typeof setTimeout> | undefined;

/** Ctrl V with pages copied: at once when the marker never reached the clipboard, else unless the paste event answers first. */
export function pastePagesSoon(doc: Doc): void {
  if (!clipboardMarkerWritten()) {
    void pasteCopiedPages(doc, pasteIndex(doc));
    return;
  }
  clearTimeout(waiting);
  waiting = setTimeout(() => {
    waiting = undefined;
    const now = activeDoc();
    if (now) void pasteCopiedPages(now, pasteIndex(now));
  }, PASTE_WAIT_MS);
}

export function handlePaste(e: ClipboardEvent): void {
  const doc = activeDoc();
  if (!doc || windowHeld(getState()) || inField(e.target as Element | null)) return;
  const data = e.clipboardData;
  const text = data?.getData('text/plain') ?? '';
  const handled = () => e.preventDefault();
  // Whatever the paste brings, copied pages waiting for it are not pasted twice.
  clearTimeout(waiting);
  waiting = undefined;
  if (hasPageClipboard() && clipboardHoldsMarker(text)) {
    handled();
    void pasteCopiedPages(doc, pasteIndex(doc));
    return;
  }
  const picture = Array.from(data?.files ?? []).find((f) => f.type.startsWith('image/'));
  if (picture) {
    handled();
    void pasteImage(doc, picture, placePicture);
    return;
  }
  const clean = text.replace(/\r\n?/g, '\n').trim();
  if (getState().mode !== 'annotate' || !clean) return;
  handled();
  const page = doc.pages[doc.page];
  if (!page) return;
  const tools = toolState();
  void edit({
    kind: 'addAnnot',
    uid: page.uid,
    spec: { kind: 'text', x: 48, y: 72, text: clean.slice(0, TEXT_ANNOT_CHARS), size: tools.fontSize, color: tools.color, opacity: tools.opacity },
  });
}

export function bindPaste(): () => void {
  document.addEventListener('paste', handlePaste);
  return () => document.removeEventListener('paste', handlePaste);
}
