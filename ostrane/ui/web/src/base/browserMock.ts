// The stand-in back end of a plain browser (no desktop shell): a few documents
// of grey bars, so that the page can be worked on with the Vite server alone.
import { blankDocState, type DocState, type PageInfo } from './records';

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface MockHit {
  uid: number;
  page: number;
  rects: [number, number, number, number][];
}

const docs = new Map<number, DocState>();
let next = 1;

/** The page count written before a "p" in the path ("sample-24p.pdf"), else 24. */
export function mockPageCount(path: string): number {
  const digits = /(\d+)p/.exec(path)?.[1];
  return digits ? Number(digits) : 24;
}

/** Portrait A4 pages, with every ninth from the fifth turned landscape. */
export function mockPages(count: number): PageInfo[] {
  return Array.from({ length: count }, (_, i) =>
    i % 9 === 4 ? { uid: i + 1, rev: 0, w: 842, h: 595 } : { uid: i + 1, rev: 0, w: 595, h: 842 });
}

export async function mockOpen(path: string): Promise<DocState> {
  await wait(120);
  const doc = blankDocState(next++, path, mockPages(mockPageCount(path)));
  docs.set(doc.id, doc);
  return doc;
}

/** A page picture in the render reply's own form: width, height, then RGBA rows. */
/** The page drawn `width` wide, or only the part `rect` ([x, y, w, h] in its pixels) of it. */
export async function mockRender(doc: number, uid: number, width: number, rect?: readonly number[]): Promise<ArrayBuffer> {
  await wait(30);
  const pages = docs.get(doc)?.pages ?? [];
  const index = pages.findIndex((p) => p.uid === uid);
  if (index < 0) throw new Error('page not found');
  const page = pages[index];
  const height = Math.round((width * page.h) / page.w);
  const [x, y, w, h] = rect ? [rect[0], rect[1], Math.min(rect[2], width - rect[0]), Math.min(rect[3], height - rect[1])] : [0, 0, width, height];
  if (w <= 0 || h <= 0) throw new Error('that part lies outside the page');
  const s = width / page.w;
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const g = canvas.getContext('2d');
  if (!g) throw new Error('no canvas');
  g.translate(-x, -y);
  g.fillStyle = '#fff';
  g.fillRect(0, 0, width, height);
  g.fillStyle = '#181D28';
  g.font = `bold ${20 * s}px "Segoe UI", sans-serif`;
  g.fillText(`Page ${index + 1}`, 48 * s, 70 * s);
  g.fillStyle = '#9aa3b2';
  for (let y = 110; y < page.h - 60; y += 16) g.fillRect(48 * s, y * s, (page.w - 96 - ((7 * y) % 120)) * s, 6 * s);
  const pixels = g.getImageData(0, 0, w, h).data;
  const out = new Uint8Array(8 + pixels.length);
  const head = new DataView(out.buffer);
  head.setUint32(0, w, true);
  head.setUint32(4, h, true);
  out.set(pixels, 8);
  return out.buffer;
}

/** The word "page" is found once on every page; nothing else is. */
export function mockSearch(doc: number, query: string, from: number, count: number) {
  const total = docs.get(doc)?.pages.length ?? 0;
  const end = Math.min(total, from + count);
  const hits: MockHit[] = [];
  if (query.trim().toLowerCase() === 'page') {
    const pages = docs.get(doc)?.pages ?? [];
    for (let i = from; i < end; i++) hits.push({ uid: pages[i].uid, page: i, rects: [[48, 50, 60, 24]] });
  }
  return { hits, next: end, total };
}
