import { beforeEach, describe, expect, it } from 'vitest';
import { emptyProfile } from '@velmo/forms/formRules';
import { freshDoc } from '../base/actions';
import { fillMyDetails } from './formFilling';
import { saveProfile } from './profile';
import { getState, resetStore, setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';

const field = (index: number, name: string, more: Record<string, unknown> = {}) => ({
  index, name, label: '', kind: 'text', rect: [0, 0, 10, 10], value: '', checked: false, options: [], selected: [],
  readOnly: false, required: false, multiline: false, export: '', ...more,
});

beforeEach(async () => {
  resetStore();
  fakeShell.reset();
  fakeShell.answer('secure_set', () => null);
  fakeShell.answer('edit_doc', (a) => docState(a.doc as number, '/d/form.pdf', 3));
  await saveProfile({ ...emptyProfile(), name: 'Ada Lovelace', email: 'ada@example.com' });
});

describe('fill in my details', () => {
  it('fills blank-after-trimming writable text fields of the first 500 pages and offers Undo', async () => {
    const doc = freshDoc(docState(2, '/d/long.pdf', 501));
    setState({ ready: true, docs: [doc], active: 2 });
    fakeShell.answer('list_fields', (a) =>
      a.uid === doc.pages[0].uid
        ? [field(0, 'email', { value: '   ' }), field(1, 'name', { readOnly: true }), field(2, 'name', { kind: 'combo' }), field(3, 'name', { value: 'Kept' })]
        : [field(0, 'name')],
    );
    await fillMyDetails();
    const read = fakeShell.called('list_fields').map((a) => a.uid);
    expect(read).toEqual(doc.pages.slice(0, 500).map((p) => p.uid));
    const [sent] = fakeShell.called('edit_doc').map((a) => a.edit as { kind: string; items: { uid: number; index: number }[] });
    expect(sent.kind).toBe('setFields');
    expect(sent.items[0]).toEqual({ uid: doc.pages[0].uid, index: 0, value: { kind: 'text', value: 'ada@example.com' } });
    expect(sent.items.length).toBe(500);
    const [toast] = getState().toasts;
    expect([toast.kind, toast.title, toast.body, toast.action?.label]).toEqual(['success', 'Filled 500 fields', 'Check them before you send the form.', 'Undo']);
    expect(getState().busy).toBeNull();
  });

  it('says so when nothing matches, and clears busy', async () => {
    setState({ ready: true, docs: [freshDoc(docState(3, '/d/none.pdf', 1))], active: 3 });
    fakeShell.answer('list_fields', () => [field(0, 'Reference'), field(1, 'qz_field_1')]);
    await fillMyDetails();
    expect(fakeShell.called('edit_doc')).toEqual([]);
    expect(getState().toasts.map((t) => [t.title, t.body])).toEqual([['No empty fields matched your details', 'Fields are matched by name, like Email or Phone.']]);
    expect(getState().busy).toBeNull();
  });
});
