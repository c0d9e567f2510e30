// A memory-bounded store of decoded page bitmaps. The map's insertion order is
// the recency order (least recently used first); going over the budget evicts
// from that end and releases the bitmaps at once.

export interface Closable {
  close(): void;
}

export interface BitmapEntry<B extends Closable = ImageBitmap> {
  bmp: B;
  w: number;
  h: number;
  /** w × h × 4, what the entry costs against the budget. */
  bytes: number;
}

export class BitmapCache<B extends Closable = ImageBitmap> {
  readonly map = new Map<string, BitmapEntry<B>>();
  bytes = 0;

  constructor(readonly budget: number) {}

  /** The entry under the key, which becomes the most recently used. */
  get(key: string): BitmapEntry<B> | undefined {
    const entry = this.map.get(key);
    if (entry) {
      this.map.delete(key);
      this.map.set(key, entry);
    }
    return entry;
  }

  /** Adds the entry as the most recent; older entries go while over budget, never this one. */
  put(key: string, entry: BitmapEntry<B>): void {
    if (this.map.has(key)) this.remove(key);
    this.map.set(key, entry);
    this.bytes += entry.bytes;
    for (const k of this.map.keys()) {
      if (this.bytes <= this.budget || k === key) break;
      this.remove(k);
    }
  }

  /** The widest entry whose key starts with the page prefix; among equal widths the older. Recency stays. */
  best(prefix: string): BitmapEntry<B> | undefined {
    let best: BitmapEntry<B> | undefined;
    for (const [k, entry] of this.map) if (k.startsWith(prefix) && (!best || entry.w > best.w)) best = entry;
    return best;
  }

  /** Drops every entry of one document. */
  dropDoc(doc: number): void {
    const prefix = `${doc}:`;
    for (const k of [...this.map.keys()]) if (k.startsWith(prefix)) this.remove(k);
  }

  private remove(key: string): void {
    const entry = this.map.get(key);
    if (!entry) return;
    this.map.delete(key);
    this.bytes -= entry.bytes;
    entry.bmp.close();
  }
}
