// The comparison view: the list of changes beside the older and newer
// documents, each side with the changed words marked in their colours.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { PageBox } from '../pageview/PageBox';
import { fitZoom, layoutPages, pageAt } from '../pageview/pageLayout';
import {
  CHANGE_LOOK,
  changeCountText,
  changePage,
  changeTarget,
  closeCompare,
  sideMarks,
  solidColour,
  swapCompare,
  type Change,
  type Comparing,
} from './compare';
import { docById, getState, subscribe, useStore, type Doc } from '../base/store';
import { reportPane, withdrawPane } from '../base/wanted';

// A change's colour beside its name, in the legend and the list.
const DOT = 'inline-block w-2.5 h-2.5 rounded-full mr-1';

export function CompareView() {
  const c = useStore((s) => s.compare as Comparing | null);
  const older = useStore((s) => (c ? docById(c.older, s) : null));
  const newer = useStore((s) => (c ? docById(c.newer, s) : null));
  const [chosen, setChosen] = useState<number | null>(null);
  useCloseWhenLeft();
  useEffect(() => setChosen(null), [c]);
  if (!c || !older || !newer) return null;
  const changes = c.result.changes;
  return (
    <div className="compare flex-1 flex flex-col min-w-0 bg-canvas">
      <div className="compare-bar flex items-center gap-3 px-3 py-1.5 bg-surface border-b border-line text-[13px]" role="toolbar" aria-label="Compare">
        <strong>{`${older.name} → ${newer.name}`}</strong>
        <span>{changeCountText(c.result)}</span>
        <span className="compare-legend flex gap-2.5 text-muted">
          {Object.values(CHANGE_LOOK).map((look) => (
            <span key={look.label}>
              <i className={DOT} style={{ background: solidColour(look.colour) }} /> {look.label}
            </span>
          ))}
        </span>
        <span className="spring flex-1" />
        <button type="button" className="m-btn" onClick={swapCompare}>
          Swap
        </button>
        <button type="button" className="m-btn" onClick={closeCompare}>
          Close compare
        </button>
      </div>
      <div className="compare-body flex-1 flex min-h-0">
        <div className="compare-list scroll-thin w-[280px] flex-none overflow-y-auto bg-surface border-r border-line p-2 text-[12px]" aria-label="Changes">
          <h3 className="mt-1 mx-0 mb-2 text-[13px]">Changes</h3>
          {!changes.length && <p className="muted">No differences in the text.</p>}
<ul className="list-none m-0 p-0">
            {changes.map((ch, i) => (
              <li key={i}>
                <button type="button" className={`${i === chosen ? 'chosen bg-tint ' : 'bg-transparent '}flex flex-col items-start gap-0.5 w-full text-left border-0 p-1.5 rounded-md cursor-pointer text-text`} onClick={() => setChosen(i)} data-change={i}>
                  <span className="head flex items-center gap-1.5 font-semibold">
                    <i className={DOT} style={{ background: solidColour(CHANGE_LOOK[ch.kind].colour) }} />
                    {CHANGE_LOOK[ch.kind].label}
                    <span className="muted">{changePage(ch) !== null ? `p. ${changePage(ch)}` : ''}</span>
                  </span>
                  {ch.a?.text && <s className="older line-clamp-2 text-muted">{ch.a.text}</s>}
                  {ch.b?.text && <span className="newer line-clamp-2">{ch.b.text}</span>}
                </button>
              </li>
            ))}
          </ul>
        </div>
        <ComparePane doc={older} side="a" changes={changes} chosen={chosen} />
        <ComparePane doc={newer} side="b" changes={changes} chosen={chosen} />
      </div>
    </div>
  );
}

/** Closes the view when either document closes, or the active document or the mode changes. */
function useCloseWhenLeft(): void {
  useEffect(() => {
    const shown = getState();
    return subscribe((s) => {
      const c = s.compare as Comparing | null;
      if (!c) return;
      const gone = !docById(c.older, s) || !docById(c.newer, s);
      if (gone || s.active !== shown.active || s.mode !== shown.mode) closeCompare();
    });
  }, []);
}

interface PaneProps {
  doc: Doc;
  side: 'a' | 'b';
  changes: Change[];
  chosen: number | null;
}

function ComparePane({ doc, side, changes, chosen }: PaneProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });
  const [scroll, setScroll] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setSize({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const watch = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    watch?.observe(el);
    return () => watch?.disconnect();
  }, []);
  const zoom = size.width ? fitZoom('width', size, doc.pages, 0, 'single', [0.1, 4]) : 0;
  const layout = useMemo(() => layoutPages(doc.pages, zoom, 'single'), [doc.pages, zoom]);
  const marks = useMemo(() => sideMarks(changes, side), [changes, side]);
  const drawn: number[] = [];
  if (zoom) for (let i = pageAt(layout, scroll - size.height / 2); i < doc.pages.length && layout.tops[i] <= scroll + size.height * 1.5; i++) drawn.push(i);
  const pane = `compare-${side}`;
  const drawnKey = drawn.map((i) => doc.pages[i].uid).join(',');
  useEffect(() => {
    if (size.height) reportPane(pane, doc.id, drawnKey ? drawnKey.split(',').map(Number) : []);
  }, [pane, doc.id, drawnKey, size.height]);
  useEffect(() => () => withdrawPane(pane), [pane]);
  useEffect(() => {
    const target = chosen === null ? null : changeTarget(changes[chosen], side);
    const el = ref.current;
    if (!target || !el || layout.tops[target.page] === undefined) return;
    el.scrollTop = Math.max(0, layout.tops[target.page] + target.top * zoom - 40);
  }, [chosen]);
  const centre = size.width / 2;
  return (
    <div ref={ref} className="compare-pane scroll-thin flex-1 overflow-auto relative min-w-0" data-compare-side={side} onScroll={(e) => setScroll(e.currentTarget.scrollTop)}>
      <div className="page-column" style={{ height: layout.height, position: 'relative' }}>
        {drawn.map((i) => (
          <div key={doc.pages[i].uid}>
            <PageBox doc={doc.id} page={doc.pages[i]} index={i} zoom={zoom} left={centre + layout.lefts[i]} top={layout.tops[i]} night={false} paint forms={false} hits={[]} focused={null} />
            {(marks.get(i) ?? []).map(({ rect, change }, k) => (
              <div
                key={k}
                className={`compare-mark absolute pointer-events-none rounded-[2px]${change === chosen ? ' chosen [outline:2px_solid_var(--blue)]' : ''}`}
                data-change={change}
                style={{
                  left: centre + layout.lefts[i] + rect[0] * zoom,
                  top: layout.tops[i] + rect[1] * zoom,
                  width: rect[2] * zoom,
                  height: rect[3] * zoom,
                  background: CHANGE_LOOK[changes[change].kind].colour,
                }}
              />
            ))}
          </div>
        ))}
      </div>
    </div>
  );
}

