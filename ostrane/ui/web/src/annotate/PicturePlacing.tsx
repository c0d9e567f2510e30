// Placing a picture on a page: while the `image` dialog is asked for, the
// system's file picker opens at once; the chosen picture, at most 2000 pixels
// a side, then waits for the click that places it. Cancelling the picker ends
// the dialog.
import { useEffect, useRef } from 'react';
import { pictureSize } from './annotShapes';
import { setState, showToast, useStore } from '../base/store';
import { setTool } from '../base/toolState';

const LONGEST_SIDE = 2000;
/** How long after the window has the focus again a picker with no file counts as cancelled. */
const CANCEL_WAIT_MS = 500;

/** The pixel size a picture is kept at: its own, or scaled down to 2000 on its longer side. */
export function keptPixels(w: number, h: number): { w: number; h: number } {
  const scale = Math.min(1, LONGEST_SIDE / Math.max(w, h));
  return { w: Math.max(1, Math.round(w * scale)), h: Math.max(1, Math.round(h * scale)) };
}

/** Reads a picture file into a waiting picture. */
export function placePicture(file: File): void {
  const url = URL.createObjectURL(file);
  const img = new Image();
  img.onload = () => {
    URL.revokeObjectURL(url);
    const kept = keptPixels(img.naturalWidth, img.naturalHeight);
    const canvas = document.createElement('canvas');
    canvas.width = kept.w;
    canvas.height = kept.h;
    canvas.getContext('2d')!.drawImage(img, 0, 0, canvas.width, canvas.height);
    const png = canvas.toDataURL('image/png').replace(/^data:image\/png;base64,/, '');
    const { w, h } = pictureSize(img.naturalWidth, img.naturalHeight);
    setTool({ pending: { png, w, h, label: 'Image' }, tool: 'select', selected: null });
    setState({ mode: 'annotate' });
    showToast('info', 'Click where the image should go', 'Esc cancels.');
  };
  img.onerror = () => {
    URL.revokeObjectURL(url);
    showToast('error', "Couldn't read that picture", 'Choose a PNG, JPEG, WebP, GIF or BMP image.');
  };
  img.src = url;
}

const endDialog = () => setState((s) => (s.dialog === 'image' ? { dialog: null } : {}));

export function PictureInput() {
  const asked = useStore((s) => s.dialog === 'image');
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const el = input.current;
    if (!asked || !el) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const back = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        if (!el.files?.length) endDialog();
      }, CANCEL_WAIT_MS);
    };
    el.addEventListener('cancel', endDialog);
    window.addEventListener('focus', back);
    el.click();
    return () => {
      clearTimeout(timer);
      el.removeEventListener('cancel', endDialog);
      window.removeEventListener('focus', back);
    };
  }, [asked]);
  return (
    <input
      ref={input}
      type="file"
      hidden
      aria-label="Picture file"
      accept="image/png,image/jpeg,image/webp,image/gif,image/bmp"
      onChange={(e) => {
        const chosen = e.target.files?.[0];
        endDialog();
        if (chosen) placePicture(chosen);
        e.target.value = '';
      }}
    />
  );
}
