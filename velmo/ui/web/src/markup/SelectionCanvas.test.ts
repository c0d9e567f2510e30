import { describe, expect, it } from 'vitest';
import type { Point, Rect } from '../engine';
import { offsetShowing, outlineOnCanvas } from './SelectionCanvas';

describe('a drawn outline picture reused for other boxes', () => {
  const drawn: Rect[] = [
    [10, 20, 30, 40],
    [100, 20, 5, 5],
  ];
  const picture = { boxes: drawn, look: 'v1' };
  const moved = (d: Point): Rect[] => drawn.map((b) => [b[0] + d[0], b[1] + d[1], b[2], b[3]]);
  const none = () => false;
  const slideBy = (d: Point) => (o: Point): Point => [o[0] + d[0], o[1] + d[1]];

  it.each<[string, Rect[], Point | null]>([
    ['the very boxes drawn', drawn, [0, 0]],
    ['equal boxes, new records', drawn.map((b) => [...b] as Rect), [0, 0]],
    ['every box moved by one offset', moved([12.5, -3]), [12.5, -3]],
    ['one box moved apart from the others', [moved([5, 0])[0], moved([6, 0])[1]], null],
    ['a box of another size', [drawn[0], [100, 20, 6, 5]], null],
    ['one box fewer', [drawn[0]], null],
    ['no boxes', [], null],
  ])('%s', (_name, boxes, offset) => {
    expect(offsetShowing(picture, boxes, 'v1', slideBy([0, 0]), none)).toEqual(offset);
  });

  it('is not reused for another view, nor when the slide brings in an outline never drawn', () => {
    expect(offsetShowing(picture, drawn, 'v2', slideBy([0, 0]), none)).toBeNull();
    const asked: Point[] = [];
    const comesIn = (b: Rect, slid: Point) => (asked.push(slid), b === drawn[1]);
    expect(offsetShowing(picture, moved([4, 0]), 'v1', slideBy([1, 2]), comesIn)).toBeNull();
    // The slide asked about is the offset found plus the drag's own.
    expect(asked[0]).toEqual([5, 2]);
    // Unslid, nothing can come in.
    expect(offsetShowing(picture, drawn, 'v1', slideBy([0, 0]), comesIn)).toEqual([0, 0]);
  });

  it('lands each outline 4 pixels out from its box, on whole device pixels', () => {
    const view = { zoom: 0.5, x: 10.3, y: -4 };
    expect(outlineOnCanvas([100, 200, 40, 20], view, 1, null)).toEqual([56, 92, 28, 18]);
    expect(outlineOnCanvas([100, 200, 40, 20], view, 2, [10, 0])).toEqual([123, 184, 56, 36]);
  });
});
