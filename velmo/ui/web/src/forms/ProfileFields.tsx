// The body of "My details for forms" that both programs show: the nine
// labelled boxes in two columns (name and street address across both) and
// the Forget, Cancel and Save buttons.
import { PROFILE_FIELDS, type Profile } from './formRules';

const WIDE = new Set(['name', 'address']);

export function ProfileFields({
  profile,
  onChange,
  onForget,
  onCancel,
}: {
  profile: Profile;
  onChange: (p: Profile) => void;
  onForget: () => void;
  onCancel: () => void;
}) {
  return (
    <>
      <div className="profile-grid">
        {PROFILE_FIELDS.map((f, i) => (
          <label key={f.key} className={WIDE.has(f.key) ? 'wide' : undefined}>
            {f.label}
            <input
              className="m-input"
              autoComplete={f.hint}
              data-autofocus={i === 0 ? true : undefined}
              value={profile[f.key]}
              onChange={(e) => onChange({ ...profile, [f.key]: e.target.value })}
            />
          </label>
        ))}
      </div>
      <div className="modal-buttons">
        <button type="button" className="m-btn link" onClick={onForget}>
          Forget my details
        </button>
        <button type="button" className="m-btn" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="m-btn primary">
          Save
        </button>
      </div>
    </>
  );
}
