// The markups list under the sheet: every review item of the drawing in a
// sortable, filterable table with the totals of its measurements. Only the
// rows in view (and five either side) exist in the page, so thousands of
// markups scroll as lightly as ten.
import { useLayoutEffect, useMemo, useRef, useState } from 'react';
import { Icon } from '../ContextMenu';
import { featureControl } from '../features';
import { colorCss, useStore, type DocState } from '../store';
import { exportList } from './exportList';
import { focusListRow, setListHeight, shownListHeight, toggleList } from './listActions';
import {
  cellValue,
  initialListState,
  listRows,
  nextSort,
  numberText,
  rowRange,
  ROW_HEIGHT,
  totalsOf,
  totalsText,
  typeText,
  valueText,
  visibleColumns,
  type Column,
  type ListMarkup,
  type ListState,
} from './listRows';
import './panels.css';

const NARROW_HEADER = 820;

export function MarkupListHost({ doc }: { doc: DocState }) {
  const shown = useStore((s) => s.list);
  // Its own state starts over every time it is shown again.
  return shown ? <MarkupList doc={doc} /> : null;
}

function MarkupList({ doc }: { doc: DocState }) {
  const [state, setListState] = useState<ListState>(initialListState);
  const [width, setWidth] = useState(0);
  const [scroll, setScroll] = useState({ top: 0, height: 0 });
  const section = useRef<HTMLElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const listHeight = useStore((s) => s.listHeight);
  const lengthUnit = useStore((s) => s.settings.lengthUnit);
  const areaUnit = useStore((s) => s.settings.areaUnit);

  const rows = useMemo(() => listRows(doc, state), [doc.markups, doc.page, doc.pages, state]);
  const totals = useMemo(() => totalsText(totalsOf(rows), { lengthUnit, areaUnit }), [rows, lengthUnit, areaUnit]);
  const columns = visibleColumns(width);
  const tracks = columns.map((c) => c.track).join(' ');
  const narrow = width < NARROW_HEADER;

  useLayoutEffect(() => {
    const el = section.current;
    const b = body.current;
    if (!el || !b) return;
    const measure = () => {
      setWidth(el.clientWidth);
      setScroll({ top: b.scrollTop, height: b.clientHeight });
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    observer.observe(b);
    return () => observer.disconnect();
  }, []);

  const [first, end] = rowRange(scroll.top, scroll.height, rows.length);
  const sel = new Set(doc.sel);
  const focusIndex = Math.max(0, rows.findIndex((m) => sel.has(m.id)));
  const loading = doc.meta.load.state === 'loading';
  const patch = (p: Partial<ListState>) => setListState((s) => ({ ...s, ...p }));

  const moveTo = (index: number) => {
    const i = Math.max(0, Math.min(rows.length - 1, index));
    const b = body.current;
    if (!rows[i] || !b) return;
    focusListRow(rows[i].id, false);
    const top = i * ROW_HEIGHT;
    if (top < b.scrollTop) b.scrollTop = top;
    else if (top + ROW_HEIGHT > b.scrollTop + b.clientHeight) b.scrollTop = top + ROW_HEIGHT - b.clientHeight;
    setScroll({ top: b.scrollTop, height: b.clientHeight });
    requestAnimationFrame(() => b.querySelector<HTMLElement>(`[data-row="${i}"]`)?.focus());
  };

  const startResize = (e: React.PointerEvent) => {
    e.preventDefault();
    const startY = e.clientY;
    const startH = shownListHeight(listHeight);
    const target = e.currentTarget as HTMLElement;
    target.setPointerCapture(e.pointerId);
    const move = (ev: PointerEvent) => setListHeight(startH - (ev.clientY - startY));
    const up = () => {
      target.removeEventListener('pointermove', move);
      target.removeEventListener('pointerup', up);
    };
    target.addEventListener('pointermove', move);
    target.addEventListener('pointerup', up);
  };

  const ids = rows.map((m) => m.id);
  const exportButton = (format: 'xlsx' | 'csv', label: string, title: string) => {
    const control = featureControl('exportMarkups', title, () => void exportList(format, ids));
    return (
      <button type="button" className="m-btn sm" disabled={rows.length === 0} {...control}>
        {format === 'xlsx' && !narrow && <Icon name="file" size={14} />}
        {label}
      </button>
    );
  };

  return (
    <section ref={section} className="markup-list" aria-label="Markups list" style={{ height: shownListHeight(listHeight) }}>
      <div className="list-resize" onPointerDown={startResize} aria-hidden />
      <div className="list-header">
        <strong className={narrow ? 'sr-only' : undefined}>Markups list</strong>
        <div role="radiogroup" aria-label="Scope" className="list-scope">
          {(['all', 'sheet'] as const).map((scope) => (
            <button
              key={scope}
              type="button"
              role="radio"
              aria-checked={state.scope === scope}
              className="m-btn sm"
              aria-pressed={state.scope === scope}
              onClick={() => patch({ scope })}
            >
              {scope === 'all' ? 'All sheets' : 'This sheet'}
            </button>
          ))}
        </div>
        <select
          className="m-input sm"
          aria-label="Status filter"
          value={state.status}
          onChange={(e) => patch({ status: e.target.value as ListState['status'] })}
        >
          <option value="all">Any status</option>
          <option value="Open">Open</option>
          <option value="Resolved">Resolved</option>
        </select>
        <input
          className="m-input sm list-filter"
          aria-label="Filter markups"
          placeholder="Filter"
          value={state.filter}
          onChange={(e) => patch({ filter: e.target.value })}
        />
        <span className="list-count" data-testid="list-count">{`${rows.length} of ${doc.markups.length}`}</span>
        <span className="list-totals" data-testid="list-totals" title={totals.join(' · ')}>
          {totals.map((t) => (
            <span key={t}>{t}</span>
          ))}
        </span>
        <span className="status-fill" />
        {exportButton('xlsx', 'Excel', 'Export these rows to Excel')}
        {exportButton('csv', 'CSV', 'Export these rows to CSV')}
        <button type="button" className="m-btn sm icon" aria-label="Hide markups list" title="Hide markups list" onClick={toggleList}>
          <Icon name="close" size={14} />
        </button>
      </div>
      <div role="table" aria-label="Markups" aria-rowcount={rows.length + 1} className="list-table">
        <div role="row" className="list-row list-head" style={{ gridTemplateColumns: tracks }}>
          {columns.map((c) => (
            <HeaderCell key={c.id} column={c} sort={state.sort} onSort={() => patch({ sort: nextSort(state.sort, c.id) })} />
          ))}
        </div>
        <div
          ref={body}
          className="list-body"
          role="rowgroup"
          onScroll={(e) => setScroll({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })}
        >
          {rows.length === 0 ? (
            <p className="list-empty">
              {loading
                ? 'Reading markups…'
                : doc.markups.length
                  ? 'No markups match these filters.'
                  : 'No markups yet. Choose Markup or Measure in the toolbar to add the first one.'}
            </p>
          ) : (
            <div className="list-rows" style={{ height: rows.length * ROW_HEIGHT }}>
              {rows.slice(first, end).map((m, k) => {
                const i = first + k;
                return (
                  <Row
                    key={m.id}
                    m={m}
                    index={i}
                    doc={doc}
                    columns={columns}
                    tracks={tracks}
                    selected={sel.has(m.id)}
                    focusable={i === focusIndex}
                    onMove={moveTo}
                  />
                );
              })}
            </div>
          )}
        </div>
      </div>
    </section>
  );
}

function HeaderCell({ column, sort, onSort }: { column: Column; sort: ListState['sort']; onSort: () => void }) {
  const sorting = sort.column === column.id;
  return (
    <div
      role="columnheader"
      aria-sort={sorting ? (sort.descending ? 'descending' : 'ascending') : 'none'}
      className={`list-cell ${column.align}`}
    >
      <button type="button" className="list-sort" onClick={onSort}>
        {column.header}
        {sorting && <span aria-hidden>{sort.descending ? ' ↓' : ' ↑'}</span>}
      </button>
    </div>
  );
}

function Row(props: {
  m: ListMarkup;
  index: number;
  doc: DocState;
  columns: Column[];
  tracks: string;
  selected: boolean;
  focusable: boolean;
  onMove: (index: number) => void;
}) {
  const { m, index, doc, columns, tracks, selected, focusable, onMove } = props;
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      onMove(index + (e.key === 'ArrowDown' ? 1 : -1));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      focusListRow(m.id, e.shiftKey);
    }
  };
  return (
    <div
      role="row"
      data-row={index}
      data-id={m.id}
      aria-selected={selected}
      tabIndex={focusable ? 0 : -1}
      className={`list-row${index % 2 ? ' odd' : ''}${selected ? ' selected' : ''}`}
      style={{ top: index * ROW_HEIGHT, gridTemplateColumns: tracks }}
      onClick={() => focusListRow(m.id, false)}
      onDoubleClick={() => focusListRow(m.id, true)}
      onKeyDown={onKeyDown}
    >
      {columns.map((c) => (
        <div key={c.id} role="cell" className={`list-cell ${c.align}${c.id === 'no' ? ' figures' : ''}`}>
          <CellContent m={m} column={c} doc={doc} />
        </div>
      ))}
    </div>
  );
}

export function StatusBadge({ status }: { status: string }) {
  const tone = status === 'Resolved' ? 'resolved' : status === 'Open' ? 'open' : 'other';
  return <span className={`status-badge ${tone}`}>{status}</span>;
}

function CellContent({ m, column, doc }: { m: ListMarkup; column: Column; doc: DocState }) {
  switch (column.id) {
    case 'no':
      return <>{numberText(m.no)}</>;
    case 'type':
      return (
        <>
          <span className="type-dot" style={{ background: m.style?.color ? colorCss(m.style.color) : undefined }} />
          {typeText(m)}
        </>
      );
    case 'value':
      return <>{valueText(m)}</>;
    case 'status':
      return <StatusBadge status={m.status} />;
    default:
      return <>{String(cellValue(m, column.id, doc))}</>;
  }
}
