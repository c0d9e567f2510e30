// A dialog whose view this build does not have yet says so instead of leaving
// the window waiting for it.
import { Modal } from '@velmo/Modal';
import { BUILT_DIALOGS } from './builtDialogs';
import { setState, useStore } from './base/store';

export function UnavailableDialog() {
  const dialog = useStore((s) => s.dialog);
  if (!dialog || BUILT_DIALOGS.has(dialog)) return null;
  const close = () => setState({ dialog: null });
  return (
    <Modal title="Not available yet" onClose={close}>
      <h2 className="modal-title">Not available yet</h2>
      <p>{`This version of Ostrane can't do that yet (${dialog}).`}</p>
      <div className="modal-buttons">
        <button type="button" className="m-btn primary" data-autofocus onClick={close}>
          Close
        </button>
      </div>
    </Modal>
  );
}
