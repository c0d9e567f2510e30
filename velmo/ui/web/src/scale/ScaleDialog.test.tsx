import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { OpenedDoc } from '../engine';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Store = typeof import('../store');

let host: HTMLDivElement;
let root: Root;
let store: Store;
let sent: Record<string, unknown>[];
let refuse: string | null;

const meta = {
  load: { state: 'ready' }, readonly: null, dirty: true, canUndo: true, canRedo: false,
  undoLabel: 'Set scale', redoLabel: null, history: ['Set scale'], future: [],
};

beforeEach(async () => {
  sent = [];
  refuse = null;
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd: string, args?: Record<string, unknown>) => {
      if (cmd !== 'markup_cmd') return null;
      const c = args!.cmd as { pages: number[]; scale: unknown };
      sent.push(c);
      if (refuse) throw refuse;
      const scales = [0, 1, 2].map((p) => (c.pages.includes(p) ? c.scale : null));
      return { meta, changed: [], removed: [], scales, created: [] };
    },
    listen: async () => () => {},
  };
  vi.resetModules();
  store = await import('../store');
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  const { ScaleDialogHost } = await import('./ScaleDialog');
  const opened: OpenedDoc = {
    id: 3, path: '/d/Plan.pdf', name: 'Plan.pdf', openMs: 1, encrypted: false, guard: null,
    pages: [1, 2, 3].map((uid) => ({ uid, w: 2592, h: 1728, label: `A-20${uid}`, rev: 0 })),
  };
  const doc = { ...store.newDocState(opened), view: { zoom: 0.5, x: 0, y: 0 } };
  store.setState({ docs: [doc], active: doc.id, ready: true });
  await act(async () => root.render(<ScaleDialogHost />));
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  delete window.__SHELL__;
});

const open = (calibrate: unknown = null) => act(() => store.setState({ dialog: 'scale', calibrate }));
const q = <T extends Element>(sel: string) => host.querySelector<T>(sel) ?? document.querySelector<T>(sel);
const button = (text: RegExp) =>
  [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => text.test(b.textContent ?? ''))!;
const result = () => q('.scale-result')?.textContent;
const toasts = () => store.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]);
const doc = () => store.getState().docs[0];

function type(el: HTMLInputElement | HTMLSelectElement, value: string) {
  const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(el, value);
  act(() => {
    el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));
  });
}

async function press(b: HTMLButtonElement) {
  await act(async () => b.click());
}

it('calibrates 720 points known as 6000 mm to 1:23.6; text it cannot read keeps "Use scale" disabled', async () => {
  open({ doc: 3, page: 0, a: [100, 200], b: [820, 200] });
  expect(q('h2')?.textContent).toBe('Calibrate the scale');
  expect(q('.scale-sub')?.textContent).toBe('Sheet A-201 · now not set');
  expect(q('.scale-paper')?.textContent).toBe(
    'The two points you picked are 254 mm apart on the paper. How far apart are they on the real thing?',
  );
  expect(result()).toBe('Tip: pick the longest dimension you can find for the best accuracy.');
  const field = q<HTMLInputElement>('input[aria-label="Known distance"]')!;
  for (const bad of ['1,5,0', 'six metres', '0']) {
    type(field, bad);
    expect(result()).toBe(`Enter a distance like 6000, 6 m or 12'6".`);
    expect(button(/^Use/).disabled).toBe(true);
    expect(button(/^Use/).textContent).toBe('Use scale');
  }
  type(field, '6000');
  expect(result()).toBe('That makes this sheet 1:23.6.');
  await press(button(/^Use 1:23\.6$/));
  expect(sent).toHaveLength(1);
  expect(sent[0]).toMatchObject({ kind: 'setScale', pages: [0], scale: { label: '1:23.6' }, rescale: true });
  expect((sent[0].scale as { mmPerPt: number }).mmPerPt).toBeCloseTo(6000 / 720, 9);
  expect([store.getState().dialog, store.getState().calibrate]).toEqual([null, null]);
  expect(toasts()).toEqual([['success', 'Scale set to 1:23.6', null]]);
  expect(doc().scales[0]).toMatchObject({ label: '1:23.6' });
});

it('reads feet and inches with the unit list at ft-in', async () => {
  await act(async () => store.setState((s) => ({ settings: { ...s.settings, lengthUnit: 'ftIn' } })));
  open({ doc: 3, page: 1, a: [0, 0], b: [0, 787.5] });
  expect(q<HTMLSelectElement>('select[aria-label="Unit"]')!.value).toBe('ft');
  type(q<HTMLInputElement>('input[aria-label="Known distance"]')!, `87'6"`);
  // 787.5 points for 87'-6": one foot for every 9 points, 1/8" = 1'-0".
  expect(result()).toBe('That makes this sheet 1:96.');
  await press(button(/^Use 1:96$/));
  expect(sent[0]).toMatchObject({ pages: [1], scale: { label: '1:96' } });
});

it('applies a preset to all sheets, and clears them all with the measurements left alone', async () => {
  open();
  expect(q('h2')?.textContent).toBe('Page scale');
  expect(button(/^Use/).disabled).toBe(true);
  expect(document.querySelector('.scale-clear')).toBeNull();
  type(q<HTMLSelectElement>('select[aria-label="Choose a scale"]')!, `1/8" = 1'-0"`);
  act(() => [...document.querySelectorAll<HTMLInputElement>('input[type="radio"]')][1].click());
  expect(document.querySelector('.scale-rescale')?.textContent).toBe('Update measurements already on these sheets');
  await press(button(/^Use 1\/8" = 1'-0"$/));
  expect(sent[0]).toMatchObject({ pages: [0, 1, 2], scale: { label: `1/8" = 1'-0"` }, rescale: true });
  expect((sent[0].scale as { mmPerPt: number }).mmPerPt).toBeCloseTo((96 * 25.4) / 72, 9);
  expect(toasts()).toEqual([['success', `Scale set to 1/8" = 1'-0"`, '3 sheets']]);

  open();
  expect(q('.scale-sub')?.textContent).toBe(`Sheet A-201 · now 1/8" = 1'-0"`);
  act(() => [...document.querySelectorAll<HTMLInputElement>('input[type="radio"]')][1].click());
  await press(button(/^Clear scale$/));
  expect(sent[1]).toEqual({ kind: 'setScale', pages: [0, 1, 2], scale: null, rescale: false });
  expect(toasts()[1]).toEqual(['success', 'Scale cleared', '3 sheets']);
  expect(doc().scales).toEqual([null, null, null]);
});

it('a refused scale leaves the scales as they were and says why', async () => {
  refuse = 'document is closed';
  open();
  type(q<HTMLSelectElement>('select[aria-label="Choose a scale"]')!, '1:100');
  await press(button(/^Use 1:100$/));
  expect(doc().scales).toEqual([null, null, null]);
  expect(toasts()).toEqual([['error', "That didn't work", 'document is closed']]);
});

it('a calibration picked in another document shows the preset form', async () => {
  open({ doc: 99, page: 0, a: [0, 0], b: [100, 0] });
  expect(q('h2')?.textContent).toBe('Page scale');
});

it('a calibrate line finished by the drawing tools opens the calibrate form', async () => {
  await act(async () => store.setState({ calibrate: { doc: 3, page: 0, a: [0, 0], b: [720, 0] } }));
  expect(store.getState().dialog).toBe('scale');
  expect(q('h2')?.textContent).toBe('Calibrate the scale');
  await press(button(/^Cancel$/));
  expect([store.getState().dialog, store.getState().calibrate]).toEqual([null, null]);
});
