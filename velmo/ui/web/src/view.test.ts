import { describe, expect, it } from 'vitest';
import {
  bestHeldPicture,
  clampPan,
  detailRegion,
  detailWanted,
  fitOf,
  fitView,
  fitWidthView,
  focusView,
  keepFit,
  formatFileSize,
  mainPictureDue,
  mainRegion,
  mainScale,
  railBoxes,
  refitView,
  startView,
  steppedScale,
  ThumbCache,
  thumbWidth,
  wheelView,
  wordLines,
  zoomPercents,
} from './view';

const A4 = { w: 595, h: 842 };
const A1 = { w: 2384, h: 1684 };

describe('fitting and pictures', () => {
  // A 36 × 24 in sheet fitted at pixel zoom 0.45 wants scale 0.5; at 1400 % its cap is 4096 / 2592.
  const cap = 4096 / 2592;
  it.each([
    ['no picture yet', null, 0.5, true],
    ['the picture of this step', { asked: 0.5, scale: 1296 / 2592 }, 0.5, false],
    ['the capped picture of a deep zoom, back at the fit', { asked: cap, scale: 4096 / 2592 }, 0.5, true],
    ['the picture of three wheel notches in, back at the fit', { asked: 1, scale: 1 }, 0.5, true],
    ['a coarser picture when zooming in', { asked: 0.5, scale: 0.5 }, 0.7071, true],
    ['a picture the back end drew smaller than asked', { asked: 2, scale: 1.5 }, 2, true],
  ])('draws the whole page again for %s: %#', (_what, picture, wanted, due) => {
    expect(mainPictureDue(picture, wanted)).toBe(due);
  });

  it('fits A4 in 1200 × 800 by its height and renders it at scale 1 without detail', () => {
    const view = fitView(A4, { w: 1200, h: 800 });
    expect(view.zoom).toBeCloseTo(0.8836, 4);
    expect(view.x).toBeCloseTo((1200 - 595 * view.zoom) / 2, 6);
    expect(view.y).toBeCloseTo(28, 6);
    const scale = mainScale(A4, view.zoom);
    expect(scale).toBe(1);
    expect(mainRegion(A4, scale)).toEqual({ scale: 1, x: 0, y: 0, w: 595, h: 842 });
    expect(detailWanted(view.zoom, scale)).toBe(false);
  });

  it.each([
    [1, 1],
    [1.01, Math.SQRT2],
    [0.01, 0.0625],
    [3, 4],
  ])('steps pixel zoom %f to %f', (g, want) => expect(steppedScale(g)).toBeCloseTo(want, 6));

  it('caps an A1 sheet at 4096 pixels and wants detail at pixel zoom 3', () => {
    const scale = mainScale(A1, 3);
    expect(scale).toBeCloseTo(1.7181, 4);
    const r = mainRegion(A1, scale);
    expect([r.w, r.h]).toEqual([4096, 2894]);
    expect(detailWanted(3, scale)).toBe(true);
  });

  it.each([
    [{ w: 2000, h: 1200 }, 8, 9_600_000],
    [{ w: 2560, h: 1440 }, 7.2169, 12_000_000],
  ])('keeps the detail of a %o viewer at zoom 4, ratio 2 within 12 M pixels', (v, scale, pixels) => {
    const r = detailRegion({ zoom: 4, x: -1000, y: -1000 }, A1, v, 8)!;
    expect(r.scale).toBeCloseTo(scale, 4);
    expect(r.w * r.h).toBeGreaterThanOrEqual(pixels * 0.999);
    expect(r.w * r.h).toBeLessThanOrEqual(pixels * 1.001 + r.w + r.h);
  });

  it('asks no detail when the page is out of sight', () => {
    expect(detailRegion({ zoom: 1, x: 5000, y: 0 }, A1, { w: 1000, h: 800 }, 1)).toBeNull();
  });

  it('restores a place with the remembered point at the centre, clamped', () => {
    expect(startView(A1, { w: 1000, h: 800 }, { zoom: 2, cx: 100, cy: 100 })).toEqual({ zoom: 2, x: 300, y: 200 });
    expect(startView(A1, { w: 1000, h: 800 }, { zoom: 1, cx: 5000, cy: 0 }).x).toBe(80 - 2384);
  });
});

