// The password question of a protected file, alike in both programs but for
// its title, icon and the look of the retry line.
import { useState, type ReactNode } from 'react';
import { Modal } from './Modal';
import { fileName } from './paths';

interface Props {
  title: string;
  icon: ReactNode;
  /** The file asked about. */
  path: string;
  /** The last password given did not open it. */
  retry: boolean;
  /** The class of the line that says so. */
  retryClass: string;
  formClass?: string;
  onOpen: (password: string) => void;
  onCancel: () => void;
}

export function PasswordForm({ title, icon, path, retry, retryClass, formClass, onOpen, onCancel }: Props) {
  const [typed, setTyped] = useState('');
  const cancel = () => {
    setTyped('');
    onCancel();
  };
  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (!typed) return;
    const given = typed;
    setTyped('');
    onOpen(given);
  };
  return (
    <Modal title={title} onClose={cancel}>
      <form onSubmit={submit} className={formClass}>
        <h2 className="modal-title">
          {icon}
          {title}
        </h2>
        <p>{`Enter the password for ${fileName(path)}.`}</p>
        <input
          type="password"
          className="m-input"
          aria-label="Password"
          value={typed}
          data-autofocus
          autoComplete="off"
          onChange={(e) => setTyped(e.target.value)}
        />
        {retry && <p className={retryClass}>That password didn't work. Try again.</p>}
        <div className="modal-buttons">
          <button type="button" className="m-btn" onClick={cancel}>
            Cancel
          </button>
          <button type="submit" className="m-btn primary" disabled={!typed}>
            Open
          </button>
        </div>
      </form>
    </Modal>
  );
}
