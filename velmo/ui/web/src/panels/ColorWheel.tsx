// The colour wheel of the colour picker: hue by angle, strength by distance
// from the centre, and a brightness slider beneath. A drag shows its colour at
// once and applies it on release; keys apply when they are let go.
import { useEffect, useRef, useState } from 'react';
import type { Rgb } from '../engine';
import { hsvToRgb, rgbToHsv, wheelAt, wheelKey, wheelPoint, type Hsv } from './hsv';

const SIZE = 184;

export function ColorWheel({ color, onPreview, onApply }: { color: Rgb | null; onPreview: (c: Rgb) => void; onApply: (c: Rgb) => void }) {
  const [hsv, setHsv] = useState<Hsv>(() => rgbToHsv(color ?? [229, 50, 45]));
  const canvas = useRef<HTMLCanvasElement>(null);
  const dragging = useRef(false);
  const radius = SIZE / 2;

  // Outside changes (a swatch, the hex field) move the wheel.
  useEffect(() => {
    if (color && !dragging.current) setHsv(rgbToHsv(color));
  }, [color?.[0], color?.[1], color?.[2]]);

  // Drawn at up to twice the pixel density, again when the brightness changes.
  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const k = Math.min(2, window.devicePixelRatio || 1);
    const n = Math.round(SIZE * k);
    el.width = n;
    el.height = n;
    const image = ctx.createImageData(n, n);
    const r = n / 2;
    for (let y = 0; y < n; y++) {
      for (let x = 0; x < n; x++) {
        const d = Math.hypot(x + 0.5 - r, y + 0.5 - r);
        if (d > r) continue;
        const { h, s } = wheelAt(x + 0.5, y + 0.5, r);
        const [R, G, B] = hsvToRgb({ h, s, v: hsv.v });
        const i = (y * n + x) * 4;
        image.data[i] = R;
        image.data[i + 1] = G;
        image.data[i + 2] = B;
        image.data[i + 3] = 255;
      }
    }
    ctx.putImageData(image, 0, 0);
  }, [hsv.v]);

  const at = (e: React.PointerEvent): Hsv => {
    const box = (e.currentTarget as HTMLElement).getBoundingClientRect();
    return { ...wheelAt(e.clientX - box.left, e.clientY - box.top, radius), v: hsv.v };
  };
  const show = (next: Hsv) => {
    setHsv(next);
    onPreview(hsvToRgb(next));
  };
  const [mx, my] = wheelPoint(hsv, radius);

  return (
    <div className="color-wheel">
      <div
        className="wheel"
        role="slider"
        tabIndex={0}
        aria-label="Colour wheel. Left and right change the hue, up and down the strength."
        aria-valuetext={`${Math.round(hsv.h)}°, ${Math.round(hsv.s * 100)}%`}
        style={{ width: SIZE, height: SIZE }}
        onPointerDown={(e) => {
          dragging.current = true;
          (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
          show(at(e));
        }}
        onPointerMove={(e) => dragging.current && show(at(e))}
        onPointerUp={(e) => {
          if (!dragging.current) return;
          dragging.current = false;
          onApply(hsvToRgb(at(e)));
        }}
        onKeyDown={(e) => {
          const next = wheelKey(hsv, e.key, e.shiftKey);
          if (!next) return;
          e.preventDefault();
          show(next);
        }}
        onKeyUp={(e) => wheelKey(hsv, e.key, e.shiftKey) && onApply(hsvToRgb(hsv))}
      >
        <canvas ref={canvas} style={{ width: SIZE, height: SIZE }} aria-hidden />
        <span className="wheel-mark" style={{ left: mx, top: my }} aria-hidden />
      </div>
      <label className="brightness">
        <span className="muted">Brightness</span>
        <input
          type="range"
          aria-label="Brightness"
          min={0}
          max={100}
          step={1}
          value={Math.round(hsv.v * 100)}
          onChange={(e) => show({ ...hsv, v: Number(e.target.value) / 100 })}
          onPointerUp={() => onApply(hsvToRgb(hsv))}
          onKeyUp={() => onApply(hsvToRgb(hsv))}
        />
      </label>
    </div>
  );
}
