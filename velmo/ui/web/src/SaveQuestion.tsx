// Whether to save before closing: Cancel, close without saving, or Save. Both
// programs ask it with their own texts.
import type { SaveAnswer } from './closing';
import { Modal } from './Modal';

export type { SaveAnswer };

export interface SaveQuestionProps {
  title: string;
  text: string;
  /** The label of the button that closes without saving. */
  discardLabel?: string;
  onAnswer: (answer: SaveAnswer) => void;
  /** A press outside the question; by default it cancels. */
  onOutside?: () => void;
}

export function SaveQuestion({ title, text, discardLabel = "Don't save", onAnswer, onOutside }: SaveQuestionProps) {
  return (
    <Modal title={title} role="alertdialog" onClose={() => onAnswer('cancel')} onOutside={onOutside}>
      <h2 className="modal-title">{title}</h2>
      <p>{text}</p>
      <div className="modal-buttons">
        <button type="button" className="m-btn" onClick={() => onAnswer('cancel')}>
          Cancel
        </button>
        <button type="button" className="m-btn" onClick={() => onAnswer('discard')}>
          {discardLabel}
        </button>
        <button type="button" className="m-btn primary" data-autofocus onClick={() => onAnswer('save')}>
          Save
        </button>
      </div>
    </Modal>
  );
}
