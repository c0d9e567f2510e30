// Which pages the page views of each document draw. Every pane reports its
// own; the back end hears the union per document whenever it changes, so that
// renders of pages no pane shows any more can be skipped.
import { setWanted } from './bridge';
import { getState } from './store';

const panes = new Map<string, { doc: number; uids: number[] }>();
const sent = new Map<number, string>();

function union(doc: number): number[] {
  const all = new Set<number>();
  for (const p of panes.values()) if (p.doc === doc) p.uids.forEach((u) => all.add(u));
  return [...all].sort((a, b) => a - b);
}

function tell(doc: number): void {
  if (getState().presenting) return;
  const uids = union(doc);
  const key = uids.join(',');
  if (sent.get(doc) === key) return;
  sent.set(doc, key);
  setWanted(doc, false, uids);
}

/** A pane's drawn pages; an empty list is still an entry. */
export function reportPane(pane: string, doc: number, uids: number[]): void {
  const before = panes.get(pane);
  panes.set(pane, { doc, uids });
  if (before && before.doc !== doc) tell(before.doc);
  tell(doc);
}

/** A pane that goes away takes its pages out of the union. */
export function withdrawPane(pane: string): void {
  const before = panes.get(pane);
  if (!before) return;
  panes.delete(pane);
  tell(before.doc);
}

/** While presenting the presentation tells the back end itself; afterwards the panes' union is sent again. */
export function resendWanted(): void {
  sent.clear();
  for (const doc of new Set([...panes.values()].map((p) => p.doc))) tell(doc);
}
