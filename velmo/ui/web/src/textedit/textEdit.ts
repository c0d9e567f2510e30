// The in-place text editor's state: at most one edit on the page at a time,
// held here (not in the store) and told to observers on every change. The
// back end lays the paragraph out as the user types; updates go one at a
// time, in order, through one queue, so they never overlap.
import * as engine from '../engine';
import { errText, type MarkupChange, type Rect } from '../engine';
import { applyDelta, commitHooks } from '../saving';
import { setState, toast } from '../store';
import { scanBoxIntoText } from './scanBox';

export { SCAN_MIN } from './scanBox';

export type Caret = [number, number, number, number];

export interface LayoutLine {
  start: number;
  end: number;
  carets: Caret[];
}

export interface TextLayout {
  uid: number;
  text: string;
  lines: LayoutLine[];
  rect: Rect;
  font: string;
  substitute: string | null;
}

interface EditReply {
  delta: MarkupChange;
  layout: TextLayout | null;
}

export interface TextEdit {
  doc: number;
  uid: number;
  /** The text as characters, so that a surrogate pair counts once. */
  chars: string[];
  caret: number;
  anchor: number;
  layout: TextLayout;
  undo: string[];
  /** The point kept for moving up and down, or null. */
  goal: [number, number] | null;
}

const UNDO_KEPT = 200;

let current: TextEdit | null = null;
/** The text the back end last accepted, and the last one sent. */
let accepted = '';
let sent = '';
let queue: Promise<unknown> = Promise.resolve();
const observers = new Set<() => void>();
/** Bumped whenever an edit ends, so sheets read their blocks again. */
let endings = 0;

export const textEdit = (): TextEdit | null => current;
export const editEndings = (): number => endings;

export function observeTextEdit(observer: () => void): () => void {
  observers.add(observer);
  return () => observers.delete(observer);
}

function tell(): void {
  for (const observer of [...observers]) observer();
}

function change(patch: Partial<TextEdit>): void {
  if (!current) return;
  current = { ...current, ...patch };
  tell();
}

const textOf = (e: TextEdit) => e.chars.join('');

function enqueue<T>(work: () => Promise<T>): Promise<T> {
  const run = queue.then(work, work);
  queue = run.catch(() => undefined);
  return run;
}

// ---------------------------------------------------------------------------
// Caret geometry

/** Every caret position of the layout as (index into chars, segment). */
function caretSlots(layout: TextLayout): { index: number; caret: Caret }[] {
  const out: { index: number; caret: Caret }[] = [];
  for (const line of layout.lines) line.carets.forEach((caret, k) => out.push({ index: line.start + k, caret }));
  return out;
}

function distanceToSegment(p: [number, number], c: Caret): number {
  const [x1, y1, x2, y2] = c;
  const dx = x2 - x1;
  const dy = y2 - y1;
  const len = dx * dx + dy * dy;
  const t = len > 0 ? Math.max(0, Math.min(1, ((p[0] - x1) * dx + (p[1] - y1) * dy) / len)) : 0;
  return Math.hypot(p[0] - (x1 + t * dx), p[1] - (y1 + t * dy));
}

/** The caret position nearest to a page point. */
export function caretNearest(layout: TextLayout, p: [number, number]): number {
  let best = 0;
  let bestDistance = Infinity;
  for (const slot of caretSlots(layout)) {
    const d = distanceToSegment(p, slot.caret);
    if (d < bestDistance) {
      bestDistance = d;
      best = slot.index;
    }
  }
  return best;
}

/** The line holding caret position `index` (the later line at a shared end). */
function lineOf(layout: TextLayout, index: number): number {
  const lines = layout.lines;
  for (let i = 0; i < lines.length; i++) if (index >= lines[i].start && index <= lines[i].end) return i;
  return Math.max(0, lines.length - 1);
}

export function caretSegment(layout: TextLayout, index: number): Caret | null {
  const line = layout.lines[lineOf(layout, index)];
  if (!line) return null;
  return line.carets[Math.max(0, Math.min(line.carets.length - 1, index - line.start))] ?? null;
}

