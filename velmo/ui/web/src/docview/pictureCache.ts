// Page pictures kept across panes and visits, within a byte budget. Entries are
// dropped oldest first (in the order their keys were first stored), never the
// one just stored, so a picture always shows once it has been rendered.

export interface CachedPicture {
  bitmap: ImageBitmap | ImageData;
  w: number;
  h: number;
}

export interface PictureKey {
  doc: number;
  uid: number;
  rev: number;
  width: number;
}

/** 160 MiB of pixels for the document view's pictures. */
export const PAGE_PICTURE_BUDGET = 167_772_160;

const keyText = (k: PictureKey): string => `${k.doc}:${k.uid}:${k.rev}:${k.width}`;
const bytesOf = (p: CachedPicture): number => p.w * p.h * 4;

function release(p: CachedPicture): void {
  if ('close' in p.bitmap) p.bitmap.close();
}

export class PictureCache {
  private entries = new Map<string, { key: PictureKey; picture: CachedPicture }>();
  private total = 0;

  constructor(private readonly budget: number) {}

  get(k: PictureKey): CachedPicture | undefined {
    return this.entries.get(keyText(k))?.picture;
  }

  /**
   * The best stand-in while the picture of `k` is rendered: the first cached
   * entry of the same page, replaced by any wider one of the same revision.
   */
  placeholder(k: Omit<PictureKey, 'width'>): { key: PictureKey; picture: CachedPicture } | null {
    let best: { key: PictureKey; picture: CachedPicture } | null = null;
    for (const e of this.entries.values()) {
      if (e.key.doc !== k.doc || e.key.uid !== k.uid) continue;
      if (!best) best = e;
      else if (e.key.rev === k.rev && e.key.width > best.key.width) best = e;
    }
    return best;
  }

  set(k: PictureKey, picture: CachedPicture): void {
    const text = keyText(k);
    const old = this.entries.get(text);
    if (old) {
      // The key keeps its place in the order of first storing.
      this.total -= bytesOf(old.picture);
      if (old.picture.bitmap !== picture.bitmap) release(old.picture);
      old.picture = picture;
    } else {
      this.entries.set(text, { key: k, picture });
    }
    this.total += bytesOf(picture);
    for (const [t, e] of this.entries) {
      if (this.total <= this.budget) break;
      if (t === text) continue;
      this.entries.delete(t);
      this.total -= bytesOf(e.picture);
      release(e.picture);
    }
  }

  /** Drops every picture of a document. */
  forgetDoc(doc: number): void {
    for (const [t, e] of this.entries) {
      if (e.key.doc !== doc) continue;
      this.entries.delete(t);
      this.total -= bytesOf(e.picture);
      release(e.picture);
    }
  }

  /** Every held picture of one page, in any revision and width. */
  entriesOf(doc: number, uid: number): { key: PictureKey; picture: CachedPicture }[] {
    return [...this.entries.values()].filter((e) => e.key.doc === doc && e.key.uid === uid);
  }

  has(k: PictureKey): boolean {
    return this.entries.has(keyText(k));
  }

  get bytes(): number {
    return this.total;
  }

  get size(): number {
    return this.entries.size;
  }

  keys(): PictureKey[] {
    return [...this.entries.values()].map((e) => e.key);
  }
}

/** The one cache of the window, shared by all panes and documents. */
export const pagePictures = new PictureCache(PAGE_PICTURE_BUDGET);

/** 96 MiB: the sheet view's latest whole-page pictures, kept to stand in when a view comes back. */
export const SHEET_PICTURE_BUDGET = 100_663_296;

/**
 * Whole-page pictures the sheet view has drawn, held after it goes away so
 * that the next sheet or document view of the page has something to show
 * while its own picture renders. Never drawn as a sheet's main picture.
 */
export const sheetPictures = new PictureCache(SHEET_PICTURE_BUDGET);

/** Called when a document closes: its pictures go. */
export function forgetPictures(doc: number): void {
  pagePictures.forgetDoc(doc);
  sheetPictures.forgetDoc(doc);
}
