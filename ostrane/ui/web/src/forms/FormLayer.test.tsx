import { act } from 'react';
import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshDoc } from '../base/actions';
import { FormBanner, offerWanted } from './FormBanner';
import { clickedValue, FormLayer } from './FormLayer';
import { offeredDocs } from './formFilling';
import { saveProfile } from './profile';
import { emptyProfile } from '@velmo/forms/formRules';
import { getState, setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';
import { freshRoot, type Mounted, settle } from '../testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;
let root: Root;
const flush = () => settle();

type Field = Record<string, unknown>;
const field = (index: number, kind: string, more: Field = {}): Field => ({
  index, name: `f${index}`, label: '', kind, rect: [10, 20, 100, 20], value: '', checked: false, options: [], selected: [],
  readOnly: false, required: false, multiline: false, export: '', ...more,
});

// Every test reads its page at a revision of its own, so the field cache never answers from another test.
let rev = 0;
async function showFields(fields: Field[], zoom = 1) {
  rev += 1;
  const doc = freshDoc(docState(1, '/d/form.pdf', 1));
  setState({ ready: true, docs: [doc], active: 1 });
  fakeShell.answer('list_fields', () => fields);
  await act(async () => root.render(<FormLayer doc={1} page={{ ...doc.pages[0], rev }} zoom={zoom} />));
  await flush();
  return doc.pages[0].uid;
}

const sentEdits = () => fakeShell.called('edit_doc').map((a) => a.edit);
const control = (label: string) => host.querySelector<HTMLElement>(`[aria-label="${label}"]`)!;

async function typeInto(input: HTMLInputElement, text: string) {
  await act(async () => {
    input.focus();
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const key = (el: HTMLElement, k: string) =>
  act(async () => {
    el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
  });

beforeEach(() => {
  ({ host, root } = mounted = freshRoot(() => {
    offeredDocs.clear();
    fakeShell.answer('edit_doc', (a) => docState(a.doc as number, '/d/form.pdf', 1));
  }));
});
afterEach(async () => {
  await mounted.unmount();
  vi.useRealTimers();
});

describe('the form layer', () => {
  it('gives controls only to fields that can be filled, sized by the zoom', async () => {
    await showFields(
      [
        field(0, 'text', { label: 'Email address' }),
        field(1, 'text', { readOnly: true }),
        field(2, 'button'),
        field(3, 'unknown'),
        field(4, 'checkbox', { required: true, rect: [5, 6, 12, 12] }),
      ],
      2,
    );
    const boxes = [...host.querySelectorAll<HTMLElement>('.form-field')];
    expect(boxes.map((b) => b.dataset.field)).toEqual(['0', '4']);
    expect([boxes[0].style.left, boxes[0].style.top, boxes[0].style.width, boxes[0].style.height]).toEqual(['20px', '40px', '200px', '40px']);
    expect(boxes[0].title).toBe('Email address');
    expect(boxes[1].className).toContain('required');
    expect(boxes[0].className).toContain('tinted');
  });

  it('draws nothing for a page without fields', async () => {
    await showFields([]);
    expect(host.querySelector('[data-testid="form-layer"]')).toBeNull();
  });

  it.each([
    [4, 1, 8],
    [20, 1, 12.4],
    [40, 1, 14],
    [20, 2, 24.8],
  ])('a text field %d pt tall at zoom %d writes at %d px', async (h, zoom, px) => {
    await showFields([field(0, 'text', { rect: [0, 0, 100, h] })], zoom);
    expect(parseFloat(control('f0').style.fontSize)).toBeCloseTo(px, 5);
  });

  it('sends one text edit when the box is left after a change, and none after Escape', async () => {
    const uid = await showFields([field(0, 'text', { value: 'old' })]);
    const box = control('f0') as HTMLInputElement;
    await typeInto(box, 'new text');
    await key(box, 'Escape');
    await flush();
    expect(sentEdits()).toEqual([]);
    expect(box.value).toBe('old');
    await typeInto(box, 'new text');
    await act(async () => box.blur());
    await flush();
    expect(sentEdits()).toEqual([{ kind: 'setField', uid, index: 0, value: { kind: 'text', value: 'new text' } }]);
  });

  it('sends nothing when the text is left unchanged, and Enter in a one-line box commits', async () => {
    const uid = await showFields([field(0, 'text', { value: 'same' })]);
    const box = control('f0') as HTMLInputElement;
    await act(async () => box.focus());
    await act(async () => box.blur());
    expect(sentEdits()).toEqual([]);
    await typeInto(box, 'other');
    await key(box, 'Enter');
    await flush();
    expect(document.activeElement).not.toBe(box);
    expect(sentEdits()).toEqual([{ kind: 'setField', uid, index: 0, value: { kind: 'text', value: 'other' } }]);
  });

  it.each([
    ['checkbox', false, true],
    ['checkbox', true, false],
    ['radio', false, true],
    ['radio', true, true],
  ])('a click on a %s that is %s sends %s', async (kind, checked, sent) => {
    expect(clickedValue({ kind, checked })).toBe(sent);
    const uid = await showFields([field(0, kind, { checked })]);
    await act(async () => control('f0').click());
    await flush();
    expect(sentEdits()).toEqual([{ kind: 'setField', uid, index: 0, value: { kind: 'checked', value: sent } }]);
  });

  it('lists the options, with a hidden empty entry only while nothing is chosen', async () => {
    const uid = await showFields([field(0, 'combo', { options: ['Red', 'Green'] }), field(1, 'list', { options: ['A', 'B'], selected: [1] })]);
    const none = control('f0') as HTMLSelectElement;
    expect([...none.options].map((o) => [o.value, o.text, o.hidden])).toEqual([
      ['', '', true],
      ['0', 'Red', false],
      ['1', 'Green', false],
    ]);
    const chosen = control('f1') as HTMLSelectElement;
    expect([...chosen.options].map((o) => o.text)).toEqual(['A', 'B']);
    expect(chosen.value).toBe('1');
    await act(async () => {
      none.value = '1';
      none.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(sentEdits()).toEqual([{ kind: 'setField', uid, index: 0, value: { kind: 'choice', value: [1] } }]);
  });

  it('offers signing for a signature field', async () => {
    await showFields([field(0, 'signature', { label: 'Applicant' })]);
    const sign = control('Sign: Applicant');
    expect([sign.textContent, sign.title]).toEqual(['Sign here', 'Click to sign']);
    await act(async () => sign.click());
    expect(getState().dialog).toBe('sign');
  });

  it('suggests the profile value in a list named by page and field', async () => {
    // The profile is read once per run; saving it is what later views follow.
    fakeShell.answer('secure_set', () => null);
    await saveProfile({ ...emptyProfile(), name: 'Ada Lovelace' });
    const uid = await showFields([field(3, 'text', { name: 'applicant_first_name' }), field(4, 'text', { name: 'qz_field_1' })]);
    const input = control('applicant_first_name') as HTMLInputElement;
    expect(input.getAttribute('list')).toBe(`qz-suggest-${uid}-3`);
    expect([...host.querySelectorAll(`#qz-suggest-${uid}-3 option`)].map((o) => (o as HTMLOptionElement).value)).toEqual(['Ada']);
    expect(control('qz_field_1').getAttribute('list')).toBeNull();
  });
});

describe('the fillable-form banner', () => {
  const banner = () => host.querySelector('.form-offer');

  async function showBanner(pages: number, found: number) {
    const doc = freshDoc(docState(7, '/d/flat.pdf', pages));
    setState({ ready: true, docs: [doc], active: 7 });
    fakeShell.answer('find_fields', () => Array.from({ length: found }, (_, i) => ({ uid: 700, rect: [0, 0, 10, i + 10], check: false, multiline: false })));
    vi.useFakeTimers();
    await act(async () => root.render(<FormBanner doc={doc} />));
    return doc;
  }

  const wait = (ms: number) =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });

  it('counts the places 900 ms after the document is shown and offers two or more', async () => {
    await showBanner(1, 2);
    await wait(899);
    expect(fakeShell.called('find_fields')).toEqual([]);
    await wait(1);
    expect(fakeShell.called('find_fields')).toEqual([{ doc: 7 }]);
    expect(banner()?.textContent).toContain("This form isn't fillable yet. Ostrane found 2 places to write.");
  });

  it.each([
    [40, 5],
    [10, 1],
  ])('a %d-page document with %d place found shows nothing', async (pages, found) => {
    await showBanner(pages, found);
    await wait(1000);
    expect(banner()).toBeNull();
    expect(fakeShell.called('find_fields').length).toBe(pages > 30 ? 0 : 1);
  });

  it('hides while the find bar is open or out of the Read mode', async () => {
    await showBanner(1, 3);
    await wait(900);
    expect(banner()).not.toBeNull();
    await act(async () => setState({ find: true }));
    expect(banner()).toBeNull();
    await act(async () => setState({ find: false, mode: 'annotate' }));
    expect(banner()).toBeNull();
    await act(async () => setState({ mode: 'read' }));
    expect(banner()).not.toBeNull();
  });

  it('is dismissed for the rest of the run', async () => {
    const doc = await showBanner(1, 3);
    await wait(900);
    await act(async () => [...host.querySelectorAll('button')].find((b) => b.textContent === 'Dismiss')!.click());
    expect(banner()).toBeNull();
    expect(offerWanted(doc, true)).toBe(false);
    expect(offerWanted({ id: 8, pages: doc.pages }, true)).toBe(true);
    expect(offerWanted({ id: 8, pages: doc.pages }, false)).toBe(false);
  });
});
