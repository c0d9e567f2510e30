// The page's keyboard shortcuts. A press reaches this handler after every
// other one (a press whose default was prevented is not ours); the rules are
// tried in order and the first that applies takes the press. Ctrl stands for
// Ctrl or Cmd.
import {
  afterCommits,
  cancelPassword,
  closeDoc,
  cycleTab,
  pickAndOpen,
  redo,
  reopenClosed,
  save,
  saveCopy,
  setSelection,
  setSetting,
  showHistory,
  toggleList,
  togglePanel,
  undo,
} from './actions';
import { present } from './docview/readingActions';
import { isDrawing } from './drawingNow';
import { whenReady } from './features';
import { bookmarkHere } from './fileTools';
import { clearSearch, openFind, searchJump } from './find';
import {
  copySelection,
  cutSelection,
  deleteSelection,
  duplicateSelection,
  hasMarkupClip,
  nudgeSelection,
  pasteMarkups,
  selectAll,
  setMode,
  setTool,
} from './markup/editing';
import { useMenu } from './menuHost';
import { rotate } from './pages';
import { stopReading } from './speech';
import { activeDoc, getState, setState } from './store';
import { clearTextSel } from './textSelection';
import { copyText } from './output/copy';
import { fitSheet, gotoPage, nextSheet, prevSheet, toggleRail, zoomBy, zoomTo } from './view';
import { inField } from './textFields';

export { inField };

type Press = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>;

/** A right-click or drop-down menu is open; it takes every key itself. */
const menuOpen = () => useMenu.getState().menu !== null || document.querySelector('.drop-menu') !== null;

const TOOL_KEYS: Record<string, string> = {
  v: 'select',
  c: 'cloud',
  q: 'callout',
  t: 'text',
  a: 'arrow',
  l: 'line',
  r: 'rect',
  e: 'ellipse',
  i: 'polyline',
  g: 'polygon',
  p: 'pen',
  h: 'highlight',
  n: 'note',
  d: 'length',
  k: 'count',
  b: 'stamp',
  u: 'underline',
};

const SHIFT_TOOL_KEYS: Record<string, string> = { d: 'path', a: 'area', g: 'angle' };

const ARROWS: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

function rotateCurrent(quarterTurns: number): void {
  const d = activeDoc(getState());
  const uid = d?.pages[d.page]?.uid;
  if (d && uid !== undefined) void rotate(quarterTurns, d.id, [uid]);
}

const openShortcuts = () => setState({ dialog: 'shortcuts' });

function chooseTool(tool: string): () => void {
  return tool === 'stamp' ? () => whenReady('stamps', () => setTool(tool)) : () => setTool(tool);
}

/** Escape while something waits or floats: the first of them it cancels (rule 2). */
export function escapeWaiting(): (() => void) | null {
  const s = getState();
  if (s.closing || s.editing !== null) return null;
  if (s.picking) return () => setState({ picking: null });
  if (s.placing) return () => setState({ placing: null });
  if (s.password) return cancelPassword;
  if (s.dialog) return () => setState({ dialog: null });
  if (!s.palette && !s.onboarding && s.overlay) return () => setState({ overlay: null });
  return null;
}

/** Escape on the sheet: reading, then text selection, stamp, find bar, markups, then the tool (rule 21). */
function escapeOnSheet(): (() => void) | null {
  const s = getState();
  const d = activeDoc(s);
  if (s.reading) return stopReading;
  if (s.textSel) return clearTextSel;
  if (s.stampSel) return () => setState({ stampSel: null });
  if (s.find) return () => clearSearch();
  if (d?.sel.length) return () => setSelection([]);
  if (s.tool !== 'select') return () => setTool('select');
  return null;
}

