// The annotations of each page as the engine lists them, kept per document,
// page uid and page revision so that views asking again after an unrelated
// change get the answer at once. A failed listing is not kept.
import { invoke, type PageRef } from '../base/bridge';
import type { AnnotInfo } from '../base/toolState';

export const ANNOT_PAGES_KEPT = 400;

const kept = new Map<string, Promise<AnnotInfo[]>>();

const keyOf = (doc: number, page: PageRef) => `${doc}:${page.uid}:${page.rev}`;

/** The page's listed annotations; the oldest page is dropped past 400. */
export function pageAnnots(doc: number, page: PageRef): Promise<AnnotInfo[]> {
  const key = keyOf(doc, page);
  const held = kept.get(key);
  if (held) return held;
  const asked = invoke<AnnotInfo[]>('list_annots', { doc, uid: page.uid });
  kept.set(key, asked);
  asked.catch(() => {
    if (kept.get(key) === asked) kept.delete(key);
  });
  while (kept.size > ANNOT_PAGES_KEPT) kept.delete(kept.keys().next().value!);
  return asked;
}

export const forgetAnnots = () => kept.clear();
