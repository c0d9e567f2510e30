// Selecting text on a sheet: a drag over words gives their line boxes (copying
// them is output/copy's `copyText`).
import * as engine from './engine';
import { docById, getState, setState } from './store';
import { wordLines } from './view';

/** Word boxes kept for this many recently used pages. */
const WORDS_KEPT = 12;
/** A drag shorter than this, in screen pixels both ways, selects nothing. */
export const SELECT_MIN_PX = 4;

const wordCache = new Map<string, Promise<Float32Array>>();

/** The page's packed word boxes, read once per page revision. */
export function pageWords(docId: number, page: number): Promise<Float32Array> {
  const p = docById(docId)?.pages[page];
  const key = `${docId}:${p?.uid}:${p?.rev}`;
  const known = wordCache.get(key);
  if (known) {
    // Most recently used last, so the oldest is dropped first.
    wordCache.delete(key);
    wordCache.set(key, known);
    return known;
  }
  const read = engine.pageWords(docId, page).catch(() => new Float32Array());
  wordCache.set(key, read);
  while (wordCache.size > WORDS_KEPT) wordCache.delete(wordCache.keys().next().value!);
  return read;
}

/** The rectangle between two page points. */
export const dragRect = (a: engine.Point, b: engine.Point): engine.Rect => [
  Math.min(a[0], b[0]),
  Math.min(a[1], b[1]),
  Math.abs(a[0] - b[0]),
  Math.abs(a[1] - b[1]),
];

/** Sets the selection to the words under the rectangle, or clears it when none is touched. */
export async function selectText(docId: number, page: number, rect: engine.Rect): Promise<void> {
  const lines = wordLines(await pageWords(docId, page), rect);
  setState({ textSel: lines.length ? { doc: docId, page, rect, lines } : null });
}

export const clearTextSel = (): void => {
  if (getState().textSel) setState({ textSel: null });
};

/** True when a page point lies on one of the packed word boxes. */
export function onWord(w: Float32Array, pt: engine.Point): boolean {
  for (let i = 0; i + 3 < w.length; i += 4) {
    if (pt[0] >= w[i] && pt[0] <= w[i] + w[i + 2] && pt[1] >= w[i + 1] && pt[1] <= w[i + 1] + w[i + 3]) return true;
  }
  return false;
}
