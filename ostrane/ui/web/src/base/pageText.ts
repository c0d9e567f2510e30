// The text of pages as the back end reads it, kept for the last 200 page
// revisions asked for. A failed read is forgotten so that it is asked again.
import { invoke } from './bridge';

export interface PageText {
  /** The page's characters as one text. */
  chars: string;
  /** One box per character: x, y, width, height in page units. */
  boxes: [number, number, number, number][];
}

export const PAGE_TEXTS_KEPT = 200;
const texts = new Map<string, Promise<PageText>>();

export function pageText(doc: number, page: { uid: number; rev: number }): Promise<PageText> {
  const key = `${doc}:${page.uid}:${page.rev}`;
  const held = texts.get(key);
  if (held) return held;
  const asked = invoke<PageText>('page_text', { doc, uid: page.uid });
  texts.set(key, asked);
  asked.catch(() => texts.delete(key));
  while (texts.size > PAGE_TEXTS_KEPT) texts.delete(texts.keys().next().value!);
  return asked;
}
