import { beforeEach, expect, it, vi } from 'vitest';
import type { Rgb } from '../engine';
import { getState, setState } from '../store';
import { cancelPicking, colorAt, pickColorAt, pickingNow, startPicking, type PixelReader } from './eyedropper';

// A 200 × 100 pixel picture: red on the left half, blue on the right.
const read: PixelReader = (x, y) => (x < 0 || y < 0 || x >= 200 || y >= 100 ? null : x < 100 ? [229, 50, 45] : [37, 99, 235]);

beforeEach(() => setState({ picking: null, toasts: [] }));

it('maps a point of the sheet view to the main picture pixel', () => {
  // Sheet at (50, 20) on screen, 2 px per point; the picture holds 0.5 px per point.
  const view = { zoom: 2, x: 50, y: 20 };
  expect(colorAt(read, view, 0.5, 50 + 2 * 199, 30)).toEqual([229, 50, 45]);
  expect(colorAt(read, view, 0.5, 50 + 2 * 201, 30)).toEqual([37, 99, 235]);
  expect(colorAt(read, view, 0.5, 40, 30)).toBeNull();
});

it('a pick applies the colour, says which, and ends', () => {
  const apply = vi.fn<(c: Rgb) => void>();
  startPicking(apply);
  expect(pickingNow()).not.toBeNull();
  expect(pickColorAt(read, { zoom: 1, x: 0, y: 0 }, 1, 150, 10)).toEqual([37, 99, 235]);
  expect(apply).toHaveBeenCalledWith([37, 99, 235]);
  expect(getState().toasts.map((t) => [t.title, t.body])).toEqual([['Colour picked', '#2563EB']]);
  expect(pickingNow()).toBeNull();
});

it('without a picture, or off the picture, the pick is given up; Escape cancels', () => {
  const apply = vi.fn();
  startPicking(apply);
  expect(pickColorAt(null, { zoom: 1, x: 0, y: 0 }, 1, 10, 10)).toBeNull();
  startPicking(apply);
  expect(pickColorAt(read, { zoom: 1, x: 0, y: 0 }, 1, 500, 10)).toBeNull();
  startPicking(apply);
  cancelPicking();
  expect(apply).not.toHaveBeenCalled();
  expect(pickingNow()).toBeNull();
});
