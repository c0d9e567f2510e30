import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it } from 'vitest';
import { defaultStyle, displayUnit } from '../panels/styleRules';
import { getState, newDocState, setState, defaultSettings, type DocState } from '../store';
import { isSize, QuickStyleBar } from './QuickStyleBar';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
const A1 = { w: 2384, h: 1684 };
const doc: DocState = newDocState({ id: 1, path: '/a.pdf', name: 'a.pdf', pages: [{ uid: 1, ...A1, label: null, rev: 0 }], openMs: 1, encrypted: false, guard: null });

beforeEach(() => {
  setState({ settings: defaultSettings(), docs: [doc], active: 1 });
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

it.each([
  [{ width: 2.335, fontSize: 13.14 }, 1, true],
  [{ width: 2.335 * 1.6, fontSize: 13.14 * 1.6 }, 1.6, true],
  [{ width: 2.335 * 1.6, fontSize: 13.14 }, 1.6, false],
  [{ width: 9, fontSize: 13.14 * 0.6 }, 0.6, false],
])('style %j has size %f: %s', (style, factor, yes) => {
  expect(isSize(style, defaultStyle('cloud', A1), factor)).toBe(yes);
});

it('text boxes have no width, so only their text size counts', () => {
  const builtIn = defaultStyle('text', A1);
  expect(builtIn.width).toBe(0);
  expect(isSize({ width: 3, fontSize: builtIn.fontSize * 0.6 }, builtIn, 0.6)).toBe(true);
});

it('L sets 1.6 times the built-in width and text size as the tool style, and Default removes it', () => {
  act(() => root.render(<QuickStyleBar doc={doc} tool="cloud" />));
  const radio = (name: string) => host.querySelector<HTMLButtonElement>(`[role="radio"][aria-label="${name}"]`)!;
  expect(radio('Medium').getAttribute('aria-checked')).toBe('true');
  act(() => radio('Large').click());
  const u = displayUnit(A1);
  const preset = getState().settings.toolStyles.cloud as { widthU: number; fontU: number };
  expect(preset.widthU).toBeCloseTo(Math.round(((Math.max(0.8 * u, 0.5) * 1.6) / u) * 1000) / 1000, 3);
  expect(preset.fontU).toBeCloseTo(Math.round(((4.5 * u * 1.6) / u) * 1000) / 1000, 3);
  expect(radio('Large').getAttribute('aria-checked')).toBe('true');
  expect(host.querySelector('[aria-label="Cloud size"]')).not.toBeNull();
  const chip = [...host.querySelectorAll<HTMLButtonElement>('.style-chip')].find((b) => b.textContent === 'Default')!;
  expect(chip.title).toBe("Velmo's cloud style");
  act(() => chip.click());
  expect(getState().settings.toolStyles).toEqual({});
});

it('shows nothing for a tool without a style, and Rounded only for rectangles', () => {
  act(() => root.render(<QuickStyleBar doc={doc} tool="calibrate" />));
  expect(host.innerHTML).toBe('');
  act(() => root.render(<QuickStyleBar doc={doc} tool="rect" />));
  const rounded = [...host.querySelectorAll('button')].find((b) => b.textContent === 'Rounded')!;
  act(() => rounded.click());
  expect(getState().settings.toolStyles).toEqual({ rect: { rounded: true } });
});
