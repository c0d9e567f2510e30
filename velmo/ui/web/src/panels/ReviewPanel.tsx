// The review panel on the right: the details of the selected items (status,
// subject, comment, measurement, depth, assignee, author, replies), or with
// nothing selected a summary of the current sheet. Every change is one markup
// command through the shared senders.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { cmd, reply, setStatus, updateMarkups } from '../actions';
import { Icon } from '../ContextMenu';
import { sheetScaleOf } from '../scale/applyScale';
import { depthText, depthUnitFor, parseDepth } from '../scale/units';
import { setState, useStore, type DocState } from '../store';
import { compareOf } from '../compare';
import { ComparePanel } from '../CompareView';
import { focusListRow } from './listActions';
import {
  asListMarkup,
  dateTimeText,
  numberText,
  pageLabel,
  paperName,
  quantityText,
  sheetCounters,
  sheetQuantities,
  typeText,
  valueText,
  type ListMarkup,
} from './listRows';
import { AppearanceSection } from './Appearance';
import { ToolStyleSection } from './SavedStyles';
import { toolHasStyle } from './styleActions';
import { useCommitOnLeave } from './commitOnLeave';
import './panels.css';

export function ReviewPanel({ doc }: { doc: DocState }) {
  const mode = useStore((s) => s.mode);
  const tool = useStore((s) => s.tool);
  const styled = (mode === 'markup' || mode === 'measure') && toolHasStyle(tool);
  const chosen = new Set(doc.sel);
  const selected = chosen.size ? doc.markups.filter((m) => chosen.has(m.id as number)).map(asListMarkup) : [];
  return (
    <aside className="review-panel scroll-thin" aria-label="Review">
      {selected.length === 1 ? (
        <ItemDetails key={`${doc.id}:${selected[0].id}`} doc={doc} m={selected[0]} />
      ) : selected.length > 1 ? (
        <SelectionDetails key={doc.id} doc={doc} items={selected} />
      ) : mode === 'compare' && compareOf(doc) ? (
        <ComparePanel doc={doc} c={compareOf(doc)!} />
      ) : (
        <>
          {styled && <ToolStyleSection key={tool} tool={tool} />}
          <SheetSummary doc={doc} />
        </>
      )}
    </aside>
  );
}

// ---------------------------------------------------------------------------
// Fields that keep their own text while focused and commit on leaving

function DetailField(props: {
  label: string;
  value: string;
  lines?: 1 | 3;
  placeholder?: string;
  clearAfter?: boolean;
  /** The comment field, which a new note puts the focus in. */
  reviewComment?: boolean;
  onCommit: (text: string) => void;
}) {
  const { label, value, lines = 1, placeholder, clearAfter, reviewComment, onCommit } = props;
  const [text, setText] = useState(value);
  const typed = useRef(text);
  typed.current = text;
  const leave = useCommitOnLeave<HTMLInputElement & HTMLTextAreaElement>(() => {
    if (typed.current !== value) onCommit(typed.current);
    setText(clearAfter ? '' : value);
  });
  // A change from elsewhere shows unless the user is typing here.
  const focused = () => document.activeElement === leave.ref.current;
  useEffect(() => {
    if (!focused()) setText(value);
  }, [value]);
  const common = {
    ...leave,
    className: 'm-input',
    'aria-label': label,
    placeholder,
    value: text,
    'data-review-comment': reviewComment || undefined,
  };
  return (
    <label className="detail-field">
      <span>{label}</span>
      {lines === 1 ? (
        <input
          {...common}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && e.currentTarget.blur()}
        />
      ) : (
        <textarea
          {...common}
          rows={3}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && (e.ctrlKey || e.metaKey) && e.currentTarget.blur()}
        />
      )}
    </label>
  );
}

function StatusSwitch({ ids, statuses }: { ids: number[]; statuses: string[] }) {
  const all = (s: string) => statuses.length > 0 && statuses.every((x) => x === s);
  return (
    <div role="radiogroup" aria-label="Status" className="status-switch">
      {(['Open', 'Resolved'] as const).map((s) => (
        <button
          key={s}
          type="button"
          role="radio"
          aria-checked={all(s)}
          className={`status-choice ${s.toLowerCase()}${all(s) ? ' on' : ''}`}
          onClick={() => void setStatus(ids, s)}
        >
          {s}
        </button>
      ))}
    </div>
  );
}

