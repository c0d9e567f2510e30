// What the comparison shows: its tool bar, the review panel's list of
// changes and the marks drawn over the sheet.
import { useEffect, useRef } from 'react';
import {
  ADDED_COLOUR,
  REMOVED_COLOUR,
  TEXT_KINDS,
  chooseCompare,
  cloudChanges,
  closeCompare,
  compareOf,
  currentSheetChanged,
  focusRegion,
  plural,
  previousScale,
  setCompareKind,
  setComparePage,
  setCompareShow,
  showTextChange,
  stepTextChange,
  type CompareShow,
  type CompareState,
  type TextChange,
} from './compare';
import type { Rect } from './engine';
import { useStore, type DocState, type ViewTransform } from './store';
import './compare.css';

const sheetName = (label: string | null | undefined, index: number) => label || `Page ${index + 1}`;
const number2 = (i: number) => String(i + 1).padStart(2, '0');

// ---------------------------------------------------------------------------
// Tool bar

export function CompareBar({ doc }: { doc: DocState }) {
  const mode = useStore((s) => s.mode);
  const c = compareOf(doc);
  // A new current sheet gets its own pair and its own changes.
  const shownPage = useRef(doc.page);
  useEffect(() => {
    if (shownPage.current === doc.page) return;
    shownPage.current = doc.page;
    currentSheetChanged(doc.id);
  }, [doc.id, doc.page]);
  if (mode !== 'compare') return null;
  if (!c) {
    return (
      <div className="tool-bar compare-bar" role="toolbar" aria-label="Compare">
        <button type="button" className="m-btn sm" onClick={() => void chooseCompare()}>
          Choose the previous revision…
        </button>
      </div>
    );
  }
  const drawing = c.kind === 'drawing';
  const shows: { show: CompareShow; label: string }[] = [
    ...(drawing ? [{ show: 'overlay' as const, label: 'Overlay' }] : []),
    { show: 'current', label: 'Current' },
    { show: 'previous', label: 'Previous' },
  ];
  const textChanges = c.text?.result?.changes ?? [];
  return (
    <div className="tool-bar compare-bar scroll-thin" role="toolbar" aria-label="Compare">
      <span className="compare-label">Against</span>
      <button type="button" className="m-btn sm" title={c.doc.path} onClick={() => void chooseCompare()}>
        {c.doc.name}
      </button>
      <div className="mode-buttons" role="radiogroup" aria-label="Compare by">
        {(['drawing', 'text'] as const).map((k) => (
          <button key={k} type="button" role="radio" className="m-btn sm" aria-checked={c.kind === k} onClick={() => setCompareKind(k, doc.id)}>
            {k === 'drawing' ? 'Drawing changes' : 'Text changes'}
          </button>
        ))}
      </div>
      <label className="tool-units">
        Previous sheet
        <select className="m-input" aria-label="Previous sheet" value={c.page} onChange={(e) => setComparePage(Number(e.target.value), doc.id)}>
          {c.doc.pages.map((p, i) => (
            <option key={p.uid} value={i}>
              {sheetName(p.label, i)}
            </option>
          ))}
        </select>
      </label>
      <div className="mode-buttons" role="radiogroup" aria-label="Show">
        {shows.map((s) => (
          <button key={s.show} type="button" role="radio" className="m-btn sm" aria-checked={c.show === s.show} onClick={() => setCompareShow(s.show, doc.id)}>
            {s.label}
          </button>
        ))}
      </div>
      {drawing ? (
        <>
          <span className="compare-legend">
            <i style={{ background: ADDED_COLOUR }} /> Added <i style={{ background: REMOVED_COLOUR }} /> Removed
          </span>
          <span className="compare-status" role="status">
            {c.finding ? 'Finding changes…' : c.rasterOnly ? 'Scanned sheet: overlay only' : c.changes ? `${plural(c.changes.length, 'change')} found` : ''}
          </span>
          <button type="button" className="m-btn sm" disabled={!c.changes?.length} onClick={() => void cloudChanges(c.changes ?? [], doc.id)}>
            Cloud all changes
          </button>
        </>
      ) : (
        <>
          <span className="compare-legend">
            {Object.values(TEXT_KINDS).map((k) => (
              <span key={k.label}>
                <i style={{ background: k.solid }} /> {k.label}{' '}
              </span>
            ))}
          </span>
          <span className="compare-status" role="status">
            {c.text?.running || !c.text
              ? 'Comparing the text…'
              : `${plural(textChanges.length, 'change')} in the text${c.text.result?.truncated ? ' (first 5,000)' : ''}`}
          </span>
          <button type="button" className="m-btn sm" disabled={!textChanges.length} onClick={() => stepTextChange(-1, doc.id)}>
            Previous change
          </button>
          <button type="button" className="m-btn sm" disabled={!textChanges.length} onClick={() => stepTextChange(1, doc.id)}>
            Next change
          </button>
        </>
      )}
      <button type="button" className="m-btn sm" onClick={() => closeCompare(doc.id)}>
        Stop comparing
      </button>
    </div>
  );
}

