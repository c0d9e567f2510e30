// The window-wide keyboard shortcuts. Rules are tried in order; the first that
// applies takes the press. Ctrl stands for Ctrl or Cmd.
import { inField } from '@velmo/textFields';
import { closeDoc, cycleTab, edit, pickAndOpen, redo, reopenClosed, save, saveCopy, undo } from './base/actions';
import { showHistory } from './chrome/history';
import { copyPages, deletePages, duplicate, hasPageClipboard, rotate, setSelection, targetUids, bookmarkHere } from './pages/pageTools';
import { pastePagesSoon } from './paste';
import { toggleRail } from './base/prefs';
import { startPresenting, stopPresenting } from './reading/presenting';
import { activeDoc, getState, setState, windowHeld, type AppState, type Doc } from './base/store';
import { TOOL_KEYS, setTool, toolState } from './base/toolState';
import { clearSearch, openFind, searchJump } from './reading/find';
import { gotoPage, setFit, setZoom, zoomStep } from './base/view';

type Press = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>;

/** A modal dialog of the page has the keyboard. */
const modalOpen = () => document.querySelector('[aria-modal="true"]') !== null;

const ctrlOf = (e: Press) => e.ctrlKey || e.metaKey;

/** Handles one press; true when it was a shortcut (its default is then prevented). */
export function handleKey(e: Press): boolean {
  const s = getState();
  const ctrl = ctrlOf(e);
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  // The open palette is itself a modal dialog: Ctrl K still closes it.
  if (ctrl && !e.altKey && key === 'k' && s.palette) {
    setState({ palette: false });
    return true;
  }
  if (s.busy || modalOpen()) return false;
  if (ctrl && !e.altKey && key === 'k') {
    setState({ palette: true });
    return true;
  }
  if (s.presenting && e.key === 'Escape') return stopPresenting(), true;
  if (windowHeld(s)) return false;
  if (windowKey(e, ctrl, key, s)) return true;
  const doc = activeDoc(s);
  if (!doc) return false;
  if (!s.compare && documentKey(e, ctrl, key, s, doc)) return true;
  if (inField()) return false;
  if (!ctrl && e.key === '?') return setState({ dialog: 'shortcuts' }), true;
  if (ctrl && !e.altKey && (e.key === ']' || e.key === '[')) return void rotate(e.key === ']' ? 1 : -1), true;
  if (ctrl && !e.altKey && !e.shiftKey && key === 'v' && hasPageClipboard()) {
    pastePagesSoon(doc);
    return false; // the paste event must still come
  }
  if (s.mode === 'pages' && pagesKey(e, ctrl, key, doc)) return true;
  if (s.mode === 'annotate' && annotateKey(e, ctrl, key, s)) return true;
  if (!ctrl && !e.altKey && (e.key === 'Home' || e.key === 'End')) {
    gotoPage(e.key === 'Home' ? 0 : doc.pages.length - 1);
    return true;
  }
  if (e.key === 'Escape' && s.find) return clearSearch(), true;
  return false;
}

function windowKey(e: Press, ctrl: boolean, key: string, s: AppState): boolean {
  if (!ctrl || e.altKey) return false;
  if (key === 'Tab') return cycleTab(e.shiftKey ? -1 : 1), true;
  if (e.shiftKey) {
    if (key === 't') return void reopenClosed(), true;
    if (key === 'b') return void bookmarkHere(), true;
    return false;
  }
  if (key === 'o') return void pickAndOpen(), true;
  if (key === 'w') {
    if (s.active !== null && s.view === 'pdf') closeDoc(s.active);
    return true;
  }
  if (key === 'b') return toggleRail(), true;
  return false;
}

