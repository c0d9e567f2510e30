// In-place text editing: the open text edit (at most one per window) lives in
// the store; this file keeps its text, caret and selection, sends every change
// whole to the back end and ends the edit. All back-end calls of text editing
// run one after another on one queue.
import { applyState } from '../base/actions';
import { errText, invoke, type DocState } from '../base/bridge';
import { getState, setState, showToast } from '../base/store';
import type { OpenTextEdit, TextBlock, TextEditLayout } from '../base/textEditRecords';

export type { OpenTextEdit, TextBlock, TextEditLayout, TextEditLine } from '../base/textEditRecords';

export const UNDO_KEPT = 200;
const GONE = 'no text is being edited';

let queue: Promise<unknown> = Promise.resolve();

/** Runs `work` after every earlier text-editing call has finished. */
function queued<T>(work: () => Promise<T>): Promise<T> {
  const next = queue.then(work);
  queue = next.catch(() => undefined);
  return next;
}

/** Resolves once the queue has nothing left to do. */
export function textEditSettled(): Promise<void> {
  const now = queue;
  return now.then(() => (queue === now ? undefined : textEditSettled()));
}

const current = () => getState().textEdit;
const patchEdit = (patch: Partial<OpenTextEdit>) => {
  const t = current();
  if (t) setState({ textEdit: { ...t, ...patch } });
};

export const textOf = (t: Pick<OpenTextEdit, 'chars'>) => t.chars.join('');

/** The caret position nearest (x, y), on `line` when given. */
export function nearestPosition(layout: TextEditLayout, x: number, y: number, line?: number): number {
  if (layout.lines.length === 0) return 0;
  let best = line ?? 0;
  if (line === undefined) {
    let bestDistance = Infinity;
    layout.lines.forEach((l, i) => {
      const d = y < l.top ? l.top - y : y > l.bottom ? y - l.bottom : 0;
      if (d < bestDistance) [best, bestDistance] = [i, d];
    });
  }
  const l = layout.lines[best];
  let offset = 0;
  l.xs.forEach((cx, i) => {
    if (Math.abs(cx - x) < Math.abs(l.xs[offset] - x)) offset = i;
  });
  return l.start + offset;
}

/** The line that holds `pos`, else the last. */
export function lineOf(layout: TextEditLayout, pos: number): number {
  const i = layout.lines.findIndex((l) => l.start <= pos && pos <= l.end);
  return i >= 0 ? i : layout.lines.length - 1;
}

/** Where the caret at `pos` is drawn. */
export function caretPoint(layout: TextEditLayout, pos: number): { x: number; top: number; bottom: number } | null {
  const i = lineOf(layout, pos);
  if (i < 0) return null;
  const l = layout.lines[i];
  const offset = Math.min(Math.max(pos - l.start, 0), l.xs.length - 1);
  return { x: l.xs[offset], top: l.top, bottom: l.bottom };
}

/** Opens a text edit on `block` with the caret nearest `point`. */
export async function beginTextEdit(doc: number, uid: number, block: TextBlock, point: [number, number]): Promise<void> {
  await endTextEdit();
  await queued(async () => {
    try {
      const layout = await invoke<TextEditLayout>('text_edit_begin', { doc, uid, objects: block.objects });
      const pos = nearestPosition(layout, point[0], point[1]);
      setState({
        textEdit: { doc, uid, chars: [...layout.text], caret: pos, anchor: pos, layout, undo: [], goalX: null, accepted: layout.text },
      });
    } catch (e) {
      showToast('info', "This text can't be edited", errText(e));
    }
  });
}

async function sendText(doc: number, text: string): Promise<void> {
  const [state, layout] = await invoke<[DocState, TextEditLayout]>('text_edit_update', { doc, text });
  applyState(state);
  const t = current();
  if (t && t.doc === doc) setState({ textEdit: { ...t, layout, accepted: text } });
}

