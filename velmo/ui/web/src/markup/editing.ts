// Modes and tools, and the actions on existing markups: copy, cut, paste,
// duplicate, delete, nudge and pasting text as a new box. Every change is one
// markup command through the shared senders, so undo and redo cover them.
import type { Markup, Point, Rect } from '../engine';
import { addMarkups, cmd, moveMarkups, setSelection, undo } from '../saving';
import { activeDoc, focusRect, getState, isNarrow, setState, toast, updateDoc } from '../store';
import { centrePoint, gotoPage, viewerSize } from '../view';
import { toolPreset } from '../panels/styleActions';
import { defaultStyle } from '../panels/styleRules';
import { pasteStep, type Geom } from './geometry';
import { isMarkupTool, isMeasureTool, type Mode } from './tools';

export const idOf = (m: Markup): number => m.id as number;

/** The markups of the page shown; markups naming a page the document no longer has never show. */
export function pageMarkups(markups: Markup[], page: number, pages: number): Markup[] {
  return page < pages ? markups.filter((m) => m.page === page) : [];
}

// ---------------------------------------------------------------------------
// Modes and tools

export function setMode(mode: Mode): void {
  const s = getState();
  const tool = mode === 'markup' ? s.lastMarkup : mode === 'measure' ? s.lastMeasure : 'select';
  setTool(tool);
  setState({ mode });
}

export function setTool(tool: string): void {
  const s = getState();
  const patch: Partial<ReturnType<typeof getState>> = { tool };
  if (tool === 'edittext' || tool === 'redact' || tool === 'redacttext') patch.mode = 'markup';
  else if (isMarkupTool(tool)) Object.assign(patch, { mode: 'markup', lastMarkup: tool });
  else if (isMeasureTool(tool)) Object.assign(patch, tool === 'calibrate' ? { mode: 'measure' } : { mode: 'measure', lastMeasure: tool });
  else if (tool === 'select' && s.mode !== 'compare') patch.mode = 'select';
  if (tool !== 'select') {
    const d = activeDoc(s);
    if (d && d.sel.length) updateDoc(d.id, { sel: [] });
    Object.assign(patch, { stampSel: null, placing: null });
  }
  setState(patch);
}

// ---------------------------------------------------------------------------
// Words being edited: the id of a text box or callout, and the one just drawn.

let justCreated: number | null = null;

export function editWordsOf(id: number, fresh: boolean): void {
  justCreated = fresh ? id : null;
  setState({ editing: id });
}

/** Read and cleared by the text editor when it opens. */
export function takeJustCreated(): number | null {
  const id = justCreated;
  justCreated = null;
  return id;
}

// ---------------------------------------------------------------------------
// The markup clipboard outlives documents: copies paste into another drawing
// at the same place.

interface ClipItem {
  kind: unknown;
  geom: unknown;
  style: unknown;
  text: unknown;
  subject: unknown;
  comment: unknown;
}

interface Clipboard {
  items: ClipItem[];
  doc: number;
  page: number;
  pastes: number;
}

let clipboard: Clipboard | null = null;

export const hasMarkupClip = (): boolean => !!clipboard?.items.length;

const copyable = (m: Markup) => m.kind !== 'other';
const itemOf = (m: Markup): ClipItem => ({
  kind: m.kind,
  geom: m.geom,
  style: m.style,
  text: m.text,
  subject: m.subject,
  comment: m.comment,
});

function selected(): Markup[] {
  const d = activeDoc(getState());
  if (!d) return [];
  const sel = new Set(d.sel);
  return d.markups.filter((m) => sel.has(idOf(m)));
}

export function copySelection(): boolean {
  const d = activeDoc(getState());
  const chosen = selected().filter(copyable);
  if (!d || !chosen.length) return false;
  clipboard = { items: chosen.map(itemOf), doc: d.id, page: chosen[0].page as number, pastes: 0 };
  toast(
    'info',
    chosen.length === 1 ? 'Markup copied' : `${chosen.length} markups copied`,
    'Ctrl+V pastes it here, or in the same place on another sheet.',
  );
  return true;
}

export async function cutSelection(): Promise<void> {
  const ids = selected().filter(copyable).map(idOf);
  if (copySelection()) await cmd({ kind: 'delete', ids });
}

const stepOfPage = (d: NonNullable<ReturnType<typeof activeDoc>>): number => {
  const p = d.pages[d.page];
  return pasteStep(p.w, p.h);
};

