import { act } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from './App';
import { cropMargins } from './dialogs/cropRules';
import { fillMyDetails, makeFillable } from './forms/formFilling';
import { scopePages } from './organiser/pageRanges';
import { saveProfile } from './forms/profile';
import { getState, setState } from './base/store';
import { freshDoc } from './base/actions';
import { docState } from './testing/docs';
import { fakeShell } from './testing/fakeShell';
import { framesOnNextTick, freshRoot, type Mounted, settle } from './testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;
let root: Root;
const flush = () => settle();

function openDoc(pages = 3, extra = {}) {
  const doc = freshDoc(docState(1, '/d/plan.pdf', pages, extra));
  setState({ ready: true, docs: [doc], active: 1 });
  return doc;
}

async function show(dialog: string) {
  setState({ dialog });
  await act(async () => root.render(<App />));
  await flush();
}

const byLabel = (label: string) => host.querySelector<HTMLInputElement>(`[aria-label="${label}"]`)!;
const button = (text: string) => [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === text)!;
const labelled = (text: string) =>
  [...host.querySelectorAll('label')].find((l) => l.textContent?.trim().startsWith(text))!.querySelector('input')!;

async function type(input: HTMLInputElement, value: string) {
  await act(async () => {
    input.focus();
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function click(b: HTMLElement) {
  await act(async () => b.click());
  await flush();
}

const sentEdits = () => fakeShell.called('edit_doc').map((a) => a.edit as Record<string, unknown>);
const toasts = () => getState().toasts.map((t) => [t.title, t.body]);

beforeEach(() => {
  ({ host, root } = mounted = freshRoot(() => {
    fakeShell.answer('edit_doc', (a) => docState(a.doc as number, '/d/plan.pdf', getState().docs[0]?.pages.length ?? 3));
    framesOnNextTick();
  }));
});
afterEach(async () => {
  await mounted.unmount();
});

describe('the marks dialog', () => {
  it('sends Bates numbers for every page with an empty page list, and the chosen uids for a range', async () => {
    const doc = openDoc(10);
    await show('marks');
    await type(byLabel('HEADER Right'), '{bates}');
    await type(host.querySelector<HTMLInputElement>('input[placeholder="ABC"]')!, 'ABC');
    expect(host.querySelector('[data-example]')!.textContent).toBe('e.g. ABC000001');
    await click(button('Add to pages'));
    const [all] = sentEdits();
    expect(all.kind).toBe('addMarks');
    expect(all.marks).toMatchObject({
      header: { left: '', center: '', right: '{bates}' },
      footer: { left: '', center: 'Page {page} of {pages}', right: '' },
      watermark: null, background: null, size: 9, color: [24, 29, 40], margin: 28, uids: [],
      start: 1, batesPrefix: 'ABC', batesStart: 1, batesDigits: 6,
    });
    expect(toasts()).toEqual([['Header and footer added', undefined]]);

    await show('marks');
    await type(host.querySelector<HTMLInputElement>('.page-scope input[aria-label="Page ranges"]')!, '2-3');
    await click(button('Add to pages'));
    expect((sentEdits()[1].marks as { uids: number[] }).uids).toEqual([doc.pages[1].uid, doc.pages[2].uid]);
  });

  it('blocks the header tab on a bad number but not the watermark tab, which sends the defaults', async () => {
    openDoc();
    await show('marks');
    await type(labelled('Digits'), '13');
    expect(host.querySelector('.marks-dialog [role="alert"]')!.textContent).toBe('Bates digits must be a whole number from 1 to 12.');
    expect(button('Add to pages').disabled).toBe(true);
    await type(labelled('Digits'), '6');
    await type(labelled('First page number'), '5');
    await type(labelled('Size'), '30');
    expect(host.querySelector('.marks-dialog [role="alert"]')!.textContent).toBe('Size must be a whole number from 6 to 24.');
    await click(button('Watermark'));
    expect(button('Add to pages').disabled).toBe(false);
    await click(button('Add to pages'));
    const marks = sentEdits()[0].marks as Record<string, unknown>;
    // An invalid size goes as the default, a valid first number as typed.
    expect(marks).toMatchObject({ size: 9, start: 5, batesDigits: 6 });
    expect(marks.header).toBeNull();
    expect(marks.watermark).toMatchObject({ text: 'CONFIDENTIAL', font: 'helvetica-bold', color: [196, 48, 43], opacity: 0.18, rotation: 45, tile: false, image: null });
    expect(fakeShell.called('set_settings').at(-1)).toMatchObject({ patch: { lastWatermark: { text: 'CONFIDENTIAL' } } });
  });

  it('says there is nothing to add for a blank watermark text, and shows the engine refusal', async () => {
    openDoc();
    await show('watermark');
    await type(byLabel('Watermark text'), '   ');
    await click(button('Add to pages'));
    expect(sentEdits()).toEqual([]);
    expect(toasts()).toEqual([['Nothing to add', 'Type some text first.']]);
    fakeShell.answer('edit_doc', () => {
      throw 'That watermark is too small to repeat across the page. Choose a larger size or turn off repeating.';
    });
    await type(byLabel('Watermark text'), 'DRAFT');
    await click(button('Add to pages'));
    expect(toasts().at(-1)).toEqual(["Couldn't add that", 'That watermark is too small to repeat across the page. Choose a larger size or turn off repeating.']);
    expect(getState().dialog).toBe('watermark');
  });

  it('sends the chosen background colour from the background tab only', async () => {
    openDoc();
    await show('background');
    await click(host.querySelector<HTMLButtonElement>('[aria-label="#eef3ff"]')!);
    await click(button('Add to pages'));
    expect(sentEdits()[0].marks).toMatchObject({ background: [238, 243, 255], header: null, footer: null, watermark: null });
    expect(toasts()).toEqual([['Background added', undefined]]);
  });
});

describe('page ranges and crop margins', () => {
  it.each([
    ['2-3', 10, { pages: [1, 2] }],
    ['7-, -2; 2', 10, { pages: [0, 1, 6, 7, 8, 9] }],
    ['5-3', 10, { error: '"5-3" is backwards: write it as 3-5' }],
    ['0', 10, { error: '"0" is outside pages 1-10' }],
    ['a', 10, { error: '"a" isn\'t a page or range' }],
    [',;', 10, { error: 'Enter at least one page or range' }],
  ])('%s of %i pages', (text, total, expected) => expect(scopePages(false, text, total)).toEqual(expected));

  it('refuses margins that are not millimetres or would leave almost nothing of an A4 page', () => {
    const a4 = { w: 595, h: 842 };
    expect(cropMargins(['150', '0', '150', '0'], a4)).toEqual({ error: 'That would leave almost nothing of the page.' });
    expect(cropMargins(['-1', '0', '0', '0'], a4)).toEqual({ error: 'Each margin must be a number of millimetres, 0 or more.' });
    expect(cropMargins(['', '0', '0', '0'], a4)).toEqual({ error: 'Each margin must be a number of millimetres, 0 or more.' });
    const ten = cropMargins(['10', '10', '10', '10'], a4);
    expect('margins' in ten && ten.margins[0]).toBeCloseTo(28.3465, 3);
  });

  it('the crop dialog blocks 150 mm and sends margins in points with every chosen uid', async () => {
    const doc = openDoc(2);
    fakeShell.answer('render_page', () => new ArrayBuffer(8));
    await show('crop');
    await type(labelled('Left (mm)'), '150');
    expect(host.querySelector('.crop-dialog [role="alert"]')!.textContent).toBe('That would leave almost nothing of the page.');
    expect(button('Crop').disabled).toBe(true);
    await type(labelled('Left (mm)'), '25.4');
    await click(button('Crop'));
    expect(sentEdits()).toEqual([{ kind: 'crop', uids: doc.pages.map((p) => p.uid), margins: [72, 72, 72, 72] }]);
    expect(toasts()[0]).toEqual(['Pages cropped', 'Nothing is deleted: the hidden edges come back with Undo.']);
  });
});

describe('form filling', () => {
  const field = (index: number, name: string, value = '', kind = 'text') => ({
    index, name, label: '', kind, rect: [0, 0, 10, 10], value, checked: false, options: [], selected: [],
    readOnly: false, required: false, multiline: false, export: '',
  });

  it('fills the empty matching fields from the protected profile and counts them', async () => {
    const doc = openDoc(2);
    fakeShell.answer('secure_get', (a) => (a.name === 'profile' ? JSON.stringify({ name: 'Ada Lovelace', phone: '555 0100' }) : null));
    fakeShell.answer('list_fields', (a) =>
      a.uid === doc.pages[0].uid
        ? [field(0, 'applicant_first_name'), field(1, 'Business phone'), field(2, 'email', 'kept@x'), field(3, 'qz_field_1')]
        : [field(0, 'surname')],
    );
    await fillMyDetails();
    expect(sentEdits()).toEqual([
      {
        kind: 'setFields',
        items: [
          { uid: doc.pages[0].uid, index: 0, value: { kind: 'text', value: 'Ada' } },
          { uid: doc.pages[0].uid, index: 1, value: { kind: 'text', value: '555 0100' } },
          { uid: doc.pages[1].uid, index: 0, value: { kind: 'text', value: 'Lovelace' } },
        ],
      },
    ]);
    expect(toasts()).toEqual([['Filled 3 fields', 'Check them before you send the form.']]);
    expect(getState().busy).toBeNull();
  });

  it('shows a protected-store failure as it comes and sends nothing', async () => {
    vi.resetModules();
    const fresh = await import('./forms/formFilling');
    const freshStore = await import('./base/store');
    freshStore.setState({ ready: true, docs: [freshDoc(docState(1, '/d/plan.pdf'))], active: 1 });
    fakeShell.answer('secure_get', () => {
      throw 'corrupt secret';
    });
    await fresh.fillMyDetails();
    expect(freshStore.getState().toasts.map((t) => [t.title, t.body])).toEqual([["That didn't work", 'corrupt secret']]);
    expect(fakeShell.called('edit_doc')).toEqual([]);
  });

  it('asks for details first when the profile is blank', async () => {
    fakeShell.answer('secure_set', () => null);
    await saveProfile(null);
    openDoc();
    await fillMyDetails();
    expect(getState().dialog).toBe('profile');
    expect(toasts()).toEqual([['Add your details first', 'They stay on this computer, encrypted for your user account.']]);
    expect(fakeShell.called('list_fields')).toEqual([]);
  });

  it('saves the profile dialog to the protected store, an all-blank profile as nothing', async () => {
    fakeShell.answer('secure_set', () => null);
    setState({ ready: true });
    await show('profile');
    await type(labelled('Full name'), 'Ada Lovelace');
    await click(button('Save'));
    expect(fakeShell.called('secure_set').at(-1)).toEqual({ name: 'profile', value: expect.stringContaining('"name":"Ada Lovelace"') });
    expect(toasts()).toEqual([['Details saved', 'Matching form fields now suggest them. Fill a whole form from the command menu.']]);
    await show('profile');
    await type(labelled('Full name'), '   ');
    await click(button('Save'));
    expect(fakeShell.called('secure_set').at(-1)).toEqual({ name: 'profile', value: null });
  });

  it('makes a form fillable with what was found and counts the boxes to tick', async () => {
    openDoc();
    const found = [
      { uid: 100, rect: [1, 2, 3, 4], check: false, multiline: false },
      { uid: 100, rect: [5, 6, 7, 8], check: true, multiline: false },
    ];
    fakeShell.answer('find_fields', () => found);
    await makeFillable();
    expect(sentEdits()).toEqual([{ kind: 'addFields', fields: found }]);
    expect(toasts()).toEqual([['Added 2 fields', '1 to type in and 1 to tick. Click one and type; Tab moves to the next.']]);
    expect(getState().mode).toBe('read');
    fakeShell.answer('find_fields', () => []);
    await makeFillable();
    expect(toasts().at(-1)![0]).toBe('No blank lines or boxes found');
  });
});