/** Sends the current text when it differs from the last accepted one. */
function sendChange(): void {
  void queued(async () => {
    const t = current();
    if (!t) return;
    const text = textOf(t);
    if (text === t.accepted) return;
    try {
      await sendText(t.doc, text);
    } catch (e) {
      const message = errText(e);
      if (message.includes(GONE)) return setState({ textEdit: null });
      showToast('error', "That can't be typed here", message);
      const now = current();
      if (!now || now.doc !== t.doc) return;
      const chars = [...now.accepted];
      patchEdit({ chars, caret: Math.min(now.caret, chars.length), anchor: Math.min(now.anchor, chars.length) });
      await sendText(t.doc, now.accepted).catch(() => undefined);
    }
  });
}

/** Ends the open text edit: its last text is sent, then the edit is closed. */
export function endTextEdit(): Promise<void> {
  const t = current();
  if (!t) return textEditSettled();
  setState({ textEdit: null });
  return queued(async () => {
    const text = textOf(t);
    if (text !== t.accepted) await invoke('text_edit_update', { doc: t.doc, text }).catch(() => undefined);
    try {
      applyState(await invoke<DocState>('text_edit_end', { doc: t.doc }));
    } catch (e) {
      showToast('error', 'Could not finish the edit', errText(e));
    }
  });
}

/** Puts `chars` in place with the caret at `caret`, keeping the old text for undo. */
function change(t: OpenTextEdit, chars: string[], caret: number): void {
  const undo = [...t.undo, textOf(t)].slice(-(UNDO_KEPT + 1));
  setState({ textEdit: { ...t, chars, caret, anchor: caret, undo, goalX: null } });
  sendChange();
}

const selection = (t: OpenTextEdit): [number, number] => [Math.min(t.caret, t.anchor), Math.max(t.caret, t.anchor)];

/** Replaces the selection by `text` (CR LF and lone CR become LF). */
export function insertText(text: string): void {
  const t = current();
  if (!t) return;
  const typed = [...text.replace(/\r\n?/g, '\n')];
  const [from, to] = selection(t);
  change(t, [...t.chars.slice(0, from), ...typed, ...t.chars.slice(to)], from + typed.length);
}

function deleteAround(forward: boolean): void {
  const t = current();
  if (!t) return;
  let [from, to] = selection(t);
  if (from === to) {
    if (forward ? to >= t.chars.length : from === 0) return;
    if (forward) to += 1;
    else from -= 1;
  }
  change(t, [...t.chars.slice(0, from), ...t.chars.slice(to)], from);
}

const isBlank = (c: string | undefined) => c !== undefined && /\s/u.test(c);

/** The position one word left or right of `pos`. */
export function wordStep(chars: string[], pos: number, right: boolean): number {
  let p = pos;
  if (right) {
    while (p < chars.length && !isBlank(chars[p])) p++;
    while (p < chars.length && isBlank(chars[p])) p++;
  } else {
    while (p > 0 && isBlank(chars[p - 1])) p--;
    while (p > 0 && !isBlank(chars[p - 1])) p--;
  }
  return p;
}

/** The word around `pos` as [from, to]; the run of blanks when `pos` stands between two. */
export function wordAround(chars: string[], pos: number): [number, number] {
  const p = Math.max(0, Math.min(pos, chars.length));
  const inBlanks = (p === chars.length || isBlank(chars[p])) && (p === 0 || isBlank(chars[p - 1]));
  const same = (c: string | undefined) => c !== undefined && isBlank(c) === inBlanks;
  let from = p, to = p;
  while (from > 0 && same(chars[from - 1])) from--;
  while (to < chars.length && same(chars[to])) to++;
  return [from, to];
}

function moveTo(pos: number, extend: boolean, keepGoal = false): void {
  const t = current();
  if (!t) return;
  const caret = Math.max(0, Math.min(pos, t.chars.length));
  patchEdit({ caret, anchor: extend ? t.anchor : caret, goalX: keepGoal ? t.goalX : null });
}

