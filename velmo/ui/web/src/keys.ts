// Keyboard shortcuts of opening, tabs, saving, history and the viewer. They
// are off while a modal question is shown.
import {
  afterCommits,
  closeDoc,
  cycleTab,
  pickAndOpen,
  redo,
  reopenClosed,
  save,
  saveCopy,
  showHistory,
  undo,
} from './actions';
import { whenReady } from './features';
import { bookmarkHere } from './fileTools';
import { rotate } from './pages';
import { clearSearch, openFind } from './find';
import { stopReading } from './speech';
import { clearTextSel, copyText } from './textSelection';
import { activeDoc, getState, setState } from './store';
import { fitSheet, gotoPage, nextSheet, prevSheet, toggleRail, zoomBy, zoomTo } from './view';

const inTextField = () => !!(document.activeElement as HTMLElement | null)?.matches('input, textarea, select, [contenteditable="true"]');

function blurTextField(): void {
  if (inTextField()) (document.activeElement as HTMLElement).blur();
}

/** The action of a key press, or null when the key means nothing here. */
function actionFor(e: KeyboardEvent): (() => void) | null {
  const ctrl = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (ctrl && e.altKey && key === 'z') return () => showHistory();
  if (ctrl && !e.altKey) {
    switch (key) {
      case 'k':
        return () => whenReady('palette', () => setState({ palette: true }));
      case 'f':
        return e.shiftKey ? null : openFind;
      case 'c':
        return !e.shiftKey && !inTextField() && hasTextSelection() ? () => void copyText() : null;
      case 'b':
        return e.shiftKey ? () => void bookmarkHere() : toggleRail;
      case 'o':
        return () => void pickAndOpen();
      case 't':
        return e.shiftKey ? () => void reopenClosed() : null;
      case 'w':
        return () => void afterCommits().then(() => closeDoc());
      case 'Tab':
        return () => cycleTab(e.shiftKey ? -1 : 1);
      case 's':
        return () => {
          blurTextField();
          void afterCommits().then(() => void (e.shiftKey ? saveCopy() : save()));
        };
      case 'z':
        return inTextField() ? null : () => void (e.shiftKey ? redo() : undo());
      case 'y':
        return inTextField() ? null : () => void redo();
      case '=':
      case '+':
        return () => zoomBy(1.25);
      case '-':
        return () => zoomBy(1 / 1.25);
      case '0':
        return () => fitSheet();
      case '1':
        return () => zoomTo(1);
      case ']':
      case '[':
        return e.shiftKey ? null : () => rotateCurrent(key === ']' ? 1 : -1);
    }
    return null;
  }
  if (key === 'Escape') return escapeAction();
  if (inTextField() || e.altKey) return null;
  if (key === 'PageDown') return nextSheet;
  if (key === 'PageUp') return prevSheet;
  if (key === 'Home') return () => gotoPage(0);
  if (key === 'End') return () => gotoPage(Number.MAX_SAFE_INTEGER);
  return null;
}

const hasTextSelection = () => {
  const s = getState();
  return !!s.textSel && s.textSel.doc === s.active;
};

/** Escape ends reading aloud first, then drops a text selection, then closes the find panel. */
function escapeAction(): (() => void) | null {
  const s = getState();
  if (document.querySelector('[role="dialog"], [role="alertdialog"]')) return null;
  if (s.reading) return stopReading;
  if (s.textSel) return clearTextSel;
  if (s.find) return () => clearSearch();
  return null;
}

/** On the sheet the page tools act on the page shown. */
function rotateCurrent(quarterTurns: number): void {
  const d = activeDoc(getState());
  const uid = d?.pages[d.page]?.uid;
  if (d && uid !== undefined) void rotate(quarterTurns, d.id, [uid]);
}

export function bindKeys(): () => void {
  const onKey = (e: KeyboardEvent) => {
    const s = getState();
    if (s.closing || s.password) return;
    const run = actionFor(e);
    if (!run) return;
    e.preventDefault();
    run();
  };
  window.addEventListener('keydown', onKey);
  return () => window.removeEventListener('keydown', onKey);
}
