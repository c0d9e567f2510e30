// A stroked shape path as the back end writes one, for tests: red, 1 pt,
// no fill, unless `more` says otherwise. Only test files import this module.
import type { ShapePath } from '../markup/shapes';

export const shapePath = (d: string, more: Partial<ShapePath> = {}): ShapePath => ({
  d,
  stroke: [200, 30, 30],
  width: 1,
  fill: null,
  opacity: 1,
  fillOpacity: 1,
  multiply: false,
  dash: null,
  round: false,
  ...more,
});
