import { describe, expect, it } from 'vitest';
import { presenterClick, presenterKey } from './Presenter';

describe('presenter keys and clicks', () => {
  it.each([
    ['ArrowRight', 2, 3],
    ['ArrowDown', 2, 3],
    ['PageDown', 2, 3],
    [' ', 2, 3],
    ['Enter', 2, 3],
    ['n', 2, 3],
    ['ArrowLeft', 2, 1],
    ['ArrowUp', 2, 1],
    ['PageUp', 2, 1],
    ['Backspace', 2, 1],
    ['p', 2, 1],
    ['Home', 2, 0],
    ['End', 2, 4],
    ['x', 2, 2],
    ['ArrowRight', 4, 4],
    ['ArrowLeft', 0, 0],
  ])('%j on page %i of 5 shows page %i', (key, at, next) => {
    expect(presenterKey(key, at, 5)).toBe(next);
  });

  it('leaves with Escape or F5', () => {
    expect(presenterKey('Escape', 1, 5)).toBeNull();
    expect(presenterKey('F5', 1, 5)).toBeNull();
  });

  it('goes back for a click in the left third of a 1,920-pixel window, else forward', () => {
    expect(presenterClick(639, 1920, 2, 5)).toBe(1);
    expect(presenterClick(640, 1920, 2, 5)).toBe(3);
    expect(presenterClick(1900, 1920, 4, 5)).toBe(4);
  });
});
