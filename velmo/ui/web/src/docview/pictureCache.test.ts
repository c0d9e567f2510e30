import { describe, expect, it } from 'vitest';
import { forgetPictures, PAGE_PICTURE_BUDGET, pagePictures, PictureCache, sheetPictures, type CachedPicture } from './pictureCache';

/** A stand-in bitmap that records being released, w × h pixels. */
function picture(w: number, h: number): CachedPicture & { closed: () => boolean } {
  let closed = false;
  const bitmap = { width: w, height: h, close: () => (closed = true) } as unknown as ImageBitmap;
  return { bitmap, w, h, closed: () => closed };
}

const key = (uid: number, width = 100, doc = 1, rev = 0) => ({ doc, uid, rev, width });

describe('page picture cache', () => {
  it('keeps 160 MiB', () => {
    expect(PAGE_PICTURE_BUDGET).toBe(160 * 1024 * 1024);
  });

  it('drops the oldest stored entries until the sum fits, never the one just stored', () => {
    // Each picture is 400 bytes; the budget holds two and a half.
    const cache = new PictureCache(1000);
    const a = picture(10, 10);
    const b = picture(10, 10);
    const c = picture(10, 10);
    cache.set(key(1), a);
    cache.set(key(2), b);
    expect(cache.bytes).toBe(800);
    cache.set(key(3), c);
    expect(cache.has(key(1))).toBe(false);
    expect(a.closed()).toBe(true);
    expect(cache.keys().map((k) => k.uid)).toEqual([2, 3]);
    expect(cache.bytes).toBe(800);

    // One picture larger than the budget stays alone.
    const huge = picture(100, 100);
    cache.set(key(4), huge);
    expect(cache.keys().map((k) => k.uid)).toEqual([4]);
    expect(huge.closed()).toBe(false);
    expect([b.closed(), c.closed()]).toEqual([true, true]);
  });

  it('orders by first storing: storing a key again releases the old bitmap and keeps its place', () => {
    const cache = new PictureCache(1000);
    const first = picture(10, 10);
    cache.set(key(1), first);
    cache.set(key(2), picture(10, 10));
    const again = picture(10, 10);
    cache.set(key(1), again);
    expect(first.closed()).toBe(true);
    expect(cache.bytes).toBe(800);
    cache.set(key(3), picture(10, 10));
    // Key 1 was first stored first, so it goes first although it was stored again last.
    expect(cache.keys().map((k) => k.uid)).toEqual([2, 3]);
    expect(again.closed()).toBe(true);
  });

  it('finds the best stand-in: the first entry of the page, replaced by a wider one of the same revision', () => {
    const cache = new PictureCache(1e9);
    cache.set({ doc: 1, uid: 5, rev: 0, width: 128 }, picture(128, 10));
    cache.set({ doc: 1, uid: 5, rev: 1, width: 64 }, picture(64, 10));
    cache.set({ doc: 1, uid: 5, rev: 1, width: 256 }, picture(256, 10));
    cache.set({ doc: 1, uid: 5, rev: 0, width: 1024 }, picture(1024, 10));
    cache.set({ doc: 2, uid: 5, rev: 1, width: 2048 }, picture(2048, 10));
    // Other revisions only ever stand in as the first entry found.
    expect(cache.placeholder({ doc: 1, uid: 5, rev: 1 })?.key.width).toBe(256);
    expect(cache.placeholder({ doc: 1, uid: 5, rev: 7 })?.key).toEqual({ doc: 1, uid: 5, rev: 0, width: 128 });
    expect(cache.placeholder({ doc: 1, uid: 6, rev: 0 })).toBeNull();
  });

  it("forgets a closed document's pictures only", () => {
    const cache = new PictureCache(1e9);
    const mine = picture(10, 10);
    cache.set(key(1, 64, 1), mine);
    cache.set(key(1, 64, 2), picture(10, 10));
    cache.forgetDoc(1);
    expect(mine.closed()).toBe(true);
    expect(cache.keys()).toEqual([key(1, 64, 2)]);
    expect(cache.bytes).toBe(400);
  });

  it('lists every held picture of one page, in any revision and width', () => {
    const cache = new PictureCache(1e9);
    cache.set({ doc: 1, uid: 5, rev: 0, width: 128 }, picture(128, 10));
    cache.set({ doc: 1, uid: 6, rev: 0, width: 128 }, picture(128, 10));
    cache.set({ doc: 1, uid: 5, rev: 2, width: 64 }, picture(64, 5));
    cache.set({ doc: 2, uid: 5, rev: 0, width: 128 }, picture(128, 10));
    expect(cache.entriesOf(1, 5).map((e) => [e.key.rev, e.picture.w])).toEqual([
      [0, 128],
      [2, 64],
    ]);
    expect(cache.entriesOf(3, 5)).toEqual([]);
  });

  it('drops the sheet view\'s held pictures of a closed document with the document view\'s', () => {
    const held = picture(10, 10);
    const shown = picture(10, 10);
    sheetPictures.set(key(1, 10, 41), held);
    pagePictures.set(key(1, 10, 41), shown);
    sheetPictures.set(key(1, 10, 42), picture(10, 10));
    forgetPictures(41);
    expect([held.closed(), shown.closed()]).toEqual([true, true]);
    expect(sheetPictures.entriesOf(41, 1)).toEqual([]);
    expect(pagePictures.entriesOf(41, 1)).toEqual([]);
    expect(sheetPictures.entriesOf(42, 1)).toHaveLength(1);
    forgetPictures(42);
  });
});
