// Pagination: which top-level blocks begin a new sheet, and the top margin
// that carries each of them to the next sheet's content area.
import { Extension } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { SHEET_GAP_PX } from './model';
import { LOADING_META } from './stepwiseLoad';

/** The sheet in unzoomed pixels, and the zoom the editor is shown at. */
export interface SheetLayout {
  contentHeight: number;
  marginTop: number;
  marginBottom: number;
  zoom: number;
}

export interface LayoutResult {
  pages: number;
}

interface PageStart {
  pos: number;
  /** Unzoomed pixels the block was moved down by. */
  extra: number;
  marginTop: number;
  /**
   * Where the run that placed it found the block's top and its sheet's
   * content top, unzoomed, in the flow without the block's own gap: a later
   * run that finds both again below its edit knows the rest is as it was.
   */
  top: number;
  sheetTop: number;
}

interface PaginationState {
  starts: PageStart[];
  /**
   * While a long document is put in a share at a time, no run is made: each
   * would lay out again the gaps of every page so far, and the document is
   * paginated once it is all in.
   */
  loading?: boolean;
  /** The zoom the gaps are drawn at. */
  zoom: number;
  decorations: DecorationSet;
}

export const paginationKey = new PluginKey<PaginationState>('ostrane-pagination');

export interface PaginationOptions {
  layout: () => SheetLayout;
  onLayout: (result: LayoutResult) => void;
}

/**
 * The size of the top-level block that begins at each of `positions` (in
 * ascending order), or null where none begins. One walk over the blocks: a
 * lookup per position would walk them again for each page start.
 */
export function blockSizesAt(doc: PmNode, positions: readonly number[]): (number | null)[] {
  const sizes: (number | null)[] = positions.map(() => null);
  let i = 0;
  for (let index = 0, pos = 0; index < doc.childCount && i < positions.length; index++) {
    const size = doc.child(index).nodeSize;
    while (i < positions.length && positions[i] < pos) i++;
    while (i < positions.length && positions[i] === pos) sizes[i++] = size;
    pos += size;
  }
  return sizes;
}

/** The marks and gaps of page starts whose blocks end at `ends`, drawn at `zoom`. */
function gaps(doc: PmNode, starts: PageStart[], ends: number[], zoom: number): DecorationSet {
  const decorations = starts.map(({ pos, marginTop }, i) =>
    Decoration.node(pos, ends[i], { class: 'qz-page-start', style: `margin-top: ${marginTop * zoom}px` }),
  );
  return DecorationSet.create(doc, decorations);
}

/** The marks and gaps of the page starts, drawn at `zoom`. */
export function decorate(doc: PmNode, starts: PageStart[], zoom: number): DecorationSet {
  const sizes = blockSizesAt(doc, starts.map((p) => p.pos));
  return gaps(doc, starts, starts.map((p, i) => p.pos + sizes[i]!), zoom);
}

/**
 * The page starts carried over an edit: each still at the beginning of a
 * top-level block. Their gaps are drawn again from them, so the gaps on the
 * page always match the starts the next run takes as measured (a mapped
 * node decoration can drop out, as when its block is split at the end).
 * When the edit left every start and its block's extent as they were (as in
 * typing after the last page start), the drawn gaps stand as they are, and
 * when it only moved them, they are moved along.
 */
function carriedOver(tr: Transaction, value: PaginationState): PaginationState {
  const mapped = value.starts
    .filter((p) => !tr.mapping.mapResult(p.pos).deleted)
    .map((p) => ({ ...p, pos: tr.mapping.map(p.pos) }))
    .filter((p, i, all) => i === 0 || p.pos > all[i - 1].pos);
  const sizes = blockSizesAt(tr.doc, mapped.map((p) => p.pos));
  const starts = mapped.filter((_, i) => sizes[i] !== null);
  const ends = sizes.filter((size): size is number => size !== null).map((size, i) => starts[i].pos + size);
  const matches = (set: DecorationSet) => {
    const drawn = set.find();
    return drawn.length === starts.length && drawn.every((d, i) => d.from === starts[i].pos && d.to === ends[i]);
  };
  if (matches(value.decorations)) return { ...value, starts };
  // Typing above the page starts moves them all: the drawn gaps moved along
  // cost less than gaps drawn anew, which walk every block for each start.
  const moved = value.decorations.map(tr.mapping, tr.doc);
  return { ...value, starts, decorations: matches(moved) ? moved : gaps(tr.doc, starts, ends, value.zoom) };
}

