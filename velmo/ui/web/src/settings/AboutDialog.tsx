// The about panel: the word mark, what the app is for, and its version.
import { AppMark } from '../ContextMenu';
import { Modal } from '../Prompts';
import { setState, useStore } from '../store';
import './settings.css';

export function AboutDialogHost() {
  const open = useStore((s) => s.dialog === 'about');
  const version = useStore((s) => s.build?.version ?? '');
  if (!open) return null;
  const close = () => setState({ dialog: null });
  return (
    <Modal title="About Velmo" onClose={close}>
      <div className="about">
        <div className="about-mark">
          <AppMark size={40} />
          <span className="about-name">Velmo</span>
        </div>
        <p className="about-line">Drawing review, markup and measurement</p>
        <p>{`Version ${version} (pre-release) · by Tallox`}</p>
        <p className="dialog-note">
          Pages are drawn by PDFium. The open-source licences of the components are listed in the notices file in the
          install folder.
        </p>
        <div className="modal-buttons">
          <button type="button" className="m-btn primary" data-autofocus onClick={close}>
            Close
          </button>
        </div>
      </div>
    </Modal>
  );
}
