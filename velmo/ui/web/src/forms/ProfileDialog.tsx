// "My details for forms": the user's details, kept in the protected store.
import { useEffect, useState } from 'react';
import { errText } from '../engine';
import { Modal } from '../Prompts';
import { setState, toast } from '../store';
import { forgetProfile, loadProfile, saveProfile } from './forms';
import { emptyProfile, type Profile } from './formRules';
import { ProfileFields } from './ProfileFields';

const close = () => setState({ dialog: null });

export function ProfileDialog() {
  const [p, setP] = useState<Profile>(emptyProfile);
  useEffect(() => {
    let live = true;
    loadProfile()
      .then((x) => live && setP(x))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  const save = async () => {
    try {
      await saveProfile(p);
      close();
      toast('success', 'Details saved', "Matching fields of a form's own now suggest them. Fill a whole form from the command palette.");
    } catch (e) {
      toast('error', "Couldn't save your details", errText(e));
    }
  };
  const forget = async () => {
    try {
      await forgetProfile();
      setP(emptyProfile());
      toast('info', 'Details removed from this computer');
    } catch (e) {
      toast('error', "Couldn't save your details", errText(e));
    }
  };
  return (
    <Modal title="My details for forms" onClose={close}>
      <form
        className="prompt profile-dialog"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <h2 className="modal-title">My details for forms</h2>
        <p className="muted">
          Kept on this computer only, encrypted for your user account. Never uploaded, never put into fields Velmo added to a flat form.
        </p>
        <ProfileFields profile={p} onChange={setP} onForget={() => void forget()} onCancel={close} />
      </form>
    </Modal>
  );
}
