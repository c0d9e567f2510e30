import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { BitmapCache, type Closable } from './bitmapCache';
import {
  bestBitmap,
  bitmapKey,
  cachedBitmap,
  closePdf,
  heldCloseUp,
  mainCache,
  requestCloseUp,
  requestBitmap,
  searchChunk,
  stats,
  thumbCache,
} from './bridge';
import { mockOpen, mockPageCount, mockSearch } from './browserMock';
import { fakeShell } from '../testing/fakeShell';

// jsdom has neither pixel buffers nor bitmaps: these stand in, counting releases.
const closed: string[] = [];
beforeAll(() => {
  class FakeImageData {
    constructor(readonly data: Uint8ClampedArray, readonly width: number, readonly height: number) {}
  }
  vi.stubGlobal('ImageData', FakeImageData);
  vi.stubGlobal('createImageBitmap', async (d: FakeImageData) => ({ width: d.width, height: d.height, close: () => closed.push(`${d.width}`) }));
});

/** A render reply of the given size. */
function reply(w: number, h: number): ArrayBuffer {
  const out = new Uint8Array(8 + w * h * 4);
  const head = new DataView(out.buffer);
  head.setUint32(0, w, true);
  head.setUint32(4, h, true);
  return out.buffer;
}

const page = { uid: 5, rev: 0, w: 595, h: 842 };

beforeEach(() => {
  fakeShell.reset();
  closed.length = 0;
  mainCache.dropDoc(7);
  mainCache.dropDoc(17);
  thumbCache.dropDoc(7);
});
afterEach(() => vi.useRealTimers());

const fakeBitmap = (name: string) => ({ close: () => closed.push(name) });
const entry = (name: string, w: number, bytes = w * 4) => ({ bmp: fakeBitmap(name), w, h: 1, bytes });

describe('the bitmap cache', () => {
  it('evicts the least recently used until it is within budget, releasing what it drops', () => {
    const cache = new BitmapCache<Closable>(100);
    cache.put('a', entry('a', 10, 40));
    cache.put('b', entry('b', 10, 40));
    cache.get('a'); // a is now the newer of the two
    cache.put('c', entry('c', 10, 40));
    expect([...cache.map.keys()]).toEqual(['a', 'c']);
    expect(cache.bytes).toBe(80);
    expect(closed).toEqual(['b']);
  });

  it('keeps an entry larger than the whole budget and drops every older one', () => {
    const cache = new BitmapCache<Closable>(100);
    cache.put('a', entry('a', 10, 40));
    cache.put('b', entry('b', 10, 40));
    cache.put('huge', entry('huge', 10, 500));
    expect([...cache.map.keys()]).toEqual(['huge']);
    expect(cache.bytes).toBe(500);
  });

  it('finds the widest bitmap of a page revision, the older of equal widths, without touching recency', () => {
    const cache = new BitmapCache<Closable>(1e9);
    const older = entry('old', 1200);
    cache.put('1:5:0:m:600', entry('600', 600));
    cache.put('1:5:0:m:1200', older);
    cache.put('1:5:0:m:1200x', entry('same', 1200));
    cache.put('1:5:1:m:1800', entry('next rev', 1800));
    cache.put('1:5:0:t:1900', entry('thumb', 1900));
    expect(cache.best('1:5:0:m:')).toBe(older);
    expect([...cache.map.keys()][0]).toBe('1:5:0:m:600');
    expect(cache.best('1:5:2:m:')).toBeUndefined();
  });

  it('drops document 7 without touching document 17', () => {
    const cache = new BitmapCache<Closable>(1e9);
    for (const key of ['7:1:0:m:640', '7:2:0:t:128', '17:1:0:m:640', '71:1:0:m:64']) cache.put(key, entry(key, 64));
    cache.dropDoc(7);
    expect([...cache.map.keys()]).toEqual(['17:1:0:m:640', '71:1:0:m:64']);
    expect(closed.sort()).toEqual(['7:1:0:m:640', '7:2:0:t:128']);
  });
});

