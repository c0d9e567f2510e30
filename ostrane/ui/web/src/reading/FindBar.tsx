// The find bar at the top right of the page area: the query, match case and
// whole words, the status, stepping through the hits and the list of results.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../base/Icon';
import { clearSearch, findStatus, FIND_LIST_LIMIT, runSearch, searchGoto, searchJump } from './find';
import { pageText } from '../base/pageText';
import { activeDoc, getState, setState, useStore, type Doc } from '../base/store';

export function FindBar() {
  const open = useStore((s) => s.find);
  const doc = useStore(activeDoc);
  return open && doc ? <FindBox doc={doc} /> : null;
}

/** True when the current page has no text at all, which suggests a scan. */
function usePageIsBlank(doc: Doc, ask: boolean): boolean {
  const [blank, setBlank] = useState(false);
  const page = doc.pages[doc.page];
  useEffect(() => {
    if (!ask || !page) return setBlank(false);
    let live = true;
    pageText(doc.id, page).then(
      (t) => live && setBlank(!t.chars.trim()),
      () => live && setBlank(false),
    );
    return () => {
      live = false;
    };
  }, [ask, doc.id, page?.uid, page?.rev]);
  return blank;
}

function FindBox({ doc }: { doc: Doc }) {
  const findCase = useStore((s) => s.findCase);
  const findWord = useStore((s) => s.findWord);
  const findList = useStore((s) => s.findList);
  const [text, setText] = useState(doc.search?.query ?? '');
  const box = useRef<HTMLInputElement>(null);
  const search = doc.search;
  const hits = search?.hits ?? [];
  const scanNote = usePageIsBlank(doc, !!search?.done && !hits.length);

  useEffect(() => {
    const focus = () => box.current?.select();
    focus();
    window.addEventListener('qz-find-focus', focus);
    return () => window.removeEventListener('qz-find-focus', focus);
  }, []);

  const onEnter = (back: boolean) => {
    if (back) return searchJump(-1);
    const same = search && search.query === text.trim();
    if (same && hits.length) return searchJump(1);
    if (same && !search.done) return;
    void runSearch(text);
  };
  const flip = (key: 'findCase' | 'findWord') => {
    setState({ [key]: !getState()[key] });
    if (text.trim()) void runSearch(text);
  };

  return (
    <div className="find-bar m-in absolute top-2.5 right-4 z-20 w-[calc(100%-32px)] max-w-[520px] p-1.5 bg-surface border border-line rounded-[10px] [box-shadow:0_8px_24px_#0002]" role="search">
      <div className="find-row flex items-center gap-0.5">
        <input
          ref={box}
          className="m-input find-input flex-1 min-w-[80px]"
          aria-label="Find in document"
          placeholder="Find in document"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') onEnter(e.shiftKey);
            else if (e.key === 'Escape') clearSearch();
            else return;
            e.preventDefault();
            e.stopPropagation();
          }}
        />
        <button type="button" className="m-btn icon" aria-label="Match case" title="Match case" aria-pressed={findCase} onClick={() => flip('findCase')}>
          Aa
        </button>
        <button type="button" className="m-btn icon" aria-label="Whole words only" title="Whole words only" aria-pressed={findWord} onClick={() => flip('findWord')}>
          <u>ab</u>
        </button>
        {search && <span className="find-status px-1.5 text-[12px] text-muted whitespace-nowrap" role="status">{findStatus(search)}</span>}
        <button type="button" className="m-btn icon" aria-label="Previous match" title="Previous match" disabled={!hits.length} onClick={() => searchJump(-1)}>
          <Icon name="chevLeft" />
        </button>
        <button type="button" className="m-btn icon" aria-label="Next match" title="Next match" disabled={!hits.length} onClick={() => searchJump(1)}>
          <Icon name="chevRight" />
        </button>
        <button type="button" className="m-btn icon" aria-label="Show all results" title="Show all results" aria-pressed={findList} onClick={() => setState({ findList: !findList })}>
          <Icon name="comments" />
        </button>
        <button type="button" className="m-btn icon" aria-label="Close find" title="Close find" onClick={clearSearch}>
          <Icon name="close" />
        </button>
      </div>
      {scanNote && (
        <p className="find-note mt-1.5 mx-1 mb-0.5 text-[13px] text-muted">
          Scanned document?{' '}
          <button type="button" className="link p-0 border-0 bg-transparent text-blue-text [font:inherit] underline cursor-pointer" onClick={() => setState({ dialog: 'ocr' })}>
            Recognise its text
          </button>{' '}
          to search it.
        </p>
      )}
      {findList && hits.length > 0 && <FindList doc={doc} />}
    </div>
  );
}

function FindList({ doc }: { doc: Doc }) {
  const search = doc.search!;
  const shown = search.hits.slice(0, FIND_LIST_LIMIT);
  return (
    <ol className="find-list scroll-thin list-none mt-1.5 mx-0 mb-0 p-0 max-h-[50vh] overflow-auto text-[13px]" aria-label="Results">
      {shown.map((hit, i) => (
        <li key={i}>
          <button type="button" className="w-full px-1.5 py-1 border-0 rounded-md bg-transparent text-inherit text-left [font:inherit] cursor-pointer hover:bg-surface-2 aria-[current=true]:bg-surface-2" aria-current={i === search.index} onClick={() => searchGoto(i)}>
            <span className="find-page font-semibold mr-1.5">{`p. ${hit.page + 1}`}</span>
            <span className="muted">{`…${hit.before ?? ''}`}</span>
            <mark className="bg-[#ffe58a] text-[#111]">{hit.text ?? search.query}</mark>
            <span className="muted">{`${hit.after ?? ''}…`}</span>
          </button>
        </li>
      ))}
      {search.hits.length > FIND_LIST_LIMIT && (
        <li className="find-more p-1.5 text-muted">{`Showing the first ${FIND_LIST_LIMIT} of ${search.hits.length}. Narrow the search to see the rest.`}</li>
      )}
    </ol>
  );
}
