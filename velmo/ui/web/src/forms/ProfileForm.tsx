// The form of "My details for forms": the details read from where they are
// kept, saved or forgotten there. Both programs show it with their own store,
// notes and messages.
import { useEffect, useState, type ReactNode } from 'react';
import { emptyProfile, type Profile } from './formRules';
import { ProfileFields } from './ProfileFields';

/** Where the details are kept. */
export interface ProfileKeeper {
  load: () => Promise<Profile>;
  save: (profile: Profile) => Promise<unknown>;
  forget: () => Promise<void>;
}

export interface ProfileFormProps {
  keeper: ProfileKeeper;
  className: string;
  /** The line under the title: where the details are kept. */
  note: ReactNode;
  onSaved: () => void;
  onForgotten: () => void;
  /** Saving or forgetting failed. */
  onFailed: (error: unknown) => void;
  onLoadFailed: (error: unknown) => void;
  onCancel: () => void;
}

export function ProfileForm({ keeper, className, note, onSaved, onForgotten, onFailed, onLoadFailed, onCancel }: ProfileFormProps) {
  const [p, setP] = useState<Profile>(emptyProfile);
  useEffect(() => {
    let live = true;
    keeper.load().then((stored) => live && setP(stored), onLoadFailed);
    return () => {
      live = false;
    };
  }, []);
  const save = async () => {
    try {
      await keeper.save(p);
      onSaved();
    } catch (e) {
      onFailed(e);
    }
  };
  const forget = async () => {
    try {
      await keeper.forget();
      setP(emptyProfile());
      onForgotten();
    } catch (e) {
      onFailed(e);
    }
  };
  return (
    <form
      className={className}
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <h2 className="modal-title">My details for forms</h2>
      <p className="muted">{note}</p>
      <ProfileFields profile={p} onChange={setP} onForget={() => void forget()} onCancel={onCancel} />
    </form>
  );
}