describe('wheel, pan and focus', () => {
  const v = { w: 1000, h: 800 };
  const view = { zoom: 0.5, x: 100, y: 100 };
  const step = (deltaY: number, more: object = {}, wheel: 'zoom' | 'scroll' = 'zoom') =>
    wheelView(view, { deltaX: 0, deltaY, deltaMode: 0, ctrlKey: false, shiftKey: false, px: 300, py: 200, ...more }, wheel, A1, v);

  it.each([
    ['wheel down zooms out', step(100), 0.5 * Math.exp(-0.18), 100, 100],
    ['wheel up zooms in', step(-100), 0.5 * 1.19722, 100, 100],
    ['scroll setting pans', step(100, {}, 'scroll'), 0.5, 100, 0],
    ['trackpad pans in zoom setting', step(12.5), 0.5, 100, 87.5],
    ['trackpad with Ctrl zooms', step(12.5, { ctrlKey: true }), 0.5 * Math.exp(-0.125), 100, 100],
    ['Shift scrolls sideways', step(100, { shiftKey: true }), 0.5, 0, 100],
  ])('%s', (_name, got, zoom, x, y) => {
    expect(got.zoom).toBeCloseTo(zoom, 4);
    if (zoom === 0.5) expect([got.x, got.y]).toEqual([x, y]);
    else {
      // The page point under the pointer stays under it.
      expect((300 - got.x) / got.zoom).toBeCloseTo((300 - view.x) / view.zoom, 6);
      expect((200 - got.y) / got.zoom).toBeCloseTo((200 - view.y) / view.zoom, 6);
    }
  });

  it('never leaves less than 80 pixels of the page inside', () => {
    expect(clampPan({ zoom: 1, x: 5000, y: -5000 }, A1, v)).toEqual({ zoom: 1, x: 920, y: 80 - 1684 });
  });

  it('centres a focus rectangle, zooming only when asked or when it does not fit', () => {
    const rect: [number, number, number, number] = [100, 100, 50, 50];
    expect(focusView({ zoom: 1, x: 0, y: 0 }, rect, v, false)).toEqual({ zoom: 1, x: 375, y: 275 });
    expect(focusView({ zoom: 1, x: 0, y: 0 }, rect, v, true).zoom).toBe(4);
    expect(focusView({ zoom: 1, x: 0, y: 0 }, [0, 0, 2000, 100], v, false).zoom).toBeCloseTo(0.225, 6);
  });
});

describe('fits through resizes', () => {
  // An A1 sheet turned a quarter shows 1684 × 2384 points; a 36 × 24 in sheet 2592 × 1728.
  const A1_TURNED = { w: 1684, h: 2384 };
  const ARCH_D = { w: 2592, h: 1728 };
  const before = { w: 1400, h: 900 };
  const after = { w: 900, h: 1300 };

  it.each([
    ['A1 turned a quarter', A1_TURNED],
    ['36 × 24 in', ARCH_D],
  ])('fits the %s sheet again for the new size, centred', (_name, sheet) => {
    const fitted = startView(sheet, before, null);
    expect(fitOf(fitted)).toBe('page');
    const next = refitView(fitted, sheet, after)!;
    const zoom = Math.min((after.w - 56) / sheet.w, (after.h - 56) / sheet.h);
    expect(next.zoom).toBeCloseTo(zoom, 9);
    expect(next.x).toBeCloseTo((after.w - sheet.w * zoom) / 2, 9);
    expect(next.y).toBeCloseTo((after.h - sheet.h * zoom) / 2, 9);
    expect(fitOf(next)).toBe('page');
  });

  it.each([
    ['A1 turned a quarter', A1_TURNED],
    ['36 × 24 in', ARCH_D],
  ])('fits the width of the %s sheet again and keeps the row shown at the top', (_name, sheet) => {
    const scrolled = keepFit(fitWidthView(sheet, before), {
      ...fitWidthView(sheet, before),
      y: 28 - 400 * ((before.w - 56) / sheet.w),
    });
    expect(fitOf(scrolled)).toBe('width');
    const next = refitView(scrolled, sheet, after)!;
    const zoom = (after.w - 56) / sheet.w;
    expect(next.zoom).toBeCloseTo(zoom, 9);
    expect(next.x).toBeCloseTo(28, 9);
    // Page row 400 stays at the top margin.
    expect((28 - next.y) / next.zoom).toBeCloseTo(400, 9);
    expect(fitOf(next)).toBe('width');
  });

  it.each([
    ['a restored place', () => startView(A1_TURNED, before, { zoom: 0.7, cx: 800, cy: 1200 })],
    ['a wheel zoom after the fit', () =>
      wheelView(startView(ARCH_D, before, null), { deltaX: 0, deltaY: -100, deltaMode: 0, ctrlKey: false, shiftKey: false, px: 700, py: 450 }, 'zoom', ARCH_D, before)],
    ['a focus on a rectangle', () => focusView(startView(ARCH_D, before, null), [100, 100, 50, 50], before, true)],
  ])('keeps the zoom of %s', (_name, make) => {
    const view = make();
    expect(fitOf(view)).toBeNull();
    expect(refitView(view, ARCH_D, after)).toBeNull();
  });

  it('keeps the fit through a pan, not through a zoom', () => {
    const fitted = startView(ARCH_D, before, null);
    const step = { deltaX: 0, deltaY: 30.5, deltaMode: 0, ctrlKey: false, shiftKey: false, px: 700, py: 450 };
    expect(fitOf(wheelView(fitted, step, 'scroll', ARCH_D, before))).toBe('page');
    expect(fitOf(wheelView(fitted, { ...step, ctrlKey: true }, 'scroll', ARCH_D, before))).toBeNull();
  });
});

