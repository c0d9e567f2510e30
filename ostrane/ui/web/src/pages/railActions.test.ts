import { beforeEach, describe, expect, it } from 'vitest';
import { freshDoc } from '../base/actions';
import { saveAttachment } from './railActions';
import { getState, resetStore, setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';

const doc = () => getState().docs[0];

beforeEach(() => {
  resetStore();
  fakeShell.reset();
  setState({ ready: true, docs: [freshDoc(docState(1, '/d/Set.pdf', 2))], active: 1 });
});

describe('the name offered for a saved attachment', () => {
  it('offers the base name, saves under the stored name to the chosen path, and says where', async () => {
    fakeShell.answer('plugin:dialog|save', () => '/home/u/Documents/x.txt');
    fakeShell.answer('save_attachment', () => null);
    await saveAttachment(doc(), '../../x.txt');
    expect(fakeShell.called('plugin:dialog|save')).toEqual([{ title: 'Save ../../x.txt', defaultPath: 'x.txt' }]);
    expect(fakeShell.called('save_attachment')).toEqual([{ doc: 1, name: '../../x.txt', dest: '/home/u/Documents/x.txt' }]);
    expect(getState().toasts.map((t) => [t.kind, t.title, t.body])).toEqual([['success', 'Saved', '/home/u/Documents/x.txt']]);
  });

  it('saves nothing when the dialog is cancelled', async () => {
    fakeShell.answer('plugin:dialog|save', () => null);
    await saveAttachment(doc(), '../../x.txt');
    expect(fakeShell.called('save_attachment')).toEqual([]);
    expect(getState().toasts).toEqual([]);
  });
});
