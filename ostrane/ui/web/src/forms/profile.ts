// The user's details for filling forms, kept in the protected store under
// "profile": read once per run and shared, with views told of changes.
import { useEffect, useState } from 'react';
import { emptyProfile, profileBlank, readProfile, valueFor, type Profile } from '@velmo/forms/formRules';
import { invoke, secureGet, secureSet } from '../base/bridge';

export type { Profile } from '@velmo/forms/formRules';

const PROFILE_NAME = 'profile';

let profile: Promise<Profile> | null = null;
let latest: Profile = emptyProfile();
let userName: Promise<string> | null = null;
const observers = new Set<(p: Profile) => void>();

export const currentProfile = (): Profile => latest;

/** The stored profile; a failed read is forgotten so the next call tries again. */
export function loadProfile(): Promise<Profile> {
  profile ??= secureGet(PROFILE_NAME).then(
    (text) => (latest = readProfile(text)),
    (e) => {
      profile = null;
      throw e;
    },
  );
  return profile;
}

function published(p: Profile): void {
  latest = p;
  profile = Promise.resolve(p);
  for (const tell of observers) tell(p);
}

/** Stores the profile; null, or one whose values are all blank, deletes it. */
export async function saveProfile(p: Profile | null): Promise<void> {
  const keep = p && !profileBlank(p) ? p : null;
  await secureSet(PROFILE_NAME, keep ? JSON.stringify(keep) : null);
  published(keep ?? emptyProfile());
}

/** The profile as it is now, following saves. */
export function useProfile(): Profile {
  const [p, setP] = useState<Profile>(latest);
  useEffect(() => {
    observers.add(setP);
    loadProfile().then(setP, () => {});
    return () => {
      observers.delete(setP);
    };
  }, []);
  return p;
}

/** What a field should suggest from the profile; nothing for fields the editor made itself. */
export const suggestFor = (field: { name: string; label: string }, p: Profile | null): string =>
  p && !profileBlank(p) ? valueFor(field, p) : '';

/** The profile's trimmed name, else the user's login name, else "Ostrane user". */
export async function profileName(): Promise<string> {
  const own = (await loadProfile().catch(() => emptyProfile())).name.trim();
  if (own) return own;
  userName ??= invoke<string | null>('user_name').then(
    (n) => n?.trim() || '',
    () => '',
  );
  return (await userName) || 'Ostrane user';
}