const centre = (c: Caret): [number, number] => [(c[0] + c[2]) / 2, (c[1] + c[3]) / 2];

// ---------------------------------------------------------------------------
// Starting and ending

export async function beginTextEdit(doc: number, uid: number, objects: unknown, at: [number, number] | null): Promise<boolean> {
  await commitTextEdit();
  try {
    const reply = (await enqueue(() => engine.textEditBegin(doc, uid, objects))) as unknown as EditReply;
    applyDelta(doc, reply.delta);
    const layout = reply.layout as TextLayout;
    const chars = Array.from(layout.text);
    const caret = at ? caretNearest(layout, at) : chars.length;
    accepted = sent = layout.text;
    current = { doc, uid, chars, caret, anchor: caret, layout, undo: [], goal: null };
    tell();
    return true;
  } catch (e) {
    toast('info', "This text can't be edited", errText(e));
    return false;
  }
}

function endOnPage(): TextEdit | null {
  const edit = current;
  if (!edit) return null;
  current = null;
  endings++;
  tell();
  return edit;
}

async function finish(commit: boolean): Promise<void> {
  const edit = endOnPage();
  if (!edit) return;
  const text = textOf(edit);
  await enqueue(async () => {
    if (commit && text !== sent) {
      try {
        await engine.textEditUpdate(edit.doc, text);
        sent = text;
      } catch {
        // The last accepted text is kept.
      }
    }
    try {
      const reply = (await engine.textEditEnd(edit.doc, commit)) as unknown as EditReply;
      applyDelta(edit.doc, reply.delta);
    } catch (e) {
      toast('error', 'Could not finish the edit', errText(e));
    }
  });
  endings++;
  tell();
}

/** Keeps the open edit as one history step. */
export const commitTextEdit = (): Promise<void> => finish(true);
/** Puts the page back as it was before the edit. */
export const cancelTextEdit = (): Promise<void> => finish(false);

commitHooks.add(() => commitTextEdit());

// ---------------------------------------------------------------------------
// Typing

function scheduleUpdate(): void {
  if (!current) return;
  const { doc } = current;
  void enqueue(async () => {
    const edit = current;
    if (!edit || edit.doc !== doc) return;
    const text = textOf(edit);
    if (text === sent) return;
    sent = text;
    try {
      const reply = (await engine.textEditUpdate(doc, text)) as unknown as EditReply;
      applyDelta(doc, reply.delta);
      accepted = text;
      if (current && current.doc === doc && reply.layout) change({ layout: reply.layout });
    } catch (e) {
      const message = errText(e);
      if (message.includes('no text is being edited')) {
        endOnPage();
        return;
      }
      toast('error', "That can't be typed here", message);
      sent = accepted;
      if (current && current.doc === doc) {
        const chars = Array.from(accepted);
        change({ chars, caret: Math.min(current.caret, chars.length), anchor: Math.min(current.anchor, chars.length) });
      }
    }
  });
}

const selection = (e: TextEdit): [number, number] => [Math.min(e.caret, e.anchor), Math.max(e.caret, e.anchor)];

export function insertText(text: string): void {
  const e = current;
  if (!e) return;
  const clean = text.replace(/\r\n?/g, '\n');
  const [a, b] = selection(e);
  const added = Array.from(clean);
  const chars = [...e.chars.slice(0, a), ...added, ...e.chars.slice(b)];
  const undo = [...e.undo, textOf(e)].slice(-(UNDO_KEPT + 1));
  const caret = a + added.length;
  change({ chars, caret, anchor: caret, undo, goal: null });
  scheduleUpdate();
}

function removeRange(a: number, b: number): void {
  const e = current;
  if (!e || a >= b) return;
  const undo = [...e.undo, textOf(e)].slice(-(UNDO_KEPT + 1));
  change({ chars: [...e.chars.slice(0, a), ...e.chars.slice(b)], caret: a, anchor: a, undo, goal: null });
  scheduleUpdate();
}

