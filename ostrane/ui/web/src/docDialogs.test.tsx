import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { App } from './App';
import { freshDoc } from './base/actions';
import { savingText, sizeLabel } from './dialogs/OptimizeDialog';
import { dateText, pageSizeText, propertyRows, type DocProperties } from './dialogs/PropertiesDialog';
import { formFromSecurity, protectProblem, type ProtectForm } from './dialogs/ProtectDialog';
import { getState, setState } from './base/store';
import { docState } from './testing/docs';
import { fakeShell } from './testing/fakeShell';
import type { DocState } from './base/bridge';
import { type Mounted, renderFresh, settle } from './testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;

const flush = () => settle(10);
const buttons = () => Array.from(host.querySelectorAll('button'));
const button = (text: string) => {
  const found = buttons().find((b) => b.textContent === text);
  if (!found) throw new Error(`no "${text}" button among ${buttons().map((b) => b.textContent).join(' | ')}`);
  return found;
};
const click = (text: string) => act(async () => button(text).click());
const input = (label: string) => host.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`)!;
const checkbox = (text: string) =>
  Array.from(host.querySelectorAll('label')).find((l) => l.textContent?.startsWith(text))!.querySelector('input')!;

async function type(field: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function openDialog(dialog: string, extra: Partial<DocState> = {}) {
  await act(async () => setState({ docs: [freshDoc(docState(1, '/work/plan.pdf', 2, extra))], active: 1, dialog }));
  await flush();
}

const edits = () => fakeShell.called('edit_doc').map((a) => a.edit as Record<string, unknown>);
const toastTitles = () => getState().toasts.map((t) => t.title);

beforeEach(async () => {
  ({ host } = mounted = await renderFresh(<App />, () => {
    fakeShell.answer('edit_doc', () => docState(1, '/work/plan.pdf', 2, { canUndo: true, undoLabel: 'Step' }));
    setState({ ready: true });
  }));
});
afterEach(async () => {
  await mounted.unmount();
});

describe('protection', () => {
  const form = (patch: Partial<ProtectForm>): ProtectForm => ({ ...formFromSecurity({ kind: 'keep' }), ...patch });

  it('names the first rule the form breaks', () => {
    const cases: [Partial<ProtectForm>, string | null][] = [
      [{ requireOpen: false, restrict: false }, 'Choose at least one kind of protection.'],
      [{ password: 'abcde', confirm: 'abcde' }, 'Use at least 6 characters for the open password.'],
      [{ password: 'abcdef', confirm: 'abcdeg' }, "The passwords don't match."],
      [{ password: 'abcdef', confirm: 'abcdef', restrict: true, ownerPassword: 'short' }, 'Use at least 6 characters for the permissions password.'],
      [{ password: 'abcdef', confirm: 'abcdef', restrict: true, ownerPassword: 'abcdef' }, 'Use a different permissions password from the open password.'],
      [{ password: 'abcdef', confirm: 'abcdef', restrict: true, ownerPassword: 'ghijkl' }, null],
      [{ requireOpen: false, restrict: true, ownerPassword: 'ghijkl' }, null],
      // Six characters, not six UTF-16 units.
      [{ password: '🔒🔒🔒🔒🔒', confirm: '🔒🔒🔒🔒🔒' }, 'Use at least 6 characters for the open password.'],
    ];
    for (const [patch, problem] of cases) expect(protectProblem(form(patch)), JSON.stringify(patch)).toBe(problem);
  });

  it('fills the form from pending protection and starts over otherwise', () => {
    expect(formFromSecurity({ kind: 'keep' })).toMatchObject({ requireOpen: true, restrict: false, password: '' });
    const pending = formFromSecurity({
      kind: 'set',
      value: { userPassword: '', ownerPassword: 'x', allowPrint: false, allowCopy: true, allowEdit: true, allowComments: false, allowForms: true },
    });
    expect(pending).toMatchObject({ requireOpen: false, restrict: true });
    expect(pending.allow).toEqual({ allowPrint: false, allowCopy: true, allowEdit: true, allowComments: false, allowForms: true });
    // The back end says which passwords are set, never what they are.
    const cases: [Record<string, boolean>, { requireOpen: boolean; restrict: boolean }][] = [
      [{ userPasswordSet: true, ownerPasswordSet: true }, { requireOpen: true, restrict: true }],
      [{ userPasswordSet: false, ownerPasswordSet: true }, { requireOpen: false, restrict: true }],
      [{ userPasswordSet: true, ownerPasswordSet: false }, { requireOpen: true, restrict: false }],
    ];
    for (const [set, shown] of cases) {
      const form = formFromSecurity({ kind: 'set', value: { ...set, allowPrint: false, allowCopy: true, allowEdit: false, allowComments: true, allowForms: false } });
      expect(form, JSON.stringify(set)).toMatchObject({ ...shown, password: '', ownerPassword: '' });
      expect(form.allow).toEqual({ allowPrint: false, allowCopy: true, allowEdit: false, allowComments: true, allowForms: false });
    }
  });

  it('shows a broken rule only once a password was typed, and sends the chosen protection', async () => {
    await openDialog('protect');
    await act(async () => checkbox('Require a password to open').click());
    expect(host.textContent).not.toContain('Choose at least one kind of protection.');
    expect(button('Protect').disabled).toBe(true);
    await act(async () => checkbox('Require a password to open').click());
    await act(async () => checkbox('Restrict printing').click());
    await type(input('Password'), 'abcdef');
    await type(input('Type it again'), 'abcdef');
    await type(input('Permissions password'), 'abcdef');
    expect(host.querySelector('[role="alert"]')?.textContent).toBe('Use a different permissions password from the open password.');
    expect(button('Protect').disabled).toBe(true);
    await type(input('Permissions password'), 'owner-secret');
    await act(async () => checkbox('Allow printing').click());
    await click('Protect');
    await flush();
    expect(edits()).toEqual([
      {
        kind: 'setSecurity',
        plan: {
          kind: 'set',
          value: { userPassword: 'abcdef', ownerPassword: 'owner-secret', allowPrint: false, allowCopy: true, allowEdit: false, allowComments: true, allowForms: true },
        },
      },
    ]);
    expect(getState().dialog).toBe(null);
    expect(toastTitles()).toContain('Protection set');
  });

  it('offers to remove protection from a protected file and says when removal is pending', async () => {
    await openDialog('protect', { encrypted: true });
    expect(host.textContent).toContain('This file is protected.');
    await click('Remove protection');
    await flush();
    expect(edits()).toEqual([{ kind: 'setSecurity', plan: { kind: 'remove' } }]);
    expect(toastTitles()).toContain('Protection will be removed');
    expect(getState().dialog).toBe(null);
    await openDialog('protect', { encrypted: true, security: { kind: 'remove' } });
    expect(host.textContent).toContain('Protection will be removed when you save.');
    expect(buttons().some((b) => b.textContent === 'Remove protection')).toBe(false);
  });
});

describe('file size', () => {
  it('writes sizes and savings as the dialog shows them', () => {
    expect(sizeLabel(0)).toBe('1 KB');
    expect(sizeLabel(1_048_576)).toBe('1024 KB');
    expect(sizeLabel(1_048_577)).toBe('1.00 MB');
    expect(sizeLabel(2_621_440)).toBe('2.50 MB');
    expect(savingText(1000, 630)).toBe('37% smaller');
    expect(savingText(1000, 1000)).toBe('Already compact');
    expect(savingText(1000, 1200)).toBe('Already compact');
  });

  it('measures each choice, ignores an answer that came too late and saves losslessly when pictures are small', async () => {
    const answers: ((sizes: [number, number]) => void)[] = [];
    fakeShell.answer('optimize_preview', () => new Promise((resolve) => answers.push(resolve)));
    fakeShell.answer('edit_doc', (a) => {
      if ((a.edit as { kind: string }).kind === 'shrinkImages') throw 'no pictures are above that resolution';
      return docState(1, '/work/plan.pdf', 2);
    });
    fakeShell.answer('save_doc', () => docState(1, '/work/plan.pdf', 2));
    await openDialog('optimize');
    expect(host.querySelector('[data-size="after"]')?.textContent).toContain('Measuring…');
    await act(async () => host.querySelector<HTMLInputElement>('[data-preset="small"] input')!.click());
    await flush();
    expect(fakeShell.called('optimize_preview').at(-1)).toEqual({ doc: 1, linearize: true, shrink: { dpi: 100, quality: 60 } });
    await act(async () => answers[1]([2_000_000, 1_000_000]));
    await act(async () => answers[0]([2_000_000, 2_000_000]));
    await flush();
    expect(host.querySelector('[data-size="after"]')?.textContent).toContain('50% smaller');
    await click('Optimise and save');
    await flush();
    expect(toastTitles()).toContain('Pictures already small enough');
    expect(edits().map((e) => e.kind)).toEqual(['shrinkImages', 'setOptimize']);
    expect(edits()[1]).toEqual({ kind: 'setOptimize', optimize: { linearize: true } });
    expect(fakeShell.called('save_doc')).toHaveLength(1);
  });

  it('says nothing of a measurement that fails after the dialog was closed by saving', async () => {
    const failures: ((e: unknown) => void)[] = [];
    fakeShell.answer('optimize_preview', () => new Promise((_, reject) => failures.push(reject)));
    fakeShell.answer('edit_doc', () => docState(1, '/work/plan.pdf', 2));
    fakeShell.answer('save_doc', () => docState(1, '/work/plan.pdf', 2));
    await openDialog('optimize');
    await click('Optimise and save');
    await flush();
    expect(getState().dialog).toBe(null);
    await act(async () => failures[0]('document is busy'));
    await flush();
    expect(toastTitles()).toEqual(['Saved']);
  });

  it('tells a failed measurement and offers to stop optimising when a choice is pending', async () => {
    fakeShell.answer('optimize_preview', () => {
      throw 'optimize_preview is not available yet';
    });
    await openDialog('optimize', { optimize: { linearize: true } });
    await flush();
    expect(toastTitles()).toContain("Couldn't measure");
    expect(host.querySelector('[data-size="after"]')?.textContent).not.toContain('Measuring…');
    await click('Stop optimising');
    await flush();
    expect(edits()).toEqual([{ kind: 'setOptimize', optimize: null }]);
    expect(getState().dialog).toBe(null);
  });
});

const PROPS: DocProperties = {
  title: 'Plan',
  author: '',
  subject: '',
  keywords: '',
  creator: 'CAD',
  producer: 'Maker',
  created: 'D:20240305143000Z',
  modified: 'yesterday',
  version: '1.7',
  pages: 2,
  fileSize: 2_621_440,
  encrypted: false,
  pageSize: [2383.94, 1683.78],
  hasForm: false,
  tagged: true,
};

describe('document properties', () => {
  it('lists every detail, an empty one as a dash, sizes in millimetres and megabytes', () => {
    const rows = Object.fromEntries(propertyRows('/work/plan.pdf', PROPS));
    expect(rows.Author).toBe('—');
    expect(rows['Page size']).toBe('841 mm × 594 mm');
    expect(rows['File size']).toBe('2.50 MB');
    expect(rows.Security).toBe('None');
    expect(rows['Tagged (accessible)']).toBe('Yes');
    expect(rows.Modified).toBe('yesterday');
    expect(rows.Created).toBe(new Date(2024, 2, 5, 14, 30).toLocaleString());
    expect(dateText('D:2024')).toBe('D:2024');
    expect(pageSizeText([595.28, 841.89])).toBe('210 mm × 297 mm');
  });

  it('reads the details, edits the four that can change and reads them again after the change', async () => {
    fakeShell.answer('doc_properties', () => PROPS);
    await openDialog('properties');
    expect(host.textContent).toContain('CAD');
    await click('Edit details');
    expect(document.activeElement).toBe(input('Title'));
    await type(input('Author'), 'Zoë');
    await click('Save details');
    await flush();
    expect(edits()).toEqual([{ kind: 'setInfo', info: { title: 'Plan', author: 'Zoë', subject: '', keywords: '' } }]);
    expect(toastTitles()).toContain('Details changed');
    // The status bar asks for the title too, with the word count, once the
    // document has been still for a moment (which a slow run reaches): the
    // dialog's own reads are the rest.
    expect(fakeShell.called('doc_properties').length - fakeShell.called('word_count').length).toBe(2);
  });

  it('keeps the details of a protected file closed to edits', async () => {
    fakeShell.answer('doc_properties', () => ({ ...PROPS, encrypted: true }));
    await openDialog('properties', { encrypted: true });
    expect(button('Edit details').disabled).toBe(true);
    expect(button('Edit details').title).toBe('Remove the password to change the details');
  });
});

describe('hidden information', () => {
  it('sends the ticked kinds, invisible text off unless chosen, and offers Undo', async () => {
    await openDialog('sanitize');
    await act(async () => checkbox('Bookmarks').click());
    await click('Remove');
    await flush();
    expect(edits()).toEqual([
      {
        kind: 'sanitize',
        opts: { metadata: true, comments: true, attachments: true, scripts: true, bookmarks: false, forms: true, outsideCrop: true, invisibleText: false },
      },
    ]);
    expect(getState().dialog).toBe(null);
    expect(getState().busy).toBe(null);
    const toast = getState().toasts.find((t) => t.title === 'Hidden information removed');
    expect(toast?.action?.label).toBe('Undo');
  });

  it('cannot remove with nothing ticked, nor from a protected file', async () => {
    await openDialog('sanitize');
    for (const label of ['Document details', 'Comments and markup', 'Attached files', 'Scripts and automatic actions', 'Bookmarks', 'Form fields', 'Content cut off by cropping'])
      await act(async () => checkbox(label).click());
    expect(button('Remove').disabled).toBe(true);
    await openDialog('sanitize', { encrypted: true });
    expect(host.textContent).toContain('This PDF has a password. Remove it first (Tools › Protect), then protect it again afterwards.');
    expect(button('Remove').disabled).toBe(true);
  });
});
