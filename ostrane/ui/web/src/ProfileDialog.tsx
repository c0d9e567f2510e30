// "My details for forms": the profile kept in the protected store.
import './pageDialogs.css';
import { useEffect, useState } from 'react';
import { Modal } from '@velmo/Modal';
import { emptyProfile, type Profile } from '@velmo/forms/formRules';
import { ProfileFields } from '@velmo/forms/ProfileFields';
import { loadProfile, saveProfile } from './profile';
import { setState, showToast, toastError, useStore } from './store';

const close = () => setState({ dialog: null });

function ProfileForm() {
  const [p, setP] = useState<Profile>(emptyProfile);
  useEffect(() => {
    let live = true;
    loadProfile().then((stored) => live && setP(stored), toastError);
    return () => {
      live = false;
    };
  }, []);
  const save = async () => {
    try {
      await saveProfile(p);
      close();
      showToast('success', 'Details saved', 'Matching form fields now suggest them. Fill a whole form from the command menu.');
    } catch (e) {
      toastError(e);
    }
  };
  const forget = async () => {
    try {
      await saveProfile(null);
      setP(emptyProfile());
      showToast('info', 'Details removed from this computer');
    } catch (e) {
      toastError(e);
    }
  };
  return (
    <form
      className="profile-dialog"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <h2 className="modal-title">My details for forms</h2>
      <p className="muted">Kept on this computer only, encrypted for your user account. Never uploaded.</p>
      <ProfileFields profile={p} onChange={setP} onForget={() => void forget()} onCancel={close} />
    </form>
  );
}

export function ProfileDialog() {
  const dialog = useStore((s) => s.dialog);
  if (dialog !== 'profile') return null;
  return (
    <Modal title="My details for forms" onClose={close}>
      <ProfileForm />
    </Modal>
  );
}