function moveVertically(t: OpenTextEdit, down: boolean, extend: boolean): void {
  const line = lineOf(t.layout, t.caret);
  const goalX = t.goalX ?? caretPoint(t.layout, t.caret)?.x ?? 0;
  const target = line + (down ? 1 : -1);
  const pos =
    target < 0 ? 0 : target >= t.layout.lines.length ? t.chars.length : nearestPosition(t.layout, goalX, 0, target);
  patchEdit({ caret: pos, anchor: extend ? t.anchor : pos, goalX });
}

function copySelection(t: OpenTextEdit): string {
  const [from, to] = selection(t);
  const text = t.chars.slice(from, to).join('');
  if (text) void navigator.clipboard?.writeText(text).catch(() => undefined);
  return text;
}

// Pressed alone they are no shortcut yet: the key that follows decides.
const MODIFIERS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'AltGraph']);

type Press = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>;

/** Takes one key press while a text edit is open; true when it was taken. */
export function textEditKey(e: Press): boolean {
  const t = current();
  if (!t || MODIFIERS.has(e.key)) return false;
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl) return ctrlKey(t, e);
  if (e.altKey) return false;
  switch (e.key) {
    case 'Escape':
    case 'Tab':
      return void endTextEdit(), true;
    case 'Enter':
      return insertText('\n'), true;
    case 'Backspace':
      return deleteAround(false), true;
    case 'Delete':
      return deleteAround(true), true;
    case 'ArrowLeft':
    case 'ArrowRight': {
      const right = e.key === 'ArrowRight';
      const [from, to] = selection(t);
      if (from !== to && !e.shiftKey) return moveTo(right ? to : from, false), true;
      return moveTo(t.caret + (right ? 1 : -1), e.shiftKey), true;
    }
    case 'Home':
    case 'End': {
      const l = t.layout.lines[lineOf(t.layout, t.caret)];
      if (l) moveTo(e.key === 'Home' ? l.start : l.end, e.shiftKey);
      return true;
    }
    case 'ArrowUp':
    case 'ArrowDown':
      return moveVertically(t, e.key === 'ArrowDown', e.shiftKey), true;
  }
  if ([...e.key].length === 1) return insertText(e.key), true;
  return false;
}

function ctrlKey(t: OpenTextEdit, e: Press): boolean {
  if (e.altKey) return false;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  switch (key) {
    case 'a':
      return patchEdit({ anchor: 0, caret: t.chars.length }), true;
    case 'c':
      return copySelection(t), true;
    case 'x':
      if (copySelection(t)) deleteAround(false);
      return true;
    case 'v':
      return false;
    case 'z':
      if (e.shiftKey) break;
      if (t.undo.length > 0) {
        const chars = [...t.undo[t.undo.length - 1]];
        setState({
          textEdit: {
            ...t,
            chars,
            undo: t.undo.slice(0, -1),
            caret: Math.min(t.caret, chars.length),
            anchor: Math.min(t.anchor, chars.length),
          },
        });
        sendChange();
      }
      return true;
    case 'ArrowLeft':
    case 'ArrowRight':
      return moveTo(wordStep(t.chars, t.caret, key === 'ArrowRight'), e.shiftKey), true;
  }
  // Any other shortcut ends the edit and then goes on to the window.
  void endTextEdit();
  return false;
}

/** Moves the caret to a point of the page (Shift keeps the anchor). */
export function placeCaret(x: number, y: number, extend: boolean): void {
  const t = current();
  if (t) moveTo(nearestPosition(t.layout, x, y), extend);
}

/** Selects the word at a point of the page (a double click), once the edit its first press opened is there. */
export async function selectWordAt(doc: number, uid: number, x: number, y: number): Promise<void> {
  await textEditSettled();
  const t = current();
  if (!t || t.doc !== doc || t.uid !== uid) return;
  const [from, to] = wordAround(t.chars, nearestPosition(t.layout, x, y));
  patchEdit({ anchor: from, caret: to, goalX: null });
}

/** The page's editable blocks, read once the queue has settled; none on failure. */
export async function readTextBlocks(doc: number, uid: number): Promise<TextBlock[]> {
  await textEditSettled();
  return invoke<TextBlock[]>('text_blocks', { doc, uid }).catch(() => []);
}
