// The Edit toolbar under the main toolbar in the Edit mode, and, while a text
// edit is open, the keys, the paste and the presses that belong to it.
import { useEffect } from 'react';
import { inField } from '@velmo/textFields';
import { getState, subscribe, useStore, windowHeld } from '../base/store';
import { endTextEdit, insertText, textEditKey } from './textEdit';

// The row above the pages while editing text, with or without a paragraph open.
const BAR = 'text-edit-bar h-12 flex items-center gap-3 px-4 border-b border-line text-[13px]';

const modalOpen = () => document.querySelector('[aria-modal="true"]') !== null;

/** Whether the open text edit may have the keyboard now. */
function editHasKeys(): boolean {
  const s = getState();
  return !!s.textEdit && !s.palette && !s.dialog && !windowHeld(s) && !s.presenting && !s.busy && !modalOpen() && !inField();
}

function useTextEditInput(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!editHasKeys() || !textEditKey(e)) return;
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    const onPaste = (e: ClipboardEvent) => {
      if (!editHasKeys()) return;
      const text = e.clipboardData?.getData('text/plain');
      e.preventDefault();
      if (text) insertText(text);
    };
    const onPress = (e: PointerEvent) => {
      const target = e.target as Element | null;
      if (getState().textEdit && !target?.closest?.('[data-edit-layer], .text-edit-bar')) void endTextEdit();
    };
    const stopWatching = subscribe((s, prev) => {
      if (s.textEdit && s.active !== prev.active) void endTextEdit();
    });
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('paste', onPaste, true);
    window.addEventListener('pointerdown', onPress, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('paste', onPaste, true);
      window.removeEventListener('pointerdown', onPress, true);
      stopWatching();
    };
  }, []);
}

export function TextEditBar() {
  useTextEditInput();
  const mode = useStore((s) => s.mode);
  const edit = useStore((s) => s.textEdit);
  const hasDoc = useStore((s) => s.active !== null && s.view === 'pdf');
  if (mode !== 'edit' || !hasDoc) return null;
  if (!edit)
    return (
      <div className={BAR} role="toolbar" aria-label="Edit text">
        Click any text to change it. The paragraph reflows as you type. Scanned page? Drag a box around the words.
      </div>
    );
  const { font, substitute, fit } = edit.layout;
  return (
    <div className={BAR} role="toolbar" aria-label="Edit text">
      <strong>Editing in {substitute ?? (font || 'the original font')}</strong>
      {substitute && (
        <span>The file's own font doesn't include some of these characters, so this paragraph now uses {substitute}.</span>
      )}
      {fit !== null && <span>Text on a scan stays on its lines, so it's set smaller ({Math.round(fit * 100)}%) to fit.</span>}
      <span className="spring flex-1" />
      <button type="button" onClick={() => void endTextEdit()}>
        Done<kbd className="text-[11px] opacity-70 ml-1.5">Esc</kbd>
      </button>
    </div>
  );
}
