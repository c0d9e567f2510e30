// The document-properties dialogs' pieces that both programs share: the label
// and value rows, and the buttons while the details are shown or edited.
import type { ReactNode } from 'react';

export function DetailRows({ className, rows }: { className: string; rows: [string, string][] }) {
  return (
    <dl className={className}>
      {rows.map(([label, value]) => (
        <div key={label} style={{ display: 'contents' }}>
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

export interface DetailButtonsProps {
  editing: boolean;
  /** The label of the button that keeps the edited details. */
  keepLabel: string;
  onCancel: () => void;
  onKeep: () => void;
  /** The button that starts editing, shown beside "Done". */
  editButton: ReactNode;
  onDone: () => void;
}

export function DetailButtons({ editing, keepLabel, onCancel, onKeep, editButton, onDone }: DetailButtonsProps) {
  return (
    <div className="modal-buttons">
      {editing ? (
        <>
          <button type="button" className="m-btn" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="m-btn primary" onClick={onKeep}>
            {keepLabel}
          </button>
        </>
      ) : (
        <>
          {editButton}
          <button type="button" className="m-btn primary" data-autofocus onClick={onDone}>
            Done
          </button>
        </>
      )}
    </div>
  );
}
