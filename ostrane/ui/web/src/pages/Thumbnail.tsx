// A page's thumbnail picture, drawn from the thumbnail cache or asked for
// while it is still shown; the rail and the page organiser use it, and each
// declares which thumbnails it shows.
import { useEffect, useRef } from 'react';
import { cachedBitmap, requestBitmap, setWanted, type BitmapEntry, type PageRef } from '../base/bridge';

interface ThumbnailProps {
  doc: number;
  page: PageRef;
  /** Bitmap width asked of the engine. */
  bitmapWidth: number;
  /** Shown size in CSS pixels. */
  width: number;
  height: number;
}

function drawInto(canvas: HTMLCanvasElement | null, entry: BitmapEntry): void {
  if (!canvas) return;
  canvas.width = entry.w;
  canvas.height = entry.h;
  canvas.getContext('2d')?.drawImage(entry.bmp, 0, 0);
}

export function Thumbnail({ doc, page, bitmapWidth, width, height }: ThumbnailProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const held = cachedBitmap(doc, page, bitmapWidth, true);
    if (held) return void drawInto(canvas.current, held);
    let live = true;
    void requestBitmap(doc, page, bitmapWidth, true, () => live).then((entry) => {
      if (live && entry) drawInto(canvas.current, entry);
    });
    return () => {
      live = false;
    };
  }, [doc, page.uid, page.rev, bitmapWidth]);
  return <canvas ref={canvas} className="thumb-picture block" style={{ width, height }} />;
}

/** Tells the back end which thumbnails a view shows, whenever that set changes. */
export function useWantedThumbnails(doc: number, uids: number[]): void {
  const key = uids.join(',');
  useEffect(() => {
    setWanted(doc, true, key ? key.split(',').map(Number) : []);
  }, [doc, key]);
  // A view that goes away wants none of its thumbnails any more.
  useEffect(() => () => setWanted(doc, true, []), [doc]);
}
