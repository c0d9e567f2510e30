// The find panel at the sheet's top right, its results list, and the reading
// bar shown while a document is read aloud.
import { useEffect, useRef, useState } from 'react';
import * as engine from './engine';
import { clearSearch, enterAction, findState, findStatus, LIST_LIMIT, runSearch, searchGoto, searchJump } from './find';
import { stopReading, togglePause } from './speech';
import { setState, useStore, type DocState } from './store';
import { pageLabel } from './view';
import './find.css';

export function FindPanel({ doc }: { doc: DocState }) {
  const open = useStore((s) => s.find);
  if (!open) return null;
  return <FindBox doc={doc} />;
}

function FindBox({ doc }: { doc: DocState }) {
  const f = findState(doc);
  const focusCount = useStore((s) => s.findFocus);
  const matchCase = useStore((s) => s.findCase);
  const wholeWord = useStore((s) => s.findWord);
  const showList = useStore((s) => s.findList);
  const ocr = useStore((s) => s.ocr);
  const [text, setText] = useState(f?.query ?? '');
  const field = useRef<HTMLInputElement>(null);
  const before = useRef<Element | null>(document.activeElement);

  useEffect(() => {
    field.current?.select();
  }, [focusCount]);

  // Focus goes back where it was, unless something else took it meanwhile.
  useEffect(
    () => () => {
      const back = before.current as HTMLElement | null;
      const now = document.activeElement;
      if (back?.isConnected && (!now || now === document.body)) back.focus();
    },
    [],
  );

  const rerun = (key: 'findCase' | 'findWord', value: boolean) => {
    setState({ [key]: value });
    if (text.trim()) void runSearch(text, doc.id);
  };

  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      if (e.shiftKey) return searchJump(-1, doc.id);
      const act = enterAction(f, text);
      if (act === 'next') searchJump(1, doc.id);
      else if (act === 'run') void runSearch(text, doc.id);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      clearSearch(doc.id);
    }
  };

  const hits = f?.hits.length ?? 0;
  return (
    <div className="find-panel" role="search" data-testid="find-panel">
      <div className="find-row">
        <input
          ref={field}
          className="m-input sm find-query"
          aria-label="Find in drawings"
          placeholder="Find text, door tags, notes…"
          value={text}
          autoFocus
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKey}
        />
        <button
          type="button"
          className={`m-btn sm icon${matchCase ? ' pressed' : ''}`}
          aria-pressed={matchCase}
          title="Match case"
          aria-label="Match case"
          onClick={() => rerun('findCase', !matchCase)}
        >
          Aa
        </button>
        <button
          type="button"
          className={`m-btn sm icon${wholeWord ? ' pressed' : ''}`}
          aria-pressed={wholeWord}
          title="Whole words only"
          aria-label="Whole words only"
          onClick={() => rerun('findWord', !wholeWord)}
        >
          <u>ab</u>
        </button>
        <span className="find-status" role="status" aria-live="polite" data-testid="find-status">
          {findStatus(f)}
        </span>
        <button type="button" className="m-btn sm icon" title="Previous match" aria-label="Previous match" disabled={!hits} onClick={() => searchJump(-1, doc.id)}>
          ↑
        </button>
        <button type="button" className="m-btn sm icon" title="Next match" aria-label="Next match" disabled={!hits} onClick={() => searchJump(1, doc.id)}>
          ↓
        </button>
        <button
          type="button"
          className={`m-btn sm icon${showList ? ' pressed' : ''}`}
          aria-pressed={showList}
          title="Show all results"
          aria-label="Show all results"
          onClick={() => setState({ findList: !showList })}
        >
          ☰
        </button>
        <button type="button" className="m-btn sm icon" title="Close find" aria-label="Close find" onClick={() => clearSearch(doc.id)}>
          ×
        </button>
      </div>
      {f?.done && !hits && ocr && <ScannedHint doc={doc} />}
      {showList && f && hits > 0 && <ResultsList doc={doc} />}
    </div>
  );
}

/** Offered after a search without hits when the sheet shown has no text at all. */
function ScannedHint({ doc }: { doc: DocState }) {
  const [empty, setEmpty] = useState(false);
  useEffect(() => {
    let live = true;
    engine
      .pageText(doc.id, doc.page)
      .then((t) => live && setEmpty(!t.trim()))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [doc.id, doc.page]);
  if (!empty) return null;
  return (
    <div className="find-hint">
      {'Scanned sheet? '}
      <button type="button" className="m-link" onClick={() => setState({ dialog: 'ocr', presetPages: [doc.page] })}>
        Recognise its text
      </button>
      {' to search it.'}
    </div>
  );
}

function ResultsList({ doc }: { doc: DocState }) {
  const f = findState(doc)!;
  const shown = f.hits.slice(0, LIST_LIMIT);
  const list = useRef<HTMLDivElement>(null);
  const onKey = (e: React.KeyboardEvent, i: number) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      searchGoto(i, doc.id);
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const next = i + (e.key === 'ArrowDown' ? 1 : -1);
      list.current?.querySelector<HTMLElement>(`[data-hit="${next}"]`)?.focus();
    }
  };
  return (
    <div className="find-results scroll-thin" role="list" aria-label="Search results" ref={list}>
      {shown.map((h, i) => {
        const label = doc.pages[h.page] ? pageLabel(doc.pages[h.page], h.page) : String(h.page + 1);
        return (
          <div
            key={i}
            role="listitem"
            tabIndex={0}
            data-hit={i}
            className={`find-result${i === f.index ? ' current' : ''}`}
            onClick={() => searchGoto(i, doc.id)}
            onKeyDown={(e) => onKey(e, i)}
          >
            <span className="find-sheet" title={`Sheet ${label}`}>
              {label}
            </span>
            <span className="find-context">
              {'…'}
              {h.before}
              <mark>{h.text || f.query}</mark>
              {h.after}
              {'…'}
            </span>
          </div>
        );
      })}
      {f.hits.length > LIST_LIMIT && (
        <p className="find-more muted">{`Showing the first ${LIST_LIMIT} of ${f.hits.length}. Narrow the search to see the rest.`}</p>
      )}
    </div>
  );
}

export function ReadingBar() {
  const reading = useStore((s) => s.reading);
  if (!reading) return null;
  return (
    <div className="reading-bar" role="status" data-testid="reading-bar">
      <span>
        {reading.paused ? 'Paused on' : 'Reading'}
        {' page '}
        {reading.page + 1}
      </span>
      <button type="button" className="m-btn sm" onClick={togglePause}>
        {reading.paused ? 'Resume reading' : 'Pause reading'}
      </button>
      <button type="button" className="m-btn sm" onClick={stopReading}>
        Stop reading
      </button>
    </div>
  );
}
