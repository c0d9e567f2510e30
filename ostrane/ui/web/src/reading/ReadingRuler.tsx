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
    <div className="reading-ruler" aria-hidden>
      <div className="ruler-dim" style={{ top: 0, height: Math.max(0, top) }} />
      <div className="ruler-band" style={{ top, height: RULER_BAND }} />
      <div className="ruler-dim" style={{ top: top + RULER_BAND, bottom: 0 }} />
    </div>
  );
}
