// "My details for forms": the profile kept in the protected store.
import '../pages/pageDialogs.css';
import { Modal } from '@velmo/Modal';
import { ProfileForm } from '@velmo/forms/ProfileForm';
import { loadProfile, saveProfile } from './profile';
import { setState, showToast, toastError, useStore } from '../base/store';

const close = () => setState({ dialog: null });
const keeper = { load: loadProfile, save: saveProfile, forget: () => saveProfile(null) };

export function ProfileDialog() {
  const dialog = useStore((s) => s.dialog);
  if (dialog !== 'profile') return null;
  return (
    <Modal title="My details for forms" onClose={close}>
      <ProfileForm
        keeper={keeper}
        className="profile-dialog"
        note="Kept on this computer only, encrypted for your user account. Never uploaded."
        onSaved={() => {
          close();
          showToast('success', 'Details saved', 'Matching form fields now suggest them. Fill a whole form from the command menu.');
        }}
        onForgotten={() => showToast('info', 'Details removed from this computer')}
        onFailed={toastError}
        onLoadFailed={toastError}
        onCancel={close}
      />
    </Modal>
  );
}