function undoTyping(): void {
  const e = current;
  if (!e || !e.undo.length) return;
  const previous = e.undo[e.undo.length - 1];
  const chars = Array.from(previous);
  change({ chars, undo: e.undo.slice(0, -1), caret: Math.min(e.caret, chars.length), anchor: Math.min(e.caret, chars.length), goal: null });
  scheduleUpdate();
}

export function placeCaret(index: number, extend: boolean): void {
  const e = current;
  if (!e) return;
  const at = Math.max(0, Math.min(e.chars.length, index));
  change({ caret: at, anchor: extend ? e.anchor : at, goal: null });
}

const isSpace = (c: string | undefined) => c !== undefined && /\s/u.test(c);

function wordStep(e: TextEdit, dir: -1 | 1): number {
  let i = e.caret;
  if (dir < 0) {
    while (i > 0 && isSpace(e.chars[i - 1])) i--;
    while (i > 0 && !isSpace(e.chars[i - 1])) i--;
  } else {
    while (i < e.chars.length && isSpace(e.chars[i])) i++;
    while (i < e.chars.length && !isSpace(e.chars[i])) i++;
  }
  return i;
}

function verticalMove(e: TextEdit, dir: -1 | 1, extend: boolean): void {
  const layout = e.layout;
  const segment = caretSegment(layout, e.caret);
  const goal = e.goal ?? (segment ? centre(segment) : null);
  const target = lineOf(layout, e.caret) + dir;
  let index: number;
  if (target < 0) index = 0;
  else if (target >= layout.lines.length) index = e.chars.length;
  else {
    const line = layout.lines[target];
    // Along the line's own direction: the caret whose centre lies nearest.
    const first = line.carets[0];
    const last = line.carets[line.carets.length - 1];
    const axis = first && last ? [centre(last)[0] - centre(first)[0], centre(last)[1] - centre(first)[1]] : [1, 0];
    const len = Math.hypot(axis[0], axis[1]) || 1;
    const along = (p: [number, number]) => (p[0] * axis[0] + p[1] * axis[1]) / len;
    index = line.start;
    let best = Infinity;
    line.carets.forEach((c, k) => {
      const d = goal ? Math.abs(along(centre(c)) - along(goal)) : 0;
      if (d < best) {
        best = d;
        index = line.start + k;
      }
    });
  }
  change({ caret: index, anchor: extend ? e.anchor : index, goal });
}

/** Handles a key while an edit is open; true when it was taken. */
export function editKey(ev: KeyboardEvent): boolean {
  const e = current;
  if (!e) return false;
  const ctrl = ev.ctrlKey || ev.metaKey;
  if (ev.altKey) return false;
  const [a, b] = selection(e);
  if (ctrl) {
    const key = ev.key.toLowerCase();
    if (key === 'a') change({ anchor: 0, caret: e.chars.length });
    else if (key === 'c' || key === 'x') {
      void navigator.clipboard?.writeText(e.chars.slice(a, b).join('')).catch(() => undefined);
      if (key === 'x') removeRange(a, b);
    } else if (key === 'v') return false;
    else if (key === 'z' && !ev.shiftKey) undoTyping();
    else if (ev.key === 'ArrowLeft' || ev.key === 'ArrowRight') {
      const at = wordStep(e, ev.key === 'ArrowLeft' ? -1 : 1);
      change({ caret: at, anchor: ev.shiftKey ? e.anchor : at, goal: null });
    } else if (key === 'control' || key === 'meta' || key === 'shift') return false;
    else {
      // Any other shortcut acts on the application once the edit is kept.
      const replay = new KeyboardEvent('keydown', ev);
      void commitTextEdit().then(() => window.dispatchEvent(replay));
    }
    return true;
  }
  switch (ev.key) {
    case 'Escape':
      void cancelTextEdit();
      return true;
    case 'Tab':
      void commitTextEdit();
      return true;
    case 'Enter':
      if (ev.shiftKey) insertText('\n');
      else void commitTextEdit();
      return true;
    case 'Backspace':
      if (a < b) removeRange(a, b);
      else if (a > 0) removeRange(a - 1, a);
      return true;
    case 'Delete':
      if (a < b) removeRange(a, b);
      else if (a < e.chars.length) removeRange(a, a + 1);
      return true;
    case 'ArrowLeft':
    case 'ArrowRight': {
      const left = ev.key === 'ArrowLeft';
      const at = !ev.shiftKey && a < b ? (left ? a : b) : Math.max(0, Math.min(e.chars.length, e.caret + (left ? -1 : 1)));
      change({ caret: at, anchor: ev.shiftKey ? e.anchor : at, goal: null });
      return true;
    }
    case 'Home':
    case 'End': {
      const line = e.layout.lines[lineOf(e.layout, e.caret)];
      const at = line ? (ev.key === 'Home' ? line.start : line.end) : e.caret;
      change({ caret: at, anchor: ev.shiftKey ? e.anchor : at, goal: null });
      return true;
    }
    case 'ArrowUp':
    case 'ArrowDown':
      verticalMove(e, ev.key === 'ArrowUp' ? -1 : 1, ev.shiftKey);
      return true;
    default:
      if (Array.from(ev.key).length === 1) {
        insertText(ev.key);
        return true;
      }
      return false;
  }
}