const QUANTITY_LABEL: Record<string, string> = { count: 'Count', area: 'Area', angle: 'Angle', radius: 'Radius' };

function MeasureCard({ m }: { m: ListMarkup }) {
  const measure = m.measure!;
  const foot = m.scale
    ? `Measured at ${m.scale.label}`
    : measure.quantity === 'count' || measure.quantity === 'angle'
      ? 'No scale needed'
      : 'No scale set: shown at 1:1';
  return (
    <div className="measure-card" data-testid="measure-card">
      <span>{QUANTITY_LABEL[measure.quantity] ?? 'Length'}</span>
      <strong>{valueText(m)}</strong>
      {measure.perimeterText && <span>{`Perimeter ${measure.perimeterText}`}</span>}
      {measure.volumeText && <span>{`Volume ${measure.volumeText}`}</span>}
      <small>{foot}</small>
    </div>
  );
}

function ItemDetails({ doc, m }: { doc: DocState; m: ListMarkup }) {
  const lengthUnit = useStore((s) => s.settings.lengthUnit);
  const [replyText, setReplyText] = useState('');
  const depthUnit = depthUnitFor(lengthUnit);
  const imported = m.status !== 'Open' && m.status !== 'Resolved';
  const update = (patch: Record<string, unknown>) => void updateMarkups([m.id], patch, doc.id);
  const sendReply = (e: React.FormEvent) => {
    e.preventDefault();
    if (!replyText.trim()) return;
    void reply(m.id, replyText);
    setReplyText('');
  };
  const isTextBox = m.editable && (m.kind === 'text' || m.kind === 'callout');
  return (
    <div className="review-item" data-testid="item-details">
      <div className="review-heading">
        <div>
          <h2>{`Review item ${numberText(m.no)}`}</h2>
          <p className="muted">{`${typeText(m)} · Sheet ${pageLabel(doc, m.page)}`}</p>
        </div>
        <button type="button" className="m-btn sm icon" aria-label="Zoom to this item" title="Zoom to this item" onClick={() => focusListRow(m.id, true)}>
          <Icon name="plus" size={14} />
        </button>
      </div>
      {imported && <p className="imported-status">{`Imported status: ${m.status}`}</p>}
      <StatusSwitch ids={[m.id]} statuses={[m.status]} />
      <DetailField label="Subject" value={m.subject} onCommit={(subject) => update({ subject })} />
      {isTextBox && <DetailField label="Text on the sheet" lines={3} value={m.text} onCommit={(text) => update({ text })} />}
      <DetailField label="Comment" lines={3} reviewComment value={m.comment} placeholder="What needs to happen?" onCommit={(comment) => update({ comment })} />
      {m.measure && <MeasureCard m={m} />}
      {m.editable && m.kind === 'area' && (
        <DetailField
          label={`Depth for volume (${depthUnit})`}
          value={depthText(m.depth, depthUnit)}
          placeholder={depthUnit === 'ft' ? 'e.g. 0.5' : 'e.g. 0.15'}
          onCommit={(t) => update({ depth: parseDepth(t, depthUnit) })}
        />
      )}
      <DetailField label="Assignee" value={m.assignee} placeholder="Who acts on it" onCommit={(assignee) => update({ assignee })} />
      {m.editable && <AppearanceSection doc={doc} items={[m]} />}
      <p className="review-author">
        <Icon name="info" size={14} />
        {`${m.author || 'Unknown'} · ${dateTimeText(m.modified || m.created)}`}
      </p>
      <div className="replies">
        <h3>{m.replies.length ? `Replies (${m.replies.length})` : 'Replies'}</h3>
        {m.replies.map((r) => (
          <div key={r.nm} className="reply">
            <p>{r.text}</p>
            <small>{`${r.author} · ${dateTimeText(r.date)}`}</small>
          </div>
        ))}
        <form className="reply-form" onSubmit={sendReply}>
          <input
            className="m-input"
            aria-label="Reply"
            placeholder="Reply to this item…"
            value={replyText}
            onChange={(e) => setReplyText(e.target.value)}
          />
          <button type="submit" className="m-btn sm" disabled={!replyText.trim()}>
            Send reply
          </button>
        </form>
      </div>
      <DeleteButton ids={[m.id]} label="Delete" />
    </div>
  );
}

