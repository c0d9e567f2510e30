// Form filling's actions: each page's fields (cached by revision), "Fill in
// my details" and "Make this form fillable".
import { addedBody, fillItems, profileBlank, type FormField, type FoundPlace } from '@velmo/forms/formRules';
import type { FieldItem } from '@velmo/engine';
import { applyState, plural, undoAction } from '../base/actions';
import { editDoc, invoke } from '../base/bridge';
import { loadProfile } from './profile';
import { activeDoc, docById, setState, showToast, toastError, type Doc } from '../base/store';

export type { FormField, FoundPlace } from '@velmo/forms/formRules';

const FIELD_CACHE_LIMIT = 300;
const MOST_PAGES_FILLED = 500;
const fieldCache = new Map<string, Promise<FormField[]>>();

/** The fields of one page at one revision; a failed read is not kept. */
export function pageFields(doc: number, uid: number, rev: number): Promise<FormField[]> {
  const key = `${doc}:${uid}:${rev}`;
  const cached = fieldCache.get(key);
  if (cached) return cached;
  const read = invoke<FormField[]>('list_fields', { doc, uid });
  fieldCache.set(key, read);
  while (fieldCache.size > FIELD_CACHE_LIMIT) fieldCache.delete(fieldCache.keys().next().value!);
  read.catch(() => fieldCache.delete(key));
  return read;
}

export const findFields = (doc: number) => invoke<FoundPlace[]>('find_fields', { doc });

/** The empty text fields of the document's first pages that the profile fills. */
export async function detailItems(doc: Doc): Promise<FieldItem[]> {
  const details = await loadProfile();
  const items: FieldItem[] = [];
  for (const page of doc.pages.slice(0, MOST_PAGES_FILLED))
    items.push(...fillItems(page.uid, await pageFields(doc.id, page.uid, page.rev), details));
  return items;
}

export async function fillMyDetails(): Promise<void> {
  const doc = activeDoc();
  if (!doc) return;
  try {
    if (profileBlank(await loadProfile())) {
      setState({ dialog: 'profile' });
      showToast('info', 'Add your details first', 'They stay on this computer, encrypted for your user account.');
      return;
    }
    setState({ busy: 'Filling in your details…' });
    const items = await detailItems(doc);
    if (items.length === 0) {
      showToast('info', 'No empty fields matched your details', 'Fields are matched by name, like Email or Phone.');
      return;
    }
    applyState(await editDoc(doc.id, { kind: 'setFields', items }));
    showToast('success', `Filled ${plural(items.length, 'field')}`, 'Check them before you send the form.', undoAction());
  } catch (e) {
    toastError(e);
  } finally {
    setState({ busy: null });
  }
}

/** Documents offered "Make it fillable" (or that turned it down) in this run. */
export const offeredDocs = new Set<number>();

export async function makeFillable(id: number | undefined = activeDoc()?.id): Promise<void> {
  const doc = id === undefined ? null : docById(id);
  if (!doc) return;
  setState({ busy: 'Looking for places to write…' });
  try {
    const found = await findFields(doc.id);
    if (found.length === 0) {
      showToast(
        'info',
        'No blank lines or boxes found',
        'Pages that already have fillable fields are left as they are. You can still type anywhere with the Text tool in Annotate.',
      );
      return;
    }
    applyState(await editDoc(doc.id, { kind: 'addFields', fields: found }));
    offeredDocs.add(doc.id);
    setState({ mode: 'read', highlightFields: true });
    showToast('success', `Added ${plural(found.length, 'field')}`, addedBody(found), undoAction());
  } catch (e) {
    toastError(e);
  } finally {
    setState({ busy: null });
  }
}
