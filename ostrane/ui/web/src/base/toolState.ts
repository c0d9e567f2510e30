// The annotation tool state: the chosen tool, its colours and strengths, the
// selected annotation and a picture waiting to be placed.
import { useStore as useZustand } from 'zustand';
import { createStore } from 'zustand/vanilla';
import type { Settings } from './bridge';
import { persist } from './prefs';

export type Rgb = [number, number, number];
export type Rect = [number, number, number, number];

export interface AnnotInfo {
  id: string;
  kind: string;
  rect: Rect;
  movable: boolean;
  [key: string]: unknown;
}

export interface ToolState {
  tool: string;
  color: Rgb;
  highlight: Rgb;
  width: number;
  opacity: number;
  fontSize: number;
  stamp: string;
  pending: { png: string; w: number; h: number; label: string } | null;
  selected: { uid: number; id: string; info: AnnotInfo } | null;
  version: number;
  redactLabel: string;
  markupMode: 'select' | 'draw';
  opacityFor: Record<string, number>;
  recent: Rgb[];
  picking: boolean;
  dash: 'solid' | 'dashed' | 'dotted';
  bothHeads: boolean;
  rounded: boolean;
}

const TOOL_START: ToolState = {
  tool: 'select',
  color: [220, 38, 38],
  highlight: [255, 214, 0],
  width: 2,
  opacity: 1,
  fontSize: 12,
  stamp: 'Approved',
  pending: null,
  selected: null,
  version: 0,
  redactLabel: '',
  markupMode: 'select',
  opacityFor: {},
  recent: [],
  picking: false,
  dash: 'solid',
  bothHeads: false,
  rounded: false,
};

/** The tool keys of the annotate toolbar, in toolbar order. */
export const TOOL_KEYS: [string, string][] = [
  ['select', 'v'],
  ['highlight', 'h'],
  ['underline', 'u'],
  ['strikeout', 'k'],
  ['note', 'n'],
  ['text', 't'],
  ['callout', 'o'],
  ['draw', 'd'],
  ['rect', 'r'],
  ['ellipse', 'e'],
  ['line', 'l'],
  ['arrow', 'a'],
  ['check', 'c'],
  ['cross', 'x'],
  ['date', 'y'],
  ['redact', 'b'],
];

const tools = createStore<ToolState>(() => ({ ...TOOL_START }));

export const toolState = tools.getState;
export const useTool = <T>(selector: (s: ToolState) => T): T => useZustand(tools, selector);
export const resetTools = () => tools.setState({ ...TOOL_START }, true);

export const defaultOpacity = (tool: string) => (tool === 'highlight' ? 0.45 : 1);
const OPACITY_WAIT_MS = 400;
let opacityTimer: ReturnType<typeof setTimeout> | undefined;

export function setTool(patch: Partial<ToolState>): void {
  const s = tools.getState();
  const next = { ...patch };
  if (patch.tool !== undefined && patch.tool !== s.tool && patch.opacity === undefined) {
    next.opacity = s.opacityFor[patch.tool] ?? defaultOpacity(patch.tool);
  }
  if (patch.opacity !== undefined && !s.selected) {
    const opacityFor = { ...s.opacityFor, [patch.tool ?? s.tool]: patch.opacity };
    next.opacityFor = opacityFor;
    clearTimeout(opacityTimer);
    opacityTimer = setTimeout(() => persist({ toolOpacity: opacityFor }), OPACITY_WAIT_MS);
  }
  tools.setState(next);
}

const RECENT_KEPT = 6;
const sameRgb = (a: Rgb, b: Rgb) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

/** The recent colours with `c` first: each colour once, compared by value, at most six. */
export const withRecent = (recent: Rgb[], c: Rgb): Rgb[] => [c, ...recent.filter((r) => !sameRgb(r, c))].slice(0, RECENT_KEPT);

/** Takes a colour for the current tool (the highlight tool has its own), ends picking and remembers it. */
export function pickColor(c: Rgb): void {
  const s = tools.getState();
  const recent = withRecent(s.recent, c);
  setTool(s.tool === 'highlight' ? { highlight: c, recent, picking: false } : { color: c, recent, picking: false });
  persist({ recentColors: recent });
}

const isRgb = (c: unknown): c is Rgb =>
  Array.isArray(c) && c.length === 3 && c.every((v) => Number.isInteger(v) && v >= 0 && v <= 255);

export function loadToolPrefs(settings: Settings): void {
  const recent = Array.isArray(settings.recentColors) ? settings.recentColors.filter(isRgb).slice(0, RECENT_KEPT) : [];
  const stored = settings.toolOpacity;
  const opacityFor: Record<string, number> = {};
  if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
    for (const [tool, v] of Object.entries(stored)) if (typeof v === 'number' && v >= 0.1 && v <= 1) opacityFor[tool] = v;
  }
  const tool = tools.getState().tool;
  tools.setState({ recent, opacityFor, opacity: opacityFor[tool] ?? defaultOpacity(tool) });
}