describe('page bitmaps through the render command', () => {
  it('sends one render_page for two requests of the same key made before the answer', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    fakeShell.answer('render_page', async () => (await gate, reply(640, 905)));
    const a = requestBitmap(7, page, 640, false);
    const b = requestBitmap(7, page, 640, false);
    release();
    const [ea, eb] = await Promise.all([a, b]);
    expect(fakeShell.called('render_page')).toEqual([{ doc: 7, uid: 5, width: 640, thumb: false }]);
    expect(ea).toBe(eb);
    expect(ea).toMatchObject({ w: 640, h: 905, bytes: 640 * 905 * 4 });
    expect(cachedBitmap(7, page, 640, false)).toBe(ea);
    expect(mainCache.map.has(bitmapKey(7, page, 640, false))).toBe(true);
    // The same key again is answered from the cache.
    await requestBitmap(7, page, 640, false);
    expect(fakeShell.called('render_page')).toHaveLength(1);
  });

  it('sends a thumbnail only once the page view has its render of the same page revision', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    fakeShell.answer('render_page', async (a) => (a.thumb || (await gate), reply(a.width as number, 2)));
    const main = requestBitmap(7, page, 1216, false);
    const thumb = requestBitmap(7, page, 128, true);
    const otherPage = requestBitmap(7, { ...page, uid: 6 }, 128, true);
    await otherPage;
    expect(fakeShell.called('render_page').map((a) => [a.uid, a.width])).toEqual([[5, 1216], [6, 128]]);
    release();
    await Promise.all([main, thumb]);
    expect(fakeShell.called('render_page').map((a) => [a.uid, a.width])).toEqual([[5, 1216], [6, 128], [5, 128]]);
  });

  it('keeps main-view and thumbnail bitmaps apart', async () => {
    fakeShell.answer('render_page', (a) => reply(a.width as number, 2));
    await requestBitmap(7, page, 128, true);
    expect(cachedBitmap(7, page, 128, true)).toBeTruthy();
    expect(cachedBitmap(7, page, 128, false)).toBeUndefined();
    expect(thumbCache.map.has('7:5:0:t:128')).toBe(true);
  });

  it('retries a skipped render once after 120 ms while the page is still wanted', async () => {
    vi.useFakeTimers();
    let calls = 0;
    fakeShell.answer('render_page', () => {
      calls += 1;
      if (calls === 1) throw 'skipped';
      return reply(64, 90);
    });
    const before = { ...stats };
    const result = requestBitmap(7, page, 64, false, () => true);
    await vi.advanceTimersByTimeAsync(119);
    expect(calls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toMatchObject({ w: 64, h: 90 });
    expect(calls).toBe(2);
    expect(stats.retried).toBe(before.retried + 1);
    expect(stats.skipped).toBe(before.skipped + 1);
  });

  it.each([
    ['no callback', undefined],
    ['a callback that says no', () => false],
  ])('gives null and sends nothing more after a skip with %s', async (_, stillWanted) => {
    vi.useFakeTimers();
    fakeShell.answer('render_page', () => {
      throw 'skipped';
    });
    const retried = stats.retried;
    const result = requestBitmap(7, page, 128, false, stillWanted);
    await vi.advanceTimersByTimeAsync(500);
    expect(await result).toBeNull();
    expect(fakeShell.called('render_page')).toHaveLength(1);
    expect(stats.retried).toBe(retried);
  });

  it('treats a failed render and a short reply as no bitmap, with a warning, and retries only once', async () => {
    vi.useFakeTimers();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const answers = [() => { throw 'page not found'; }, () => reply(64, 90).slice(0, 100)];
    fakeShell.answer('render_page', () => answers.shift()!());
    const result = requestBitmap(7, page, 192, false, () => true);
    await vi.advanceTimersByTimeAsync(200);
    expect(await result).toBeNull();
    expect(fakeShell.called('render_page')).toHaveLength(2);
    expect(warn).toHaveBeenCalledWith('render', 7, 5, 'page not found');
    expect(warn).toHaveBeenCalledTimes(2);
    warn.mockRestore();
  });

  it('logs at most 50 skips while it keeps counting them', async () => {
    fakeShell.answer('render_page', () => {
      throw 'skipped';
    });
    const skipped = stats.skipped;
    for (let w = 64; w <= 64 * 60; w += 64) await requestBitmap(7, page, w, false);
    expect(stats.skipped).toBe(skipped + 60);
    expect(stats.log).toHaveLength(50);
    expect(stats.log[0]).toMatch(/^skip m5@\d+$/);
    expect(window.__qzstats).toBe(stats);
  });

  it('offers the widest cached width of a page until its revision changes', async () => {
    fakeShell.answer('render_page', (a) => reply(a.width as number, 1));
    await requestBitmap(7, page, 600, false);
    await requestBitmap(7, page, 1200, false);
    expect(bestBitmap(7, page, false)?.w).toBe(1200);
    expect(bestBitmap(7, { ...page, rev: 1 }, false)).toBeUndefined();
  });

  it('closing a document drops its bitmaps at once and a render still under way lands in the cache', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    fakeShell.answer('render_page', async (a) => (a.uid === 6 && (await gate), reply(64, 1)));
    await requestBitmap(17, page, 64, false);
    const late = requestBitmap(7, { ...page, uid: 6 }, 64, false);
    await requestBitmap(7, page, 128, false).catch(() => null);
    closePdf(7);
    expect(cachedBitmap(17, page, 64, false)).toBeTruthy();
    expect([...mainCache.map.keys()].some((k) => k.startsWith('7:'))).toBe(false);
    expect(fakeShell.called('close_pdf')).toEqual([{ doc: 7 }]);
    release();
    expect(await late).toBeTruthy();
  });
});