function SelectionDetails({ doc, items }: { doc: DocState; items: ListMarkup[] }) {
  const ids = items.map((m) => m.id);
  const editable = items.filter((m) => m.editable);
  return (
    <div className="review-item" data-testid="selection-details">
      <h2>{`${items.length} items selected`}</h2>
      <p className="muted">{`Sheet ${pageLabel(doc, doc.page)}`}</p>
      <StatusSwitch ids={ids} statuses={items.map((m) => m.status)} />
      <DetailField label="Assign all to" value="" placeholder="Name or trade" clearAfter onCommit={(assignee) => void updateMarkups(ids, { assignee }, doc.id)} />
      {editable.length > 0 && <AppearanceSection doc={doc} items={editable} />}
      <DeleteButton ids={ids} label={`Delete ${items.length} items`} />
    </div>
  );
}

function DeleteButton({ ids, label }: { ids: number[]; label: string }) {
  // Deleting goes through the markup command like any other change.
  return (
    <button type="button" className="m-btn danger review-delete" onClick={() => void deleteMarkups(ids)}>
      {label}
    </button>
  );
}

async function deleteMarkups(ids: number[]): Promise<void> {
  await cmd({ kind: 'delete', ids });
}

function Card({ children, warn, onClick }: { children: ReactNode; warn?: boolean; onClick: () => void }) {
  return (
    <button type="button" className={`summary-card${warn ? ' warn' : ''}`} onClick={onClick}>
      {children}
    </button>
  );
}

function SheetSummary({ doc }: { doc: DocState }) {
  const lengthUnit = useStore((s) => s.settings.lengthUnit);
  const areaUnit = useStore((s) => s.settings.areaUnit);
  const page = doc.pages[doc.page];
  const scale = sheetScaleOf(doc);
  const markups = doc.markups.map(asListMarkup);
  const counters = sheetCounters(markups, doc.page);
  const quantities = sheetQuantities(markups, doc.page);
  const loading = doc.meta.load.state === 'loading';
  return (
    <div className="review-item" data-testid="sheet-summary">
      <div>
        <span className="muted">Sheet</span>
        <h2 className="sheet-name">{pageLabel(doc, doc.page)}</h2>
        <p className="muted">{`${Math.round(page.w)} × ${Math.round(page.h)} pt · ${paperName(page.w, page.h)}`}</p>
      </div>
      <Card warn={!scale} onClick={() => setState({ dialog: 'scale' })}>
        <span>Page scale</span>
        {scale ? (
          <strong>{scale.label}</strong>
        ) : (
          <>
            <strong>Not set yet</strong>
            <small>Set it before measuring.</small>
          </>
        )}
      </Card>
      {loading ? (
        <p role="status" className="muted">
          <span className="m-spin spinner" aria-hidden /> Reading markups…
        </p>
      ) : (
        <div className="counters">
          <div className="counter open">
            <strong>{counters.open}</strong>
            <span>Open</span>
          </div>
          <div className="counter resolved">
            <strong>{counters.resolved}</strong>
            <span>Resolved</span>
          </div>
        </div>
      )}
      {quantities.length > 0 && (
        <div className="quantities">
          <h3>Quantities on this sheet</h3>
          {quantities.map((q) => (
            <p key={`${q.quantity}:${q.subject}`}>
              <span>{q.subject}</span>
              <strong>{quantityText(q.quantity, q.value, { lengthUnit, areaUnit })}</strong>
            </p>
          ))}
        </div>
      )}
      <div className="hint-card">
        <h3>Review in three moves</h3>
        <p>Markup: cloud the detail and say what to do.</p>
        <p>Measure: set the scale, then click to measure.</p>
        <p>Compare: open the last revision to see what changed.</p>
      </div>
    </div>
  );
}
