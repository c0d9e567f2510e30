// Form filling's actions: each page's fields (cached by revision), the user's
// details kept in the protected store, "Fill in my details" and "Make this
// form fillable".
import { useEffect, useState } from 'react';
import * as engine from '../engine';
import { errText, type FieldItem, type FieldValue } from '../engine';
import { edit, undo } from '../saving';
import { setTool } from '../markup/editing';
import { docById, getState, setState, toast } from '../store';
import {
  addedBody,
  emptyProfile,
  fillItems,
  plural,
  profileBlank,
  readProfile,
  type FormField,
  type FoundPlace,
  type Profile,
} from './formRules';

export { FOUND_PREFIX, valueFor } from './formRules';

const PROFILE_NAME = 'profile';

// ---------------------------------------------------------------------------
// Fields of a page

const FIELD_CACHE_LIMIT = 300;
const fieldCache = new Map<string, Promise<FormField[]>>();

export function pageFields(doc: number, uid: number, rev: number): Promise<FormField[]> {
  const key = `${doc}:${uid}:${rev}`;
  const cached = fieldCache.get(key);
  if (cached) return cached;
  const read = engine.listFields(doc, uid).then((list) => list as unknown as FormField[]);
  fieldCache.set(key, read);
  while (fieldCache.size > FIELD_CACHE_LIMIT) fieldCache.delete(fieldCache.keys().next().value!);
  read.catch(() => fieldCache.delete(key));
  return read;
}

export const setField = (uid: number, index: number, value: FieldValue) => edit({ kind: 'setField', uid, index, value });

// ---------------------------------------------------------------------------
// The user's details: read once per run, shared, observers told of changes.

let profile: Promise<Profile> | null = null;
const observers = new Set<(p: Profile) => void>();

export function loadProfile(): Promise<Profile> {
  profile ??= engine.secureGet(PROFILE_NAME).then(readProfile, (e) => {
    profile = null;
    throw e;
  });
  return profile;
}

function published(p: Profile): Profile {
  profile = Promise.resolve(p);
  for (const o of [...observers]) o(p);
  return p;
}

/** Stores the details; all blank deletes the stored entry instead. */
export async function saveProfile(p: Profile): Promise<Profile> {
  const blank = profileBlank(p);
  await engine.secureSet(PROFILE_NAME, blank ? null : JSON.stringify(p));
  return published(blank ? emptyProfile() : p);
}

export async function forgetProfile(): Promise<void> {
  await engine.secureSet(PROFILE_NAME, null);
  published(emptyProfile());
}

/** The details as the page knows them; null until read. */
export function useProfile(): Profile | null {
  const [p, setP] = useState<Profile | null>(null);
  useEffect(() => {
    let live = true;
    loadProfile()
      .then((x) => live && setP(x))
      .catch(() => {});
    const o = (x: Profile) => setP(x);
    observers.add(o);
    return () => {
      live = false;
      observers.delete(o);
    };
  }, []);
  return p;
}

export const openProfile = () => setState({ dialog: 'profile' });

// ---------------------------------------------------------------------------
// Filling in my details

const MAX_FILL_PAGES = 500;

export async function fillMyDetails(docId: number | null = getState().active): Promise<boolean> {
  const doc = docById(docId);
  if (!doc) return false;
  let details: Profile;
  try {
    details = await loadProfile();
  } catch (e) {
    toast('error', "That didn't work", errText(e));
    return false;
  }
  if (profileBlank(details)) {
    openProfile();
    toast('info', 'Add your details first', 'They stay on this computer, encrypted for your user account.');
    return false;
  }
  setState({ busy: 'Filling in your details…' });
  try {
    const items: FieldItem[] = [];
    for (const page of doc.pages.slice(0, MAX_FILL_PAGES)) {
      const fields = await pageFields(doc.id, page.uid, page.rev).catch(() => [] as FormField[]);
      items.push(...fillItems(page.uid, fields, details));
    }
    if (!items.length) {
      toast(
        'info',
        'No empty fields matched your details',
        'Fields are matched by name, like Email or Phone. Fields Velmo added to a flat form are left for you to type in.',
      );
      return false;
    }
    const done = await edit({ kind: 'setFields', items }, doc.id);
    if (done) toast('success', `Filled ${plural(items.length, 'field')}`, 'Check them before you send the form.', { label: 'Undo', run: () => void undo() });
    return done;
  } finally {
    setState({ busy: null });
  }
}

// ---------------------------------------------------------------------------
// Making a flat form fillable

/** Documents offered "Make it fillable" this run (acted on, dismissed or made fillable). */
export const offered = new Set<number>();

export async function makeFillable(docId: number | null = getState().active): Promise<boolean> {
  const doc = docById(docId);
  if (!doc) return false;
  setState({ busy: 'Looking for places to write…' });
  try {
    let places: FoundPlace[];
    try {
      places = (await engine.findFields(doc.id)) as unknown as FoundPlace[];
    } catch (e) {
      toast('error', "That didn't work", errText(e));
      return false;
    }
    if (!places.length) {
      toast('info', 'No blank lines or boxes found', 'Pages that already have fillable fields are left as they are.');
      return false;
    }
    const done = await edit({ kind: 'addFields', fields: places as unknown as engine.FoundField[] }, doc.id);
    if (!done) return false;
    offered.add(doc.id);
    setState({ highlightFields: true });
    if (getState().tool !== 'select') setTool('select');
    toast('success', `Added ${plural(places.length, 'field')}`, addedBody(places), { label: 'Undo', run: () => void undo() });
    return true;
  } finally {
    setState({ busy: null });
  }
}

export const toggleHighlightFields = () => setState((s) => ({ highlightFields: !s.highlightFields }));