/** From one sheet's content top to the next one's, unzoomed. */
const sheetPitch = (sheet: SheetLayout) => sheet.contentHeight + sheet.marginBottom + SHEET_GAP_PX + sheet.marginTop;

/**
 * Where a run may begin: the last page start that lies wholly before the
 * first changed position, kept as it was with all starts before it. Blocks
 * above a change keep their place and size, so their page starts stand.
 */
function resumePoint(view: EditorView, previous: PageStart[], changedFrom: number): { kept: PageStart[]; from: PageStart | null } {
  const sizes = blockSizesAt(view.state.doc, previous.map((p) => p.pos));
  let last = -1;
  for (let i = 0; i < previous.length; i++) {
    const size = sizes[i];
    if (size === null || previous[i].pos + size > changedFrom) break;
    last = i;
  }
  return last < 0 ? { kept: [], from: null } : { kept: previous.slice(0, last + 1), from: previous[last] };
}

/** The index of the top-level block that begins at `pos`, or of the first one after it. */
function blockIndexAt(doc: PmNode, pos: number): number {
  let index = 0;
  for (let at = 0; index < doc.childCount && at < pos; index++) at += doc.child(index).nodeSize;
  return index;
}

/**
 * The element of the top-level block at an index. Asking the view for a
 * block's element walks the blocks before it, which over a long document
 * makes a run quadratic; the flow's own children are the blocks' elements
 * in order, once the view's widgets are left out. Where they do not line up
 * with the blocks, the view is asked for each.
 */
export function blockElements(view: EditorView): (index: number) => Node | null {
  const doc = view.state.doc;
  const children = view.dom.children;
  const widgets = view.dom.querySelectorAll(':scope > .ProseMirror-widget');
  if (widgets.length === 0 && children.length === doc.childCount) return (index) => children[index] ?? null;
  const elements = Array.from(children).filter((el) => !el.classList.contains('ProseMirror-widget'));
  if (elements.length === doc.childCount) return (index) => elements[index] ?? null;
  const positions: number[] = [];
  for (let index = 0, pos = 0; index < doc.childCount; pos += doc.child(index).nodeSize, index++) positions.push(pos);
  return (index) => view.nodeDOM(positions[index]);
}

/**
 * Two measures of the flow agree when they are within a tenth of a pixel.
 * Layout places boxes in sixty-fourths of a pixel, so a gap drawn as
 * computed lands up to that far from it: a closer test finds every run's
 * gaps changed by that rounding, and each run after an edit near the top
 * then goes on to the end of the document.
 */
const near = (a: number, b: number) => Math.abs(a - b) < 0.1;

/**
 * One run over the top-level blocks, in the flow as this run paginates it;
 * blocks before the page holding `changedFrom` are not measured again, and
 * the run stops at the first earlier page start at or after `changedTo`
 * that it finds where it was: the blocks from there on are unchanged and lie
 * as they did, so their page starts stand.
 */