export async function pasteMarkups(): Promise<void> {
  const d = activeDoc(getState());
  if (!d || !clipboard?.items.length) return;
  let offset = 0;
  if (clipboard.doc === d.id && clipboard.page === d.page) {
    clipboard.pastes += 1;
    offset = clipboard.pastes * stepOfPage(d);
  }
  const change = await cmd({ kind: 'paste', items: clipboard.items, page: d.page, dx: offset, dy: offset }, d.id);
  if (change?.created.length) {
    if (getState().tool !== 'select') setTool('select');
    setSelection(change.created);
  }
}

export async function duplicateSelection(): Promise<void> {
  const d = activeDoc(getState());
  const chosen = selected().filter(copyable);
  if (!d || !chosen.length) return;
  const offset = stepOfPage(d);
  const change = await cmd(
    { kind: 'paste', items: chosen.map(itemOf), page: chosen[0].page as number, dx: offset, dy: offset },
    d.id,
  );
  if (change?.created.length) setSelection(change.created);
}

export async function deleteSelection(): Promise<void> {
  const d = activeDoc(getState());
  if (!d || !d.sel.length) return;
  const ids = d.sel.slice();
  const change = await cmd({ kind: 'delete', ids }, d.id);
  if (change) {
    toast('info', ids.length === 1 ? 'Markup deleted' : `${ids.length} markups deleted`, undefined, {
      label: 'Undo',
      run: () => void undo(),
    });
  }
}

export function nudgeSelection(dx: number, dy: number, big: boolean): void {
  const d = activeDoc(getState());
  const zoom = d?.view?.zoom;
  if (!d || !zoom) return;
  const ids = selected().filter((m) => m.editable !== false).map(idOf);
  const k = (big ? 10 : 1) / zoom;
  void moveMarkups(ids, dx * k, dy * k);
}

export function selectAll(): void {
  const d = activeDoc(getState());
  if (d) setSelection(pageMarkups(d.markups, d.page, d.pages.length).map(idOf));
}

/** Pasted text becomes a text box in the middle of the view. */
export async function pasteText(raw: string): Promise<void> {
  const d = activeDoc(getState());
  const text = raw.replace(/\r\n?/g, '\n').replace(/\t/g, '    ').trim().slice(0, 20_000);
  if (!d || !text || !d.pages[d.page]) return;
  const page = d.pages[d.page];
  const v = viewerSize();
  const centre: Point = d.view && v.w > 0 ? centrePoint(d.view, v) : [page.w / 2, page.h / 2];
  const f = defaultStyle('text', page).fontSize;
  const lines = text.split('\n');
  const longest = Math.max(...lines.map((l) => l.length));
  const w = Math.min(page.w * 0.8, Math.max(page.w * 0.12, longest * f * 0.55 + 12));
  const h = Math.min(page.h * 0.8, lines.length * f * 1.25 + 10);
  const x = Math.min(page.w - w, Math.max(0, centre[0] - w / 2));
  const y = Math.min(page.h - h, Math.max(0, centre[1] - h / 2));
  const r: Rect = [x, y, w, h];
  const geom: Geom = { t: 'box', r, tip: null, knee: null };
  const change = await addMarkups([{ kind: 'text', page: d.page, geom, text, style: toolStyle('text') }]);
  if (change?.created.length) {
    if (getState().tool !== 'select') setTool('select');
    toast('success', 'Pasted as a text box', 'Drag it into place, or double-click it to edit the words.', {
      label: 'Undo',
      run: () => void cmd({ kind: 'undo' }, d.id),
    });
  }
}

/**
 * The style patch a new markup of the tool is drawn with: the tool's preset as
 * the style editor shows it (its own style, else the user's default; none: the
 * kind's built-in style). A preset without fill travels as an empty colour list,
 * which the back end reads as no fill.
 */
export function toolStyle(tool: string): Record<string, unknown> {
  const preset = toolPreset(tool);
  if (!preset || typeof preset !== 'object' || Array.isArray(preset)) return {};
  const patch: Record<string, unknown> = { ...preset };
  if ('fill' in patch && patch.fill === null) patch.fill = [];
  return patch;
}

/** Goes to a markup's sheet, selects only it and brings it into view (closer when zoom is true). */
export function focusMarkup(id: number, zoom: boolean): void {
  const d = activeDoc(getState());
  const m = d?.markups.find((x) => idOf(x) === id);
  if (!d || !m || typeof m.page !== 'number' || m.page >= d.pages.length) return;
  const page = m.page;
  gotoPage(page);
  updateDoc(d.id, { sel: [id] });
  if (!isNarrow(getState())) setState({ panel: true });
  const rect = m.bbox as Rect | undefined;
  if (rect) requestAnimationFrame(() => focusRect({ doc: d.id, page, rect, zoom }));
}
