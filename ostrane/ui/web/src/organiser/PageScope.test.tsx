import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { usePageScope, type PageScopePicker } from './PageScope';
import { getState, resetStore, setState } from '../base/store';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
let picked: PageScopePicker | null = null;

function Dialog({ count }: { count: number }) {
  picked = usePageScope(count, true);
  return <>{picked.controls}</>;
}

beforeEach(() => {
  resetStore();
  host = document.body.appendChild(document.createElement('div'));
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

it.each([
  [[4, 1, 2], 10, { pages: [1, 2, 4] }, '2-3, 5'],
  [[0, 1, 2], 3, { pages: [0, 1, 2] }, ''],
  [null, 3, { pages: [0, 1, 2] }, ''],
])('a preset list %j of %i pages opens as %j and is consumed', async (preset, count, scope, text) => {
  setState({ presetPages: preset });
  await act(async () => root.render(<Dialog count={count} />));
  expect(picked!.scope).toEqual(scope);
  expect(host.querySelector<HTMLInputElement>('input[aria-label="Page ranges"]')!.value).toBe(text);
  expect(getState().presetPages).toBeNull();
});

it('focusing the text chooses "Pages", whose ranges are read against the page count', async () => {
  await act(async () => root.render(<Dialog count={5} />));
  const field = host.querySelector<HTMLInputElement>('input[aria-label="Page ranges"]')!;
  await act(async () => field.focus());
  expect(picked!.scope).toEqual({ error: 'Enter at least one page or range' });
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setValue.call(field, '4-, 1');
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
  expect(picked!.scope).toEqual({ pages: [0, 3, 4] });
});
