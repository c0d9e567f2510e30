// The redaction marks of the active document, asked again whenever its
// history or page count changes, and the step through them.
import { useEffect } from 'react';
import { stepMark as nextMark } from '@velmo/redact/redactRules';
import { useStore as useZustand } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { marksKey, marksOrNone, type RedactionMark } from './redaction';
import { activeDoc, useStore } from '../base/store';
import { setTool } from '../base/toolState';
import { gotoPage } from '../base/view';

interface MarksState {
  key: string | null;
  marks: RedactionMark[];
  /** Id of the current mark; null before the first step. */
  current: string | null;
}

const marksStore = createStore<MarksState>(() => ({ key: null, marks: [], current: null }));
export const useMarks = <T>(selector: (s: MarksState) => T): T => useZustand(marksStore, selector);
export const marksState = marksStore.getState;

/** Keeps the list in step with the active document. */
export function useMarksRefresh(): void {
  const key = useStore((s) => {
    const doc = activeDoc(s);
    return doc ? marksKey(doc) : null;
  });
  useEffect(() => {
    if (!key) {
      marksStore.setState({ key: null, marks: [], current: null });
      return;
    }
    const doc = activeDoc();
    if (!doc) return;
    let live = true;
    void marksOrNone(doc.id).then((marks) => {
      if (!live) return;
      const { current } = marksStore.getState();
      marksStore.setState({ key, marks, current: marks.some((m) => m.id === current) ? current : null });
    });
    return () => {
      live = false;
    };
  }, [key]);
}

/** Next (1) or previous (−1) mark, wrapping round; shows its page and selects it. */
export function stepMark(by: 1 | -1): void {
  const { marks, current } = marksStore.getState();
  const mark = nextMark(marks, current, by);
  if (!mark) return;
  marksStore.setState({ current: mark.id });
  gotoPage(mark.page);
  setTool({ tool: 'select', selected: { uid: mark.uid, id: mark.id, info: { id: mark.id, kind: 'redact', rect: mark.rect, movable: false } } });
}

export const clearCurrentMark = () => marksStore.setState({ current: null });