// ---------------------------------------------------------------------------
// Review panel

export function ComparePanel({ doc, c }: { doc: DocState; c: CompareState }) {
  return c.kind === 'drawing' ? <DrawingChanges doc={doc} c={c} /> : <TextChanges doc={doc} c={c} />;
}

function DrawingChanges({ doc, c }: { doc: DocState; c: CompareState }) {
  const current = sheetName(doc.pages[doc.page]?.label, doc.page);
  const prevPage = c.doc.pages[c.page];
  const previous = prevPage?.label || `page ${c.page + 1}`;
  return (
    <section className="compare-panel" aria-label="What changed?">
      <h3>What changed?</h3>
      <p>{`${current} against ${previous} of ${c.doc.name}`}</p>
      {c.finding ? (
        <p role="status">Comparing the two sheets…</p>
      ) : c.rasterOnly ? (
        <p>This sheet is a scan, so there's no list of changes. The overlay shows what moved: cloud the changes you want to flag.</p>
      ) : c.changes && !c.changes.length ? (
        <p>No differences found on this sheet.</p>
      ) : (
        <ul className="compare-list" aria-label="Drawing changes">
          {(c.changes ?? []).map((r, i) => (
            <li key={i}>
              <span className="compare-badge">{number2(i)}</span>
              <button type="button" className="m-btn sm link" onClick={() => focusRegion(r, doc.id)}>
                {`Change ${i + 1}`} <small>{`${Math.round(r[2])} × ${Math.round(r[3])} pt`}</small>
              </button>
              <button type="button" className="m-btn sm" onClick={() => void cloudChanges([r], doc.id)}>
                Cloud
              </button>
            </li>
          ))}
        </ul>
      )}
      <p className="compare-note">
        Orange is only on the current sheet, blue only on the previous one. Changes are found by comparing the drawings' lines and text, so a sheet
        that was redrawn or exported differently can show more than really changed: check each one.
      </p>
    </section>
  );
}

