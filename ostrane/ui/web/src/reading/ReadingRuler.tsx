// The reading ruler: a band that follows the pointer over the page area, with
// the rest dimmed. It never takes the pointer's clicks.
import { useEffect, useState, type RefObject } from 'react';
import { useStore } from '../base/store';

export const RULER_BAND = 34;

export function ReadingRuler({ area }: { area: RefObject<HTMLDivElement | null> }) {
  const on = useStore((s) => s.ruler);
  const [y, setY] = useState<number | null>(null);
  useEffect(() => {
    const el = area.current;
    if (!on || !el) return;
    const move = (e: PointerEvent) => setY(e.clientY - el.getBoundingClientRect().top);
    const leave = () => setY(null);
    el.addEventListener('pointermove', move);
    el.addEventListener('pointerleave', leave);
    return () => {
      el.removeEventListener('pointermove', move);
      el.removeEventListener('pointerleave', leave);
    };
  }, [on, area]);
  if (!on || y === null) return null;
  const top = y - RULER_BAND / 2;
  return (
    <div className="reading-ruler absolute inset-0 z-15 pointer-events-none" aria-hidden>
      <div className="ruler-dim absolute inset-x-0 bg-[rgba(0,0,0,0.3)]" style={{ top: 0, height: Math.max(0, top) }} />
      <div className="ruler-band absolute inset-x-0 border-y-2 border-[color-mix(in_srgb,var(--blue)_60%,transparent)]" style={{ top, height: RULER_BAND }} />
      <div className="ruler-dim absolute inset-x-0 bg-[rgba(0,0,0,0.3)]" style={{ top: top + RULER_BAND, bottom: 0 }} />
    </div>
  );
}
