// "My details for forms": the user's details, kept in the protected store.
import { errText } from '../engine';
import { Modal } from '../Prompts';
import { setState, toast } from '../store';
import { forgetProfile, loadProfile, saveProfile } from './forms';
import { ProfileForm } from './ProfileForm';

const close = () => setState({ dialog: null });
const keeper = { load: loadProfile, save: saveProfile, forget: forgetProfile };
const failed = (e: unknown) => toast('error', "Couldn't save your details", errText(e));

export function ProfileDialog() {
  return (
    <Modal title="My details for forms" onClose={close}>
      <ProfileForm
        keeper={keeper}
        className="prompt profile-dialog"
        note="Kept on this computer only, encrypted for your user account. Never uploaded, never put into fields Velmo added to a flat form."
        onSaved={() => {
          close();
          toast('success', 'Details saved', "Matching fields of a form's own now suggest them. Fill a whole form from the command palette.");
        }}
        onForgotten={() => toast('info', 'Details removed from this computer')}
        onFailed={failed}
        onLoadFailed={() => {}}
        onCancel={close}
      />
    </Modal>
  );
}