/** The action a press stands for, or null when it is not a shortcut here. */
export function keyAction(e: Press, field = inField()): (() => void) | null {
  const s = getState();
  const ctrl = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const plain = !ctrl && !e.altKey;

  // 1
  if (ctrl && key === 'k' && s.palette) return () => setState({ palette: false });
  // 2
  if (key === 'Escape') {
    const run = escapeWaiting();
    if (run) return run;
  }
  // 3
  if (s.palette || s.onboarding || s.password || s.closing || s.dialog || s.editing !== null || s.presenting) return null;
  // 4
  if (ctrl && key === 'k') return () => whenReady('palette', () => setState({ palette: true }));
  // 5
  const blurFirst = ctrl && (key === 's' || key === 'w') && field;
  const thenBlur = (run: () => void) => (blurFirst ? () => ((document.activeElement as HTMLElement | null)?.blur(), run()) : run);
  // 6
  if (ctrl && !e.altKey) {
    if (key === 'o' && !e.shiftKey) return () => void pickAndOpen();
    if (key === 't' && e.shiftKey) return () => void reopenClosed();
    if (key === 'w' && !e.shiftKey) return thenBlur(() => void afterCommits().then(() => closeDoc()));
    if (key === 'Tab') return () => cycleTab(e.shiftKey ? -1 : 1);
    if (key === 'b' && e.shiftKey && s.active !== null) return () => void bookmarkHere();
    if (key === 'b' && !e.shiftKey) return toggleRail;
    if (key === 'l' && !e.shiftKey) return toggleList;
    if (key === '.' && !e.shiftKey) return togglePanel;
  }
  // 7
  if (s.active === null) return key === '?' && !field ? openShortcuts : null;
  // 8
  if (ctrl && !e.altKey && key === 's') return thenBlur(() => void afterCommits().then(() => void (e.shiftKey ? saveCopy() : save())));
  if (ctrl && !e.altKey && !e.shiftKey && key === 'p') return () => whenReady('print', () => setState({ dialog: 'print' }));
  // 9
  if (!field && ctrl && !e.altKey && !e.shiftKey && (key === ']' || key === '[')) return () => rotateCurrent(key === ']' ? 1 : -1);
  if (!field && ctrl && e.altKey && key === 'z') return () => showHistory();
  // 10
  if (key === 'F5') return present;
  // 11
  if (!field && ctrl && !e.altKey && (key === 'y' || (key === 'z' && e.shiftKey))) return () => void redo();
  if (!field && ctrl && !e.altKey && key === 'z') return () => void undo();
  // 12
  if (ctrl && !e.altKey && !e.shiftKey && key === 'f') return openFind;
  if (key === 'F3' && !ctrl && !e.altKey) return () => searchJump(e.shiftKey ? -1 : 1);
  // 13
  if (ctrl && !e.altKey) {
    if (key === '=' || key === '+') return () => zoomBy(1.25);
    if (key === '-') return () => zoomBy(0.8);
    if (key === '0') return () => fitSheet();
    if (key === '1') return () => zoomTo(1);
  }
  // 14
  if (field) return null;
  // 15
  if (key === '?' && plain) return openShortcuts;
  // 16
  const d = activeDoc(s);
  const hasSel = !!d?.sel.length;
  if (ctrl && !e.altKey && !e.shiftKey) {
    if (key === 'c') {
      if (hasSel) return () => void copySelection();
      if (s.textSel && s.textSel.doc === s.active) return () => void copyText();
    }
    if (key === 'x' && hasSel) return () => void cutSelection();
    // Without copied markups the system's paste event carries on (see the paste handler).
    if (key === 'v') return hasMarkupClip() ? () => void pasteMarkups() : null;
    if (key === 'd' && hasSel) return () => void duplicateSelection();
    if (key === 'a') return selectAll;
  }
  // 17
  if (plain) {
    if (key === 'PageDown') return nextSheet;
    if (key === 'PageUp') return prevSheet;
    if (key === 'Home') return () => gotoPage(0);
    if (key === 'End') return () => gotoPage(Number.MAX_SAFE_INTEGER);
  }
  // 18
  if (isDrawing()) return null;
  // 19: a selected placed stamp goes before markups; deleting it belongs to the stamp tools.
  if (plain && (key === 'Delete' || key === 'Backspace')) {
    if (s.stampSel) return null;
    if (hasSel) return () => void deleteSelection();
  }
  // 20: only where the markups are shown; the pages view covers the sheet.
  if (plain && ARROWS[key] && hasSel && !s.pagesView) return () => nudgeSelection(ARROWS[key][0], ARROWS[key][1], e.shiftKey);
  // 21
  if (key === 'Escape') return escapeOnSheet();
  // 22
  if (ctrl || e.altKey) return null;
  // 23
  if (e.shiftKey) return SHIFT_TOOL_KEYS[key] ? chooseTool(SHIFT_TOOL_KEYS[key]) : null;
  // 24
  if (key === 's') return () => void setSetting('snap', !getState().settings.snap).catch(() => {});
  if (key === 'm') return () => setMode('markup');
  // 25
  return TOOL_KEYS[key] ? chooseTool(TOOL_KEYS[key]) : null;
}

export function bindKeys(): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented || menuOpen()) return;
    const run = keyAction(e);
    if (!run) return;
    e.preventDefault();
    run();
  };
  window.addEventListener('keydown', onKey);
  return () => window.removeEventListener('keydown', onKey);
}
