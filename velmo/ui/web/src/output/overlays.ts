// The markups of a sheet as pictures the back end lays over the page picture:
// the highlights (blended with multiply, so the drawing shows through) and
// everything else, each a transparent PNG of the picture's size.
import type { PictureOverlay, Rect } from '../engine';
import { pageMarkups } from '../markup/editing';
import { markupsSvg } from '../markup/shapes';
import type { DocState } from '../store';

/** The pixel size of a picture of `region` at `scale` pixels per point. */
export const pixelSize = (region: Rect, scale: number): [number, number] => [
  Math.max(1, Math.round(region[2] * scale)),
  Math.max(1, Math.round(region[3] * scale)),
];

/** An SVG document of the given pixel size showing `region` of the page. */
export function layerSvg(content: string, region: Rect, size: [number, number]): string {
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size[0]}" height="${size[1]}" ` +
    `viewBox="${region.join(' ')}" preserveAspectRatio="none">${content}</svg>`
  );
}

async function rasterise(svg: string, size: [number, number]): Promise<string> {
  const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    const canvas = document.createElement('canvas');
    [canvas.width, canvas.height] = size;
    const g = canvas.getContext('2d');
    if (!g) throw new Error('no canvas to draw the markups on');
    g.drawImage(img, 0, 0, size[0], size[1]);
    return canvas.toDataURL('image/png').replace(/^data:image\/png;base64,/, '');
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The overlays of sheet `index` at `scale`, for the clip or the whole page; none when it has no markups. */
export async function overlaysFor(doc: DocState, index: number, scale: number, clip: Rect | null = null): Promise<PictureOverlay[]> {
  const markups = pageMarkups(doc.markups, index, doc.pages.length);
  if (!markups.length) return [];
  const page = doc.pages[index];
  const region: Rect = clip ?? [0, 0, page.w, page.h];
  const size = pixelSize(region, scale);
  const layers: PictureOverlay[] = [];
  for (const multiply of [true, false]) {
    const content = markupsSvg(markups, multiply);
    if (!content) continue;
    layers.push({ png: await rasterise(layerSvg(content, region, size), size), multiply });
  }
  return layers;
}