export function paginate(view: EditorView, previous: PageStart[], sheet: SheetLayout, changedFrom = 0, changedTo = Infinity): PageStart[] {
  const { zoom, contentHeight } = sheet;
  const pitch = sheetPitch(sheet);
  const doc = view.state.doc;
  const flowTop = view.dom.getBoundingClientRect().top;
  const elementAt = blockElements(view);
  const before = new Map(previous.map((p, i) => [p.pos, i]));
  const { kept, from } = resumePoint(view, previous, changedFrom);
  const starts: PageStart[] = [...kept];
  // The gaps up to the kept start are the same in the old and new flow, so
  // measured positions from there on need only the later gaps accounted for.
  let oldShift = 0;
  let newShift = 0;
  let s = 0;
  let index = 0;
  let pos = 0;
  if (from) {
    index = blockIndexAt(doc, from.pos);
    const dom = elementAt(index) as HTMLElement;
    s = (dom.getBoundingClientRect().top - flowTop) / zoom;
    pos = from.pos + doc.child(index).nodeSize;
    index++;
  }
  for (; index < doc.childCount; pos += doc.child(index).nodeSize, index++) {
    const node = doc.child(index);
    const dom = elementAt(index);
    if (!(dom instanceof HTMLElement)) continue;
    const earlier = before.has(pos) ? previous[before.get(pos)!] : null;
    const oldExtra = earlier?.extra ?? 0;
    oldShift += oldExtra;
    const rect = dom.getBoundingClientRect();
    const top = (rect.top - flowTop) / zoom - oldShift + newShift;
    const bottom = (rect.bottom - flowTop) / zoom - oldShift + newShift;
    // After a block taller than a page the flow has run on over later
    // sheets: the page is the one the block begins on.
    s = Math.max(s, Math.floor(top / pitch) * pitch);
    if (earlier && pos >= changedTo && near(top, earlier.top) && near(s, earlier.sheetTop)) {
      starts.push(...previous.slice(before.get(pos)));
      break;
    }
    const isBreak = node.type.name === 'pageBreak';
    const overflows = bottom > s + contentHeight && top > s && bottom - top <= contentHeight;
    if (!isBreak && !overflows) continue;
    const gap = s + pitch - top;
    const extra = Math.max(0, gap);
    // Blocks never share margins here (the flow is a flex column), so the
    // block's own top margin stays and the gap comes on top of it.
    const ownMargin = parseFloat(getComputedStyle(dom).marginTop) / zoom - oldExtra;
    starts.push({ pos, extra, marginTop: Math.max(0, ownMargin) + extra, top, sheetTop: s });
    newShift += extra;
    s = top + extra;
  }
  return starts;
}

const sameStarts = (a: PageStart[], b: PageStart[]) =>
  a.length === b.length && a.every((p, i) => p.pos === b[i].pos && near(p.marginTop, b[i].marginTop));

/** The position of the first page start that one list has and the other has not, or has with another gap. */
function firstDifference(a: PageStart[], b: PageStart[]): number {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i].pos !== b[i].pos || !near(a[i].marginTop, b[i].marginTop)) return Math.min(a[i].pos, b[i].pos);
  return n < a.length ? a[n].pos : n < b.length ? b[n].pos : Infinity;
}

/** The position of the last page start that one list has and the other has not, or has with another gap. */
function lastDifference(a: PageStart[], b: PageStart[]): number {
  const inB = new Map(b.map((p) => [p.pos, p.marginTop]));
  const inA = new Map(a.map((p) => [p.pos, p.marginTop]));
  const differs = (p: PageStart, other: Map<number, number>) => !other.has(p.pos) || !near(other.get(p.pos)!, p.marginTop);
  const last = (list: PageStart[], other: Map<number, number>) => list.filter((p) => differs(p, other)).at(-1)?.pos ?? -1;
  return Math.max(last(a, inB), last(b, inA));
}

/** Nothing measured yet, or the whole flow may have moved: every block is measured. */
const EVERYTHING = 0;

class PaginationView {
  private frame = 0;
  private lastZoom = -1;
  /** The first document position changed since the last run. */
  private changedFrom = EVERYTHING;
  /**
   * How much of the document's end is unchanged since the last run: a
   * length, which edits before that end leave as it is.
   */
  private unchangedTail = 0;
  /** The flow's size as the last run left it. */
  private measured = { width: -1, height: -1 };
  private readonly resize: ResizeObserver;

  constructor(private readonly view: EditorView, private readonly options: PaginationOptions) {
    // Any change of size the last run did not see counts: a new width, and
    // also text that grows when a font face or a picture arrives. A run over
    // a laid-out flow finds the same page starts again and changes nothing,
    // so this comes to rest.
    this.resize = new ResizeObserver(() => {
      const { width, height } = view.dom.getBoundingClientRect();
      if (width !== this.measured.width || height !== this.measured.height) this.schedule();
    });
    this.resize.observe(view.dom);
    document.fonts?.addEventListener('loadingdone', this.relaidOut);
    // A picture that arrives changes its block's height, wherever it is.
    view.dom.addEventListener('load', this.relaidOut, true);
    scheduler.set(view, () => this.schedule());
    this.schedule();
  }

  private readonly relaidOut = () => this.schedule();

