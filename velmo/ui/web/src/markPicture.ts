// A watermark picture as the marks dialogs send it: read from a chosen file,
// then redrawn at most 1600 px on its longer side and faded by the opacity.
import { fittedPictureSize } from './docTools';

/** The picture redrawn with its longer side at most 1600 px and faded by the opacity, as Base64 PNG. */
export function fadedPng(picture: HTMLImageElement, opacity: number): string {
  const [w, h] = fittedPictureSize(picture.naturalWidth, picture.naturalHeight);
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const g = canvas.getContext('2d');
  if (!g) throw new Error('This window cannot draw pictures.');
  g.globalAlpha = Math.min(1, Math.max(0.02, opacity));
  g.drawImage(picture, 0, 0, w, h);
  const url = canvas.toDataURL('image/png');
  return url.slice(url.indexOf(',') + 1);
}

/** The chosen file as a decoded picture; fails when the window cannot decode it. */
export function readPicture(file: Blob): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const picture = new Image();
    picture.onload = () => resolve(picture);
    picture.onerror = () => reject(new Error('unreadable'));
    picture.src = url;
  });
}
