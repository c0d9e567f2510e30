// The user's styles: the style each tool draws new markups with, their own
// defaults and named saved styles. All of them live in the settings file; the
// back end only ever sees the style inside a draft or an update.
import { patchSettings, updateMarkups } from '../actions';
import { activeDoc, colorName, getState, isNarrow, setState, toast, updateDoc, type SavedStyle } from '../store';
import { KIND_LABELS, LINE_TYPES, patchToPreset, type Preset, type Style, type StyleChange } from './styleRules';

/** Tools that draw without a style of their own. */
const UNSTYLED = new Set(['select', 'pan', 'calibrate', 'stamp', 'tick', 'cross', 'date', 'edittext', 'redact', 'redacttext']);

export const toolHasStyle = (tool: string): boolean => !UNSTYLED.has(tool) && tool in KIND_LABELS;

export const kindLabel = (kind: string): string => KIND_LABELS[kind] ?? kind;

type Presets = Record<string, Preset>;

const toolStyles = () => getState().settings.toolStyles as Presets;
const toolDefaults = () => getState().settings.toolDefaults as Presets;

/** The tool's own style, else the user's default for it. */
export function toolPreset(tool: string): Preset | undefined {
  return toolStyles()[tool] ?? toolDefaults()[tool];
}

function without(map: Presets, key: string): Presets {
  const { [key]: _gone, ...rest } = map;
  return rest;
}

const currentPage = () => {
  const d = activeDoc(getState());
  return d?.pages[d.page] ?? { w: 595, h: 842 };
};

export function changeToolStyle(tool: string, change: StyleChange): void {
  const merged = { ...(toolPreset(tool) ?? {}), ...patchToPreset(change, currentPage()) };
  patchSettings({ toolStyles: { ...toolStyles(), [tool]: merged } });
}

export function setToolStyle(tool: string, preset: Preset | null): void {
  patchSettings({ toolStyles: preset ? { ...toolStyles(), [tool]: preset } : without(toolStyles(), tool) });
}

export function setToolDefault(tool: string, preset: Preset | null, quiet = false): void {
  const before = { toolStyles: toolStyles(), toolDefaults: toolDefaults() };
  patchSettings({
    toolDefaults: preset ? { ...toolDefaults(), [tool]: preset } : without(toolDefaults(), tool),
    toolStyles: without(toolStyles(), tool),
  });
  if (quiet) return;
  const title = preset
    ? `New ${kindLabel(tool).toLowerCase()} markups use this style`
    : `${kindLabel(tool)} is back to the Velmo style`;
  toast('success', title, undefined, { label: 'Undo', run: () => patchSettings(before) });
}

export function resetToolStyles(): void {
  const before = { toolStyles: toolStyles(), toolDefaults: toolDefaults() };
  patchSettings({ toolStyles: {}, toolDefaults: {} });
  toast('success', 'Every tool is back to the Velmo style', 'Your saved styles are still there.', {
    label: 'Undo',
    run: () => patchSettings(before),
  });
}

function newStyleId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const random = Array.from({ length: 6 }, () => Math.floor(Math.random() * 36).toString(36)).join('');
  return `s${Date.now().toString(36)}${random}`;
}

const saved = () => getState().settings.savedStyles;

export function saveNamedStyle(name: string, kind: string, preset: Preset): SavedStyle {
  const entry: SavedStyle = { id: newStyleId(), name: name.trim() || 'My style', kind, style: preset };
  patchSettings({ savedStyles: [...saved(), entry] });
  toast('success', `Saved "${entry.name}"`, `Pick it from the ${kindLabel(kind).toLowerCase()} tool any time.`);
  return entry;
}

export function editSavedStyle(id: string, change: Partial<Omit<SavedStyle, 'id'>>): void {
  patchSettings({ savedStyles: saved().map((s) => (s.id === id ? { ...s, ...change } : s)) });
}

export function deleteSavedStyle(id: string): void {
  const list = saved();
  const at = list.findIndex((s) => s.id === id);
  if (at < 0) return;
  const gone = list[at];
  patchSettings({ savedStyles: list.filter((s) => s.id !== id) });
  toast('info', `Deleted "${gone.name}"`, undefined, {
    label: 'Undo',
    run: () => {
      const now = saved();
      patchSettings({ savedStyles: [...now.slice(0, at), gone, ...now.slice(at)] });
    },
  });
}

export function pickSavedStyle(id: string): void {
  const entry = saved().find((s) => s.id === id);
  if (!entry || typeof entry.kind !== 'string') return;
  setToolStyle(entry.kind, entry.style as Preset);
  if (getState().tool !== entry.kind) setState({ tool: entry.kind });
}

export function applySavedStyle(id: string, ids: number[]) {
  const entry = saved().find((s) => s.id === id);
  return entry ? updateMarkups(ids, { style: entry.style }) : Promise.resolve(null);
}

/** "Blue dashed cloud": the colour's name, the line type unless solid, the kind. */
export function suggestedStyleName(style: Pick<Style, 'color' | 'line'>, kind: string): string {
  const parts = [colorName(style.color)];
  if (style.line !== 'solid') parts.push(LINE_TYPES.find((t) => t.id === style.line)?.label.toLowerCase() ?? style.line);
  parts.push(kindLabel(kind).toLowerCase());
  return parts.join(' ');
}

/** Shows the current tool's style in the review panel, choosing a tool with a style first. */
export function showToolStyle(): void {
  const s = getState();
  if (!toolHasStyle(s.tool)) setState({ tool: s.mode === 'measure' ? s.lastMeasure : s.lastMarkup });
  const d = activeDoc(getState());
  if (d) updateDoc(d.id, { sel: [] });
  if (isNarrow(s)) setState({ overlay: 'panel' });
  else setState({ panel: true });
  setState({ styleFocus: Date.now() });
}