describe('searching', () => {
  it('sends find_text with both options false unless given', async () => {
    fakeShell.answer('find_text', () => ({ hits: [], next: 40, total: 80 }));
    await searchChunk(3, 'plan', 0, 40);
    await searchChunk(3, 'plan', 40, 40, { matchCase: true });
    expect(fakeShell.called('find_text')).toEqual([
      { doc: 3, query: 'plan', from: 0, count: 40, matchCase: false, wholeWord: false },
      { doc: 3, query: 'plan', from: 40, count: 40, matchCase: true, wholeWord: false },
    ]);
  });
});

describe('the browser stand-in', () => {
  it.each([
    ['C:\\files\\report-3p.pdf', 3],
    ['/home/ann/plan.pdf', 24],
    ['/x/2020/a-12p-b.pdf', 12],
  ])('gives %s %i pages', (path, n) => expect(mockPageCount(path)).toBe(n));

  it('opens landscape pages at every ninth from the fifth and finds "page" in any letter case on each page of the range', async () => {
    const doc = await mockOpen('/tmp/long-50p.pdf');
    expect(doc.pages.filter((p) => p.w > p.h).map((p) => p.uid)).toEqual([5, 14, 23, 32, 41, 50]);
    const found = mockSearch(doc.id, '  PaGe ', 40, 40);
    expect(found.next).toBe(50);
    expect(found.total).toBe(50);
    expect(found.hits.map((h) => h.page)).toEqual([40, 41, 42, 43, 44, 45, 46, 47, 48, 49]);
    expect(found.hits[0]).toEqual({ uid: 41, page: 40, rects: [[48, 50, 60, 24]] });
    expect(mockSearch(doc.id, 'pages', 0, 40).hits).toEqual([]);
  });
});

describe('close-ups of a part of a page', () => {
  const sheet = { uid: 9, rev: 0, w: 2592, h: 1728 };
  const part = { x: 1024, y: 512, w: 1792, h: 1280 };

  it('asks for the part once, keeps it apart from whole pages and finds it for any view inside it', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    fakeShell.answer('render_page', async (a) => (await gate, reply((a.rect as number[])[2], (a.rect as number[])[3])));
    const a = requestCloseUp(7, sheet, 10368, part);
    const b = requestCloseUp(7, sheet, 10368, part);
    release();
    const [ea, eb] = await Promise.all([a, b]);
    expect(ea).toBe(eb);
    expect(fakeShell.called('render_page')).toEqual([{ doc: 7, uid: 9, width: 10368, thumb: false, rect: [1024, 512, 1792, 1280] }]);
    expect(mainCache.map.has('7:9:0:r:10368:1024,512,1792,1280')).toBe(true);
    // The widest whole page is not a close-up, however wide.
    expect(bestBitmap(7, sheet, false)).toBeUndefined();
    expect(heldCloseUp(7, sheet, 10368, { x: 1280, y: 768, w: 1024, h: 512 })).toMatchObject({ whole: true, held: { rect: part } });
    // A view reaching past it gets it as a part, and nothing at another width or revision.
    expect(heldCloseUp(7, sheet, 10368, { x: 2560, y: 512, w: 1024, h: 512 })).toMatchObject({ whole: false, held: { rect: part } });
    expect(heldCloseUp(7, sheet, 10368, { x: 4096, y: 0, w: 256, h: 256 })).toBeNull();
    expect(heldCloseUp(7, sheet, 10432, part)).toBeNull();
    expect(heldCloseUp(7, { ...sheet, rev: 1 }, 10368, part)).toBeNull();
    closePdf(7);
    expect(heldCloseUp(7, sheet, 10368, part)).toBeNull();
  });

  it('tries a skipped close-up once more while it is still wanted', async () => {
    vi.useFakeTimers();
    const answers = [() => { throw 'skipped'; }, () => reply(256, 256)];
    fakeShell.answer('render_page', () => answers.shift()!());
    const result = requestCloseUp(7, sheet, 10368, { x: 0, y: 0, w: 256, h: 256 }, () => true);
    await vi.advanceTimersByTimeAsync(120);
    expect(await result).toMatchObject({ w: 256, h: 256 });
    expect(fakeShell.called('render_page')).toHaveLength(2);
  });
});
