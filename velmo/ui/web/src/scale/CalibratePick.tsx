// Picking the two ends of a known dimension on the sheet, for calibrating its
// scale: press and drag, or click twice. Escape gives up. A line shorter than
// 4 screen pixels is taken as a slip and picks nothing.
import { useEffect, useRef, useState } from 'react';
import type { Point } from '../engine';
import { setState, useStore, type DocState } from '../store';
import type { Calibration } from './ScaleDialog';

const MIN_SCREEN_PX = 4;

export function CalibratePick({ doc }: { doc: DocState }) {
  const tool = useStore((s) => s.tool);
  const dialog = useStore((s) => s.dialog);
  if (tool !== 'calibrate' || dialog !== null || !doc.view) return null;
  return <Picker key={`${doc.id}:${doc.page}`} doc={doc} />;
}

function Picker({ doc }: { doc: DocState }) {
  const box = useRef<HTMLDivElement>(null);
  const [a, setA] = useState<Point | null>(null);
  const [pointer, setPointer] = useState<Point | null>(null);
  const pressed = useRef<Point | null>(null);
  // The first end, also for the release of the same press (state lags a render behind).
  const first = useRef<Point | null>(null);
  const view = doc.view!;
  const lastMeasure = useStore((s) => s.lastMeasure);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      if (first.current) {
        first.current = null;
        setA(null);
      } else setState({ tool: lastMeasure });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [a, lastMeasure]);

  const screenOf = (e: React.PointerEvent): Point => {
    const r = box.current!.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top];
  };
  const pageOf = ([sx, sy]: Point): Point => [(sx - view.x) / view.zoom, (sy - view.y) / view.zoom];
  const screenFrom = ([px, py]: Point): Point => [view.x + px * view.zoom, view.y + py * view.zoom];

  const finish = (start: Point, end: Point) => {
    const [sx, sy] = screenFrom(start);
    const [ex, ey] = screenFrom(end);
    setA(null);
    first.current = null;
    if (Math.hypot(ex - sx, ey - sy) < MIN_SCREEN_PX) return;
    const calibrate: Calibration = { doc: doc.id, page: doc.page, a: start, b: end };
    setState({ calibrate, dialog: 'scale' });
  };

  const onPointerDown = (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    box.current?.setPointerCapture(e.pointerId);
    const at = pageOf(screenOf(e));
    pressed.current = screenOf(e);
    if (first.current) {
      pressed.current = null;
      finish(first.current, at);
    } else {
      first.current = at;
      setA(at);
    }
  };
  const onPointerMove = (e: React.PointerEvent) => setPointer(pageOf(screenOf(e)));
  const onPointerUp = (e: React.PointerEvent) => {
    const start = pressed.current;
    pressed.current = null;
    if (!start || !first.current) return;
    const now = screenOf(e);
    // A drag ends the line where it is released; a click waits for the second point.
    if (Math.hypot(now[0] - start[0], now[1] - start[1]) >= MIN_SCREEN_PX) finish(first.current, pageOf(now));
  };

  const from = a && screenFrom(a);
  const to = pointer && screenFrom(pointer);
  return (
    <div
      ref={box}
      className="calibrate-pick"
      data-testid="calibrate-pick"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
    >
      <svg className="calibrate-line" width="100%" height="100%" aria-hidden>
        {from && to && <line x1={from[0]} y1={from[1]} x2={to[0]} y2={to[1]} />}
        {from && <circle cx={from[0]} cy={from[1]} r={4} />}
      </svg>
      <div className="calibrate-hint" role="status">
        {a ? 'Click the other end of the dimension · Esc to start again' : 'Click one end of a dimension you know · Esc to cancel'}
      </div>
    </div>
  );
}
