// Comparing two open documents word by word: running the comparison, and what
// the comparison view shows of each change.
import { errText, invoke } from '../base/bridge';
import { plural } from '../base/actions';
import { docById, getState, setState, showToast } from '../base/store';

export type Rect = [number, number, number, number];

export interface ChangeSide {
  page: number;
  /** [page index, [x, y, w, h]] in points from the page's top-left corner. */
  boxes: [number, Rect][];
  text: string;
}

export interface Change {
  kind: 'delete' | 'insert' | 'replace';
  a?: ChangeSide | null;
  b?: ChangeSide | null;
  anchor?: ChangeSide | null;
}

export interface CompareResult {
  changes: Change[];
  truncated: boolean;
}

export interface Comparing {
  older: number;
  newer: number;
  result: CompareResult;
}

export const CHANGE_LOOK: Record<Change['kind'], { colour: string; label: string }> = {
  insert: { colour: 'rgba(29,122,70,.28)', label: 'Added' },
  delete: { colour: 'rgba(196,48,43,.28)', label: 'Removed' },
  replace: { colour: 'rgba(214,138,0,.32)', label: 'Changed' },
};

/** The dot's colour: the change's colour at full opacity. */
export const solidColour = (colour: string): string => colour.replace(/,\s*[\d.]+\)$/, ',1)');

export const comparing = (): Comparing | null => (getState().compare as Comparing | null) ?? null;

/** "12 changes", with " (first 5,000 shown)" when the list was cut. */
export const changeCountText = (r: CompareResult): string =>
  `${plural(r.changes.length, 'change')}${r.truncated ? ' (first 5,000 shown)' : ''}`;

/** The 1-based page a change is listed under: the newer side's, else the older side's. */
export const changePage = (c: Change): number | null => {
  const side = c.b ?? c.a;
  return side ? side.page + 1 : null;
};

/** Where a side scrolls to for a change: its first box on that side, else its anchor when the anchor is on that side. */
export function changeTarget(c: Change, side: 'a' | 'b'): { page: number; top: number } | null {
  const own = c[side];
  const box = own?.boxes[0];
  if (box) return { page: box[0], top: box[1][1] };
  if (own) return { page: own.page, top: 0 };
  const anchor = c.anchor?.boxes[0];
  return anchor ? { page: anchor[0], top: anchor[1][1] } : null;
}

/** Per page index of one side, its rectangles with the change each belongs to. */
export function sideMarks(changes: readonly Change[], side: 'a' | 'b'): Map<number, { rect: Rect; change: number }[]> {
  const by = new Map<number, { rect: Rect; change: number }[]>();
  changes.forEach((c, i) => {
    for (const [page, rect] of c[side]?.boxes ?? []) by.set(page, [...(by.get(page) ?? []), { rect, change: i }]);
  });
  return by;
}

export async function runCompare(older: number, newer: number): Promise<void> {
  setState({ busy: 'Comparing…' });
  try {
    const result = await invoke<CompareResult>('compare_docs', { older, newer });
    setState({ compare: { older, newer, result } satisfies Comparing, dialog: null, mode: 'read' });
    if (!result.changes.length) showToast('info', 'No differences in the text', 'The two files say the same thing, word for word.');
  } catch (e) {
    showToast('error', 'Could not compare', errText(e));
  } finally {
    setState({ busy: null });
  }
}

export function swapCompare(): void {
  const c = comparing();
  if (c && docById(c.older) && docById(c.newer)) void runCompare(c.newer, c.older);
}

export const closeCompare = () => setState({ compare: null });