/** With an active PDF and no comparison running. */
function documentKey(e: Press, ctrl: boolean, key: string, s: AppState, doc: Doc): boolean {
  if (ctrl && !e.altKey) {
    if (key === 's') return void (e.shiftKey ? saveCopy() : save(doc.id)), true;
    if (key === 'p' && !e.shiftKey) return setState({ dialog: 'print' }), true;
    if (key === 'd' && !e.shiftKey && s.mode !== 'pages' && !(s.mode === 'annotate' && toolState().selected)) {
      setState({ dialog: 'properties' });
      return true;
    }
    if (key === 'f' && !e.shiftKey) return openFind(), true;
    if (key === '=' || key === '+') return zoomStep(1), true;
    if (key === '-' && !e.shiftKey) return zoomStep(-1), true;
    if (key === '0') return setFit('width'), true;
    if (key === '9') return setFit('page'), true;
    if (key === '1') return setZoom(1), true;
  }
  if (!ctrl && !e.altKey && e.key === 'F3') return searchJump(e.shiftKey ? -1 : 1), true;
  if (!ctrl && !e.altKey && !e.shiftKey && e.key === 'F5') return void startPresenting(), true;
  if (!ctrl || inField()) return false;
  if (e.altKey) return key === 'z' ? (showHistory(), true) : false;
  if (key === 'y' || (key === 'z' && e.shiftKey)) return void redo(), true;
  if (key === 'z') return void undo(), true;
  return false;
}

function pagesKey(e: Press, ctrl: boolean, key: string, doc: Doc): boolean {
  if (!ctrl && (e.key === 'Delete' || e.key === 'Backspace')) return void deletePages(), true;
  if (!ctrl && e.key === 'Escape') return setSelection([]), true;
  if (!ctrl || e.altKey || e.shiftKey) return false;
  if (key === 'a') return setSelection(doc.pages.map((p) => p.uid)), true;
  if (key === 'c' || key === 'x') return copyPages(doc, targetUids(doc), key === 'x'), true;
  if (key === 'd') return void duplicate(), true;
  return false;
}

const ARROWS: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
const MARKUP_TOOLS = ['highlight', 'underline', 'strikeout'];

function annotateKey(e: Press, ctrl: boolean, key: string, s: AppState): boolean {
  const tools = toolState();
  const selected = tools.selected;
  if (selected) {
    if (!ctrl && (e.key === 'Delete' || e.key === 'Backspace')) {
      setTool({ selected: null });
      void edit({ kind: 'deleteAnnot', uid: selected.uid, id: selected.id });
      return true;
    }
    if (ctrl && !e.altKey && !e.shiftKey && key === 'd') {
      void edit({ kind: 'duplicateAnnot', uid: selected.uid, id: selected.id });
      return true;
    }
    const arrow = ARROWS[e.key];
    if (arrow && !ctrl) {
      if (!selected.info.movable) return true;
      const step = e.shiftKey ? 10 : 1;
      const [x, y, w, h] = selected.info.rect;
      const rect: [number, number, number, number] = [x + arrow[0] * step, y + arrow[1] * step, w, h];
      setTool({ selected: { ...selected, info: { ...selected.info, rect } } });
      void edit({ kind: 'updateAnnot', uid: selected.uid, id: selected.id, rect });
      return true;
    }
  }
  if (e.key === 'Escape') {
    if (s.find) clearSearch();
    else if (tools.picking) setTool({ picking: false });
    else setTool({ pending: null, selected: null, tool: 'select' });
    return true;
  }
  if (ctrl || e.altKey) return false;
  const tool = TOOL_KEYS.find(([, k]) => k === key)?.[0];
  if (!tool) return false;
  if (tool === tools.tool && MARKUP_TOOLS.includes(tool)) setTool({ markupMode: tools.markupMode === 'select' ? 'draw' : 'select' });
  else setTool({ tool, pending: null });
  return true;
}

export function bindKeys(): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented) return;
    if (handleKey(e)) e.preventDefault();
  };
  window.addEventListener('keydown', onKey);
  return () => window.removeEventListener('keydown', onKey);
}
