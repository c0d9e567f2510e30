// The redaction bar, shown while a redaction tool is chosen: the kind of
// marking, the count, the label for new marks, stepping through the marks,
// taking them off, previewing them, finding and applying.
import { setTool } from '../markup/editing';
import { setState, useStore, type DocState } from '../store';
import { LabelField } from './RedactDialogs';
import {
  gotoMark, isRedactTool, MARK_COLOUR, redactHint, stepMark, unmarkAll, unmarkCurrent, useCurrentMark, useMarks,
} from './redaction';
import './redact.css';

export function RedactBar({ doc }: { doc: DocState }) {
  const tool = useStore((s) => s.tool);
  if (!isRedactTool(tool)) return null;
  return <Bar doc={doc} tool={tool} />;
}

function Bar({ doc, tool }: { doc: DocState; tool: string }) {
  const marks = useMarks(doc);
  const current = useCurrentMark();
  const preview = useStore((s) => s.redactPreview);
  const at = marks.findIndex((m) => m.id === current);
  const step = (by: 1 | -1) => {
    const next = stepMark(marks, at < 0 ? null : current, by);
    if (next) gotoMark(doc, next);
  };
  const count = marks.length
    ? `${marks.length} marked`
    : tool === 'redacttext'
      ? 'Drag across text to mark it'
      : 'Drag over an area to mark it';
  return (
    <div className="redact-bar" role="toolbar" aria-label="Redaction">
      <div role="radiogroup" aria-label="Mark" className="redact-kinds">
        <span>Mark</span>
        {(
          [
            ['redact', 'Area', 'Drag a box over anything: text, pictures, drawings'],
            ['redacttext', 'Text', "Drag across the sheet's own text: the mark follows its lines"],
          ] as const
        ).map(([id, name, tip]) => (
          <button
            key={id}
            type="button"
            role="radio"
            aria-checked={tool === id}
            className={`m-btn sm${tool === id ? ' on' : ''}`}
            title={tip}
            onClick={() => setTool(id)}
          >
            {name}
          </button>
        ))}
      </div>
      <span className="redact-count" data-count title={redactHint(tool)}>
        <span className="redact-swatch" style={{ borderColor: MARK_COLOUR }} />
        {count}
      </span>
      <LabelField
        ariaLabel="Label for new marks"
        placeholder="Label (optional)"
        title="Shown on the mark now and printed on the box once applied, e.g. [name] or REDACTED"
      />
      {marks.length > 0 && (
        <>
          <button type="button" className="m-btn sm" aria-label="Previous mark" title="Previous mark" onClick={() => step(-1)}>
            ‹
          </button>
          <span className="redact-position">{at < 0 ? `– of ${marks.length}` : `${at + 1} of ${marks.length}`}</span>
          <button
            type="button"
            className="m-btn sm"
            aria-label="Next mark"
            title="Next mark (then Unmark takes it off)"
            onClick={() => step(1)}
          >
            ›
          </button>
          <button
            type="button"
            className="m-btn sm"
            title="Take the current mark off the sheet"
            disabled={at < 0}
            onClick={() => void unmarkCurrent(doc, marks)}
          >
            Unmark
          </button>
          <button type="button" className="m-btn sm" title="Take every mark off (one undo step)" onClick={() => void unmarkAll(doc, marks)}>
            Unmark all
          </button>
          <button
            type="button"
            className={`m-btn sm${preview ? ' on' : ''}`}
            aria-pressed={preview}
            title="Show every mark as it will look once applied"
            onClick={() => setState({ redactPreview: !preview })}
          >
            Preview all
          </button>
        </>
      )}
      <button type="button" className="m-btn sm" onClick={() => setState({ dialog: 'redactFind' })}>
        Find and redact…
      </button>
      <button type="button" className="m-btn sm primary" disabled={!marks.length} onClick={() => setState({ dialog: 'redactApply' })}>
        Apply…
      </button>
      <button type="button" className="m-btn sm" onClick={() => setTool('select')}>
        Stop redacting
      </button>
    </div>
  );
}