function TextChanges({ doc, c }: { doc: DocState; c: CompareState }) {
  const result = c.text?.result;
  const at = c.text?.at ?? -1;
  useEffect(() => {
    document.querySelector('.compare-text-list [aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  }, [at]);
  const pageOf = (ch: TextChange) => {
    const now = ch.b ?? ch.anchor;
    if (now) return sheetName(doc.pages[now.page]?.label, now.page);
    return ch.a ? sheetName(c.doc.pages[ch.a.page]?.label, ch.a.page) : '';
  };
  return (
    <section className="compare-panel" aria-label="What changed in the text?">
      <h3>What changed in the text?</h3>
      <p>{`${doc.name} against ${c.doc.name}, the whole documents word by word`}</p>
      {!result ? (
        <p role="status">Comparing the text…</p>
      ) : (
        <>
          {!result.changes.length && <p>No differences in the text: the two files say the same thing, word for word.</p>}
          <p>
            {`${result.wordsB} words now, ${result.wordsA} before`}
            {result.truncated ? '. Only the first 5,000 changes are listed: these may not be two versions of one document.' : '.'}
          </p>
          <div className="compare-heads">
            <span>Before</span>
            <span>Now</span>
          </div>
          <ul className="compare-text-list" role="listbox" aria-label="Text changes">
            {result.changes.map((ch, i) => (
              <li key={i} role="option" aria-selected={i === at} data-kind={ch.kind} onClick={() => showTextChange(i, doc.id)}>
                <div className="compare-row-head">
                  <i style={{ background: TEXT_KINDS[ch.kind].solid }} />
                  {TEXT_KINDS[ch.kind].label} <small>{`p. ${pageOf(ch)}`}</small>
                </div>
                <div className="compare-columns">
                  <span>{ch.a ? <s>{ch.a.text}</s> : <em>not there</em>}</span>
                  <span>{ch.b ? ch.b.text : <em>removed</em>}</span>
                </div>
              </li>
            ))}
          </ul>
        </>
      )}
      <p className="compare-note">
        Text changes compare every word of the two whole documents, so line and page breaks never count as changes. Drawing changes compare one
        sheet's lines and text at a time.
      </p>
    </section>
  );
}

// ---------------------------------------------------------------------------
// Marks over the sheet

export function CompareMarks({ doc, view }: { doc: DocState; view: ViewTransform }) {
  const mode = useStore((s) => s.mode);
  const c = compareOf(doc);
  if (mode !== 'compare' || !c) return null;
  const z = view.zoom;
  const place = (r: Rect, grow = 0) => ({
    left: view.x + (r[0] - grow) * z,
    top: view.y + (r[1] - grow) * z,
    width: (r[2] + 2 * grow) * z,
    height: (r[3] + 2 * grow) * z,
  });
  if (c.kind === 'drawing') {
    return (
      <div className="compare-marks" aria-hidden>
        {(c.changes ?? []).map((r, i) => (
          <div key={i} className="compare-region" data-region={i} style={place(r)}>
            <span className="compare-tag">{number2(i)}</span>
          </div>
        ))}
      </div>
    );
  }
  const changes = c.text?.result?.changes ?? [];
  const previous = c.show === 'previous';
  const sheet = previous ? c.page : doc.page;
  const k = previous ? previousScale(doc) : 1;
  const scaled = (r: Rect): Rect => [r[0] * k, r[1] * k, r[2] * k, r[3] * k];
  return (
    <div className="compare-marks" aria-hidden>
      {changes.map((ch, i) => {
        const run = previous ? ch.a : ch.b;
        const shown = i === c.text?.at;
        const style = TEXT_KINDS[ch.kind];
        if (run) {
          return run.boxes
            .filter(([p]) => p === sheet)
            .map(([, box], j) => (
              <div
                key={`${i}-${j}`}
                className="compare-word"
                data-change={i}
                style={{ ...place(scaled(box), 1 * k), background: style.fill, outline: shown ? `2px solid ${style.solid}` : undefined }}
              />
            ));
        }
        const last = ch.anchor?.boxes[ch.anchor.boxes.length - 1];
        if (!last || last[0] !== sheet) return null;
        const [x, y, , h] = scaled(last[1]);
        const w = Math.max(2 / z, 1.5 * k);
        return (
          <div
            key={i}
            className="compare-bar-mark"
            data-change={i}
            style={{ ...place([x + scaled(last[1])[2] + 1 * k, y - 1 * k, w, h + 2 * k]), background: style.solid, opacity: shown ? 1 : 0.7 }}
          />
        );
      })}
    </div>
  );
}