/**
 * Whether a dialog or menu is open. One drawn hidden and out of reach (the
 * palette draws itself so once as the page warms up) is not open: a key
 * pressed while it is there is still the editor's.
 */
function overlayOpen(): boolean {
  for (const el of document.querySelectorAll('[role="dialog"], [role="alertdialog"], [role="menu"]'))
    if (!el.closest('[inert], [aria-hidden="true"]')) return true;
  return false;
}

/** Whether the focus is in a field or a dialog, where keys are not the editor's. */
function keysElsewhere(): boolean {
  const el = document.activeElement as HTMLElement | null;
  if (el && el.matches('input, textarea, select, [contenteditable="true"]')) return true;
  return overlayOpen();
}

// Keys and pastes go to an open edit before any other shortcut sees them:
// these listeners are bound when the page starts, ahead of the sheet's own.
if (typeof window !== 'undefined') {
  window.addEventListener(
    'keydown',
    (ev) => {
      if (!current || keysElsewhere()) return;
      if (editKey(ev)) {
        ev.preventDefault();
        ev.stopImmediatePropagation();
      }
    },
    true,
  );
  window.addEventListener(
    'paste',
    (ev) => {
      if (!current || keysElsewhere()) return;
      const text = ev.clipboardData?.getData('text/plain');
      if (text) {
        ev.preventDefault();
        insertText(text);
      }
    },
    true,
  );
}

/** The caret segments at the two ends of the selection on each line. */
export function selectionSpans(e: TextEdit): [Caret, Caret][] {
  const [a, b] = selection(e);
  if (a === b) return [];
  const spans: [Caret, Caret][] = [];
  for (const line of e.layout.lines) {
    const from = Math.max(a, line.start);
    const to = Math.min(b, line.end);
    if (from >= to) continue;
    spans.push([line.carets[from - line.start], line.carets[to - line.start]]);
  }
  return spans;
}

// ---------------------------------------------------------------------------
// A box drawn on a scan

/** Reads the lettering in `area`, makes it real text and opens it for editing. */
export function scanIntoText(doc: number, uid: number, area: Rect): Promise<void> {
  return scanBoxIntoText(
    {
      endEdit: commitTextEdit,
      busy: (busy) => setState({ busy }),
      scan: (box) => engine.scanRegion(doc, uid, box),
      addText: async (scan) => applyDelta(doc, await engine.editPages(doc, { kind: 'scanText', scan })),
      toast,
      blocks: () => engine.textBlocks(doc, uid),
      begin: (block, point) => beginTextEdit(doc, uid, block.objects, point),
    },
    area,
  );
}

/** Test builds: the edit as the page holds it. */
export function textEditSnapshot(): { text: string; caret: number; font: string; substitute: string | null } | null {
  return current
    ? { text: textOf(current), caret: current.caret, font: current.layout.font, substitute: current.layout.substitute }
    : null;
}
