import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, it } from 'vitest';
import { newDocState, getState, setState, type DocState } from '../store';
import { PageScaleButton, pageScaleValue } from './PageScaleButton';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const sheetDoc = (scales: DocState['scales']): DocState => ({
  ...newDocState({ id: 1, path: '/a.pdf', name: 'a.pdf', pages: [{ uid: 1, w: 2384, h: 1684, label: null, rev: 0 }], openMs: 1, encrypted: false, guard: null }),
  scales,
});

it.each([
  [[{ mmPerPt: 35.28, label: '1:100' }], '1 : 100'],
  [[{ mmPerPt: 33.87, label: '1/8" = 1\'-0"' }], '1/8" = 1\'-0"'],
  [[null], 'Not set'],
])('scale %j shows %j', (scales, text) => {
  expect(pageScaleValue(sheetDoc(scales))).toBe(text);
});

it('opens the scale dialog', () => {
  const host = document.createElement('div');
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(<PageScaleButton doc={sheetDoc([null])} />));
  const button = host.querySelector('button')!;
  expect(button.textContent).toBe('Page scale Not set');
  expect(button.title).toBe('Page scale: set it once per sheet, then every measurement uses it');
  act(() => button.click());
  expect(getState().dialog).toBe('scale');
  setState({ dialog: null });
  act(() => root.unmount());
  host.remove();
});