  update(view: EditorView, prev: EditorState): void {
    const loading = paginationKey.getState(view.state)!.loading;
    if (loading) return;
    if (paginationKey.getState(prev)!.loading) return this.schedule();
    if (view.state.doc === prev.doc) return;
    // Positions before the first difference are the same in both documents,
    // and so is everything after the last one.
    const size = view.state.doc.content.size;
    const diff = prev.doc.content.findDiffStart(view.state.doc.content) ?? size;
    const end = prev.doc.content.findDiffEnd(view.state.doc.content)?.b ?? size;
    this.schedule(diff, size - end);
  }

  /**
   * A run on the next frame, measuring from `changedFrom` on, up to where
   * the flow is found as it was after the last `unchangedTail` of the document.
   */
  schedule(changedFrom = EVERYTHING, unchangedTail = 0): void {
    this.changedFrom = Math.min(this.changedFrom, changedFrom);
    this.unchangedTail = Math.min(this.unchangedTail, unchangedTail);
    cancelAnimationFrame(this.frame);
    this.frame = requestAnimationFrame(() => this.run());
  }

  private run(): void {
    const sheet = this.options.layout();
    const state = paginationKey.getState(this.view.state)!;
    if (state.loading) return;
    const rezoomed = sheet.zoom !== this.lastZoom;
    const changedFrom = rezoomed ? EVERYTHING : this.changedFrom;
    const changedTo = rezoomed ? Infinity : this.view.state.doc.content.size - this.unchangedTail;
    this.changedFrom = Infinity;
    this.unchangedTail = Infinity;
    const starts = paginate(this.view, state.starts, sheet, changedFrom, changedTo);
    if (!sameStarts(starts, state.starts) || rezoomed) {
      this.lastZoom = sheet.zoom;
      const decorations = decorate(this.view.state.doc, starts, sheet.zoom);
      this.view.dispatch(this.view.state.tr.setMeta(paginationKey, { starts, zoom: sheet.zoom, decorations }).setMeta('addToHistory', false));
      // Gaps drawn at another zoom were measured as they stood: the next run,
      // over the flow as now spaced, confirms the starts or corrects them.
      // Past the last start whose gap changed, the flow lies as measured.
      if (rezoomed) this.schedule();
      else this.schedule(firstDifference(starts, state.starts), this.view.state.doc.content.size - lastDifference(starts, state.starts) - 1);
    }
    // A block taller than a page runs on over sheets of its own.
    const { width, height } = this.view.dom.getBoundingClientRect();
    this.measured = { width, height };
    const flowHeight = height / sheet.zoom;
    const sheetsNeeded = Math.ceil((flowHeight - sheet.contentHeight) / sheetPitch(sheet) - 0.001) + 1;
    this.options.onLayout({ pages: Math.max(starts.length + 1, sheetsNeeded) });
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    this.resize.disconnect();
    document.fonts?.removeEventListener('loadingdone', this.relaidOut);
    this.view.dom.removeEventListener('load', this.relaidOut, true);
    scheduler.delete(this.view);
  }
}

const scheduler = new WeakMap<EditorView, () => void>();

/** The positions of the blocks that begin a sheet, as the editor's state holds them now. */
export const pageStartPositions = (state: EditorState): number[] => paginationKey.getState(state)?.starts.map((p) => p.pos) ?? [];

/** Asks for a run on the next frame, as after a change of zoom or paper. */
export const repaginate = (view: EditorView) => scheduler.get(view)?.();

export const Pagination = Extension.create<PaginationOptions>({
  name: 'pagination',
  addOptions: () => ({ layout: () => ({ contentHeight: 933.5, marginTop: 94.5, marginBottom: 94.5, zoom: 1 }), onLayout: () => {} }),
  addProseMirrorPlugins() {
    const options = this.options;
    return [
      new Plugin<PaginationState>({
        key: paginationKey,
        state: {
          init: () => ({ starts: [], zoom: 1, decorations: DecorationSet.empty }),
          apply(tr, value) {
            const next = tr.getMeta(paginationKey) as PaginationState | undefined;
            if (next) return next;
            const carried = tr.docChanged ? carriedOver(tr, value) : value;
            const loading = tr.getMeta(LOADING_META) as boolean | undefined;
            return loading === undefined || loading === carried.loading ? carried : { ...carried, loading };
          },
        },
        props: { decorations: (state) => paginationKey.getState(state)?.decorations },
        view: (view) => new PaginationView(view, options),
      }),
    ];
  },
});
