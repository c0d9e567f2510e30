// Work that follows the editor but may wait: the typed character is painted
// first, and whatever shows the editor's state catches up right after.
import type { Editor } from '@tiptap/core';
import { useEffect, useReducer, useRef } from 'react';

/** `work` once, after the next paint, however often it is asked for before. */
export function afterPaint(work: () => void): () => void {
  let pending = false;
  return () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => setTimeout(() => {
      pending = false;
      work();
    }, 0));
  };
}

/**
 * Renders the calling component again after the paint that follows a change
 * of the editor's state, when `shown` (what the component shows of that
 * state) differs from the last time. Each render of the view costs React a
 * walk over the focused text to note the selection, so unchanged ones are
 * not asked for.
 */
export function useRedrawAfterPaint(editor: Editor, shown: (editor: Editor) => string): void {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const latest = useRef(shown);
  latest.current = shown;
  useEffect(() => {
    let last = latest.current(editor);
    const onTransaction = afterPaint(() => {
      if (editor.isDestroyed) return;
      const now = latest.current(editor);
      if (now === last) return;
      last = now;
      redraw();
    });
    editor.on('transaction', onTransaction);
    return () => void editor.off('transaction', onTransaction);
  }, [editor]);
}