describe('rail, texts and lines', () => {
  it('sizes rail boxes and thumbnails', () => {
    const { boxes, height } = railBoxes([A4, { w: 100, h: 200 }]);
    expect(boxes[0].w).toBeCloseTo(136, 6);
    expect(boxes[0].h).toBeCloseTo(192.46, 2);
    expect(thumbWidth(boxes[0], 2)).toBe(272);
    expect(boxes[1]).toEqual({ top: 10 + boxes[0].h + 40, w: 102, h: 204 });
    expect(height).toBeCloseTo(boxes[1].top + 204 + 50, 6);
  });

  it('drops the oldest thumbnails at 24 MiB', () => {
    const cache = new ThumbCache<{ width: number; height: number }>();
    const big = { width: 1024, height: 1024 }; // 4 MiB each
    for (let i = 0; i < 7; i++) cache.add(String(i), big);
    expect(cache.get('0')).toBeUndefined();
    expect(cache.get('1')).toBeUndefined();
    expect(cache.get('6')).toBe(big);
    expect(cache.bytes).toBe(5 * 4 * 1024 * 1024);
  });

  it('lists the held thumbnails of one page with their revision and width', () => {
    const cache = new ThumbCache<{ width: number; height: number }>();
    const a = { width: 136, height: 96 };
    const b = { width: 272, height: 193 };
    cache.add(ThumbCache.key(1, 7, 0, 136), a);
    cache.add(ThumbCache.key(1, 7, 2, 272), b);
    cache.add(ThumbCache.key(1, 70, 0, 136), a);
    cache.add(ThumbCache.key(11, 7, 0, 136), a);
    expect(cache.entriesOf(1, 7)).toEqual([
      { rev: 0, width: 136, picture: a },
      { rev: 2, width: 272, picture: b },
    ]);
  });

  it.each([
    [1023, '1023 bytes'],
    [1536, '2 KB'],
    [5_242_880, '5.00 MB'],
    [10_485_760, '10.0 MB'],
    [2 * 1_073_741_824, '2.00 GB'],
  ])('shows %i bytes as %s', (n, text) => expect(formatFileSize(n)).toBe(text));

  it.each([
    [1.37, 137, true],
    [2, 200, false],
  ])('zoom %f shows %i%% (extra option: %s)', (zoom, current, extra) =>
    expect(zoomPercents(zoom)).toEqual({ current, extra }));

  it('groups word boxes into lines', () => {
    const words = [10, 10, 30, 10, 45, 11, 30, 10, 300, 10, 30, 10, 10, 40, 30, 10];
    expect(wordLines(words, [0, 0, 400, 100])).toEqual([
      [10, 10, 65, 11],
      [300, 10, 30, 10],
      [10, 40, 30, 10],
    ]);
  });
});

describe('best held picture standing in for a page', () => {
  // Pictures of an A1 sheet (2384 × 1684 points) at revision 3, named by where they were held.
  const held = (name: string, rev: number, width: number, w = A1.w, h = A1.h) => ({
    rev,
    width,
    height: Math.ceil((h * width) / w),
    picture: name,
  });
  const a1 = { ...A1, rev: 3 };
  const turned = { w: A1.h, h: A1.w, rev: 4 };

  it.each([
    ['nothing held', [], a1, null],
    ['the widest of the present revision', [held('thumb', 3, 272), held('sheet', 3, 4096), held('doc', 3, 1344)], a1, 'sheet'],
    ['the present revision before a wider older one', [held('old sheet', 2, 4096), held('thumb', 3, 272)], a1, 'thumb'],
    ['an older revision of the same shape when nothing newer', [held('old thumb', 1, 136), held('old doc', 2, 1344)], a1, 'old doc'],
    ['never a picture of the page before it was turned', [held('before the turn', 3, 4096)], turned, null],
    ['the turned picture over the unturned one', [held('before', 3, 4096), held('after', 4, 136, A1.h, A1.w)], turned, 'after'],
    ['never a picture of another shape (a new crop box)', [held('uncropped', 3, 1344, 2384, 1800)], a1, null],
    ['an A4 page whose picture height was rounded up', [held('a4', 0, 896, 595, 842)], { w: 595, h: 842, rev: 0 }, 'a4'],
  ])('picks %s', (_what, candidates, page, expected) => {
    expect(bestHeldPicture(candidates, page)?.picture ?? null).toBe(expected);
  });

  const widths = [held('thumb', 3, 272), held('doc', 3, 1344), held('sheet', 3, 4096), held('old', 2, 2048)];
  it.each([
    [200, 'thumb'],
    [272, 'thumb'],
    [1000, 'doc'],
    [1345, 'sheet'],
    [6000, 'sheet'],
  ])('for a picture shown %i pixels wide picks the narrowest held one that is wide enough, else the widest (%s)', (wanted, expected) => {
    expect(bestHeldPicture(widths, a1, wanted)?.picture).toBe(expected);
  });
});
