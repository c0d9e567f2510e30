// "Find in document": the find-and-replace bar.
import type { Editor } from '@tiptap/core';
import { useEffect, useRef, useState } from 'react';
import { useRedrawAfterPaint } from './afterPaint';
import { clearFindTr, findKey, replaceAllTr, replaceCurrentTr, searchTr, stepTr } from './find';

// The bar keeps the last query for its next opening.
let lastQuery = '';

function scrollToCurrent(editor: Editor): void {
  const find = findKey.getState(editor.state);
  const range = find?.ranges[find.current];
  if (!range) return;
  const dom = editor.view.domAtPos(range[0]).node;
  (dom instanceof Element ? dom : dom.parentElement)?.scrollIntoView({ block: 'center' });
}

export function FindBar({ editor, close }: { editor: Editor; close: () => void }) {
  // The counter follows the matches as the text changes.
  useRedrawAfterPaint(editor, (e) => {
    const found = findKey.getState(e.state)!;
    return `${found.current} ${found.ranges.length}`;
  });
  const [query, setQuery] = useState(lastQuery);
  const [replacement, setReplacement] = useState('');
  const [matchCase, setMatchCase] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const find = findKey.getState(editor.state)!;
  const search = (q: string, caseToo: boolean, current = 0) => {
    lastQuery = q;
    editor.view.dispatch(searchTr(editor.state, q, caseToo, current));
  };
  useEffect(() => {
    input.current?.focus();
    if (query) search(query, matchCase);
    // Only on opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const step = (by: 1 | -1) => {
    const tr = stepTr(editor.state, by);
    if (tr) editor.view.dispatch(tr);
    scrollToCurrent(editor);
  };
  const done = () => {
    editor.view.dispatch(clearFindTr(editor.state));
    close();
    editor.commands.focus();
  };
  const counter = find.ranges.length ? `${find.current + 1} of ${find.ranges.length}` : query ? 'No matches' : '';
  return (
    <div className="qz-findbar" role="search" aria-label="Find in document"
      onKeyDown={(e) => e.key === 'Escape' && (e.preventDefault(), done())}>
      <input ref={input} aria-label="Find" placeholder="Find" value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          search(e.target.value, matchCase);
          scrollToCurrent(editor);
        }}
        onKeyDown={(e) => e.key === 'Enter' && (e.preventDefault(), step(e.shiftKey ? -1 : 1))} />
      <span className="qz-find-count">{counter}</span>
      <button type="button" title="Previous (Shift+Enter)" onClick={() => step(-1)}>↑</button>
      <button type="button" title="Next (Enter)" onClick={() => step(1)}>↓</button>
      <label><input type="checkbox" checked={matchCase} onChange={(e) => (setMatchCase(e.target.checked), search(query, e.target.checked))} /> Match case</label>
      <input aria-label="Replace with" placeholder="Replace with" value={replacement} onChange={(e) => setReplacement(e.target.value)} />
      <button type="button" onClick={() => {
        const tr = replaceCurrentTr(editor.state, replacement);
        if (tr) editor.view.dispatch(tr);
        search(query, matchCase, find.current);
      }}>Replace</button>
      <button type="button" onClick={() => {
        const tr = replaceAllTr(editor.state, replacement);
        if (tr) editor.view.dispatch(tr);
      }}>Replace all</button>
      <button type="button" title="Close find" aria-label="Close find" onClick={done}>×</button>
    </div>
  );
}
