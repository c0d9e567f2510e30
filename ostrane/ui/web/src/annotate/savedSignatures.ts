// The user's saved signatures and initials: at most six, newest first, kept
// as JSON text in the protected store. A list an older version left in the
// settings file is moved into the protected store the first time it is read.
import type { Settings } from '../base/bridge';

export type SignatureKind = 'signature' | 'initials';

export interface SavedSignature {
  png: string;
  w: number;
  h: number;
  kind: SignatureKind;
}

export const SAVED_KEPT = 6;
export const STORE_NAME = 'signatures';

/** The places the list is read from and written to. */
export interface SignatureStore {
  secureGet: (name: string) => Promise<string | null>;
  secureSet: (name: string, value: string | null) => Promise<void>;
  getSettings: () => Promise<Settings>;
  setSettings: (patch: Settings) => Promise<unknown>;
}

/** The stored text as a list; anything unreadable is an empty list. */
export function parseSaved(text: string | null): SavedSignature[] {
  if (!text) return [];
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

/** The list with `item` first, the oldest dropped past six. */
export const savedWith = (list: SavedSignature[], item: SavedSignature): SavedSignature[] => [item, ...list].slice(0, SAVED_KEPT);

/** What is stored for the list: its JSON text, or nothing once it is empty. */
export const storedText = (list: SavedSignature[]): string | null => (list.length ? JSON.stringify(list) : null);

/** Reads the saved list, moving a list still in the settings file into the protected store. */
export async function loadSaved(store: SignatureStore): Promise<SavedSignature[]> {
  const text = await store.secureGet(STORE_NAME);
  if (text) return parseSaved(text);
  const settings = await store.getSettings();
  const old = Array.isArray(settings.signatures) ? (settings.signatures as SavedSignature[]) : [];
  if (old.length === 0) return [];
  await store.secureSet(STORE_NAME, JSON.stringify(old));
  await store.setSettings({ signatures: null });
  return old;
}
