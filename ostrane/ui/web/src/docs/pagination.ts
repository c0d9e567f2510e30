// Pagination: which top-level blocks begin a new sheet, and the top margin
// that carries each of them to the next sheet's content area.
import { Extension } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { SHEET_GAP_PX } from './model';

/** The sheet in unzoomed pixels, and the zoom the editor is shown at. */
export interface SheetLayout {
  contentHeight: number;
  marginTop: number;
  marginBottom: number;
  zoom: number;
}

export interface LayoutResult {
  pages: number;
  breaksBefore: number[];
}

interface PageStart {
  pos: number;
  /** Unzoomed pixels the block was moved down by. */
  extra: number;
  marginTop: number;
}

interface PaginationState {
  starts: PageStart[];
  decorations: DecorationSet;
}

export const paginationKey = new PluginKey<PaginationState>('ostrane-pagination');

export interface PaginationOptions {
  layout: () => SheetLayout;
  onLayout: (result: LayoutResult) => void;
}

function decorate(state: EditorState, starts: PageStart[], zoom: number): DecorationSet {
  const decorations = starts.map(({ pos, marginTop }) => {
    const node = state.doc.nodeAt(pos)!;
    return Decoration.node(pos, pos + node.nodeSize, { class: 'qz-page-start', style: `margin-top: ${marginTop * zoom}px` });
  });
  return DecorationSet.create(state.doc, decorations);
}

/** From one sheet's content top to the next one's, unzoomed. */
const sheetPitch = (sheet: SheetLayout) => sheet.contentHeight + sheet.marginBottom + SHEET_GAP_PX + sheet.marginTop;

/** One run over the top-level blocks, in the flow as this run paginates it. */
export function paginate(view: EditorView, previous: PageStart[], sheet: SheetLayout): PageStart[] {
  const { zoom, contentHeight } = sheet;
  const pitch = sheetPitch(sheet);
  const flowTop = view.dom.getBoundingClientRect().top;
  const before = new Map(previous.map((p) => [p.pos, p.extra]));
  const starts: PageStart[] = [];
  let oldShift = 0;
  let newShift = 0;
  let s = 0;
  view.state.doc.forEach((node, pos) => {
    const dom = view.nodeDOM(pos);
    if (!(dom instanceof HTMLElement)) return;
    const oldExtra = before.get(pos) ?? 0;
    oldShift += oldExtra;
    const rect = dom.getBoundingClientRect();
    const top = (rect.top - flowTop) / zoom - oldShift + newShift;
    const bottom = (rect.bottom - flowTop) / zoom - oldShift + newShift;
    // After a block taller than a page the flow has run on over later
    // sheets: the page is the one the block begins on.
    s = Math.max(s, Math.floor(top / pitch) * pitch);
    const isBreak = node.type.name === 'pageBreak';
    const overflows = bottom > s + contentHeight && top > s && bottom - top <= contentHeight;
    if (!isBreak && !overflows) return;
    const gap = s + pitch - top;
    const extra = Math.max(0, gap);
    // Blocks never share margins here (the flow is a flex column), so the
    // block's own top margin stays and the gap comes on top of it.
    const ownMargin = parseFloat(getComputedStyle(dom).marginTop) / zoom - oldExtra;
    starts.push({ pos, extra, marginTop: Math.max(0, ownMargin) + extra });
    newShift += extra;
    s = top + extra;
  });
  return starts;
}

const sameStarts = (a: PageStart[], b: PageStart[]) =>
  a.length === b.length && a.every((p, i) => p.pos === b[i].pos && Math.abs(p.marginTop - b[i].marginTop) < 0.01);

class PaginationView {
  private frame = 0;
  private lastZoom = -1;
  private readonly resize: ResizeObserver;

  constructor(private readonly view: EditorView, private readonly options: PaginationOptions) {
    // Any change of size counts: a new width, and also text that grows when
    // a font face or a picture arrives. A run over a laid-out flow finds the
    // same page starts again and changes nothing, so this comes to rest.
    this.resize = new ResizeObserver(() => this.schedule());
    this.resize.observe(view.dom);
    document.fonts?.addEventListener('loadingdone', this.fontsLoaded);
    scheduler.set(view, () => this.schedule());
    this.schedule();
  }

  private readonly fontsLoaded = () => this.schedule();

  update(view: EditorView, prev: EditorState): void {
    if (view.state.doc !== prev.doc) this.schedule();
  }

  schedule(): void {
    cancelAnimationFrame(this.frame);
    this.frame = requestAnimationFrame(() => this.run());
  }

  private run(): void {
    const sheet = this.options.layout();
    const state = paginationKey.getState(this.view.state)!;
    const starts = paginate(this.view, state.starts, sheet);
    if (!sameStarts(starts, state.starts) || sheet.zoom !== this.lastZoom) {
      this.lastZoom = sheet.zoom;
      const decorations = decorate(this.view.state, starts, sheet.zoom);
      this.view.dispatch(this.view.state.tr.setMeta(paginationKey, { starts, decorations }).setMeta('addToHistory', false));
    }
    // A block taller than a page runs on over sheets of its own.
    const flowHeight = this.view.dom.getBoundingClientRect().height / sheet.zoom;
    const sheetsNeeded = Math.ceil((flowHeight - sheet.contentHeight) / sheetPitch(sheet) - 0.001) + 1;
    this.options.onLayout({ pages: Math.max(starts.length + 1, sheetsNeeded), breaksBefore: starts.map((p) => p.pos) });
  }

  destroy(): void {
    cancelAnimationFrame(this.frame);
    this.resize.disconnect();
    document.fonts?.removeEventListener('loadingdone', this.fontsLoaded);
    scheduler.delete(this.view);
  }
}

const scheduler = new WeakMap<EditorView, () => void>();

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
          init: () => ({ starts: [], decorations: DecorationSet.empty }),
          apply(tr, value) {
            const next = tr.getMeta(paginationKey) as PaginationState | undefined;
            if (next) return next;
            if (!tr.docChanged) return value;
            const starts = value.starts
              .map((p) => ({ ...p, pos: tr.mapping.mapResult(p.pos).deleted ? -1 : tr.mapping.map(p.pos) }))
              .filter((p) => p.pos >= 0);
            return { starts, decorations: value.decorations.map(tr.mapping, tr.doc) };
          },
        },
        props: { decorations: (state) => paginationKey.getState(state)?.decorations },
        view: (view) => new PaginationView(view, options),
      }),
    ];
  },
});
