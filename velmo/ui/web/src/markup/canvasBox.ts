// What a canvas over the sheet needs to know of where it is drawn: the size
// of the box it fills and the screen's device pixel ratio.
import { useEffect, useLayoutEffect, useState } from 'react';

const ratio = () => window.devicePixelRatio || 1;

/** The box's size in CSS pixels, kept up to date as it changes. */
export function useBoxSize(ref: React.RefObject<HTMLElement | null>): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const box = ref.current!;
    const measure = () => setSize({ width: box.clientWidth, height: box.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, []);
  return size;
}

/** The device pixel ratio, which changes when the window moves to another screen. */
export function useDevicePixelRatio(): number {
  const [dpr, setDpr] = useState(ratio);
  useEffect(() => {
    const query = matchMedia(`(resolution: ${dpr}dppx)`);
    const changed = () => setDpr(ratio());
    query.addEventListener('change', changed);
    return () => query.removeEventListener('change', changed);
  }, [dpr]);
  return dpr;
}

/** Sizes the canvas to a box of CSS pixels at the ratio, keeping it when it already fits; answers its 2D context. */
export function fitCanvas(canvas: HTMLCanvasElement, width: number, height: number, dpr: number): CanvasRenderingContext2D | null {
  const [w, h] = [Math.max(1, Math.round(width * dpr)), Math.max(1, Math.round(height * dpr))];
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  return canvas.getContext('2d');
}
