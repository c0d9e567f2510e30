// The reading ruler: a band that follows the pointer over the viewing area,
// with everything above and below it darkened. It never takes the pointer.
import { useEffect, useRef, useState } from 'react';
import './docview.css';

const HALF_BAND = 17;

export function ReadingRuler() {
  const layerRef = useRef<HTMLDivElement>(null);
  const [y, setY] = useState<number | null>(null);

  useEffect(() => {
    const onMove = (e: PointerEvent) => {
      const r = layerRef.current?.getBoundingClientRect();
      if (!r) return;
      const inside = e.clientX >= r.left && e.clientX < r.right && e.clientY >= r.top && e.clientY < r.bottom;
      setY(inside ? e.clientY - r.top : null);
    };
    window.addEventListener('pointermove', onMove);
    return () => window.removeEventListener('pointermove', onMove);
  }, []);

  return (
    <div ref={layerRef} className="reading-ruler" data-testid="reading-ruler" aria-hidden>
      {y !== null && (
        <>
          <div className="shade" style={{ top: 0, height: Math.max(0, y - HALF_BAND) }} />
          <div className="band" style={{ top: y - HALF_BAND }} />
          <div className="shade" style={{ top: y + HALF_BAND, bottom: 0 }} />
        </>
      )}
    </div>
  );
}
