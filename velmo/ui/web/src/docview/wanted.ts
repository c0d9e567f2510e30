// The pages each document-view pane shows, so that the back end keeps the
// pages of both panes of a split view wanted and skips the rest.
import * as engine from '../engine';

export type PaneName = 'main' | 'second';

const sets = new Map<number, Map<PaneName, number[]>>();

/** The union of a document's stored sets, in page order. */
export function wantedUnion(doc: number): number[] {
  const all = new Set<number>();
  for (const list of sets.get(doc)?.values() ?? []) for (const i of list) all.add(i);
  return [...all].sort((a, b) => a - b);
}

/** Stores a pane's visible pages and, unless presenting, sends the document's union. */
export function reportVisible(doc: number, pane: PaneName, pages: number[], presenting: boolean): void {
  let panes = sets.get(doc);
  if (!panes) sets.set(doc, (panes = new Map()));
  panes.set(pane, pages);
  if (!presenting) engine.setWanted(doc, false, wantedUnion(doc));
}

/** A pane that goes away forgets its set without sending. */
export function forgetVisible(doc: number, pane: PaneName): void {
  const panes = sets.get(doc);
  panes?.delete(pane);
  if (panes && !panes.size) sets.delete(doc);
}
