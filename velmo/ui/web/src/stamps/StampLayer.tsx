// The document's own stamps on one sheet: hit areas to select, move and
// resize them, and a small bar for copying, fading and deleting the selected
// one. The stamps themselves are drawn in the sheet picture by the back end.
import './stamps.css';
import { useEffect, useRef, useState } from 'react';
import type { Rect } from '../engine';
import { getState, setState, updateDoc, useStore, type DocState, type ViewTransform } from '../store';
import {
  cancelPlacing,
  clearStampSel,
  copyToEveryPage,
  deleteSelectedStamp,
  moveStamp,
  pageStamps,
  setStampOpacity,
  type StampSel,
} from './signing';
import { displayName, movedRect, opacityChoice, resizedRect, stampTooltip, type PlacedStamp } from './stampRules';

const ORANGE = '#f0641e';
const OPACITIES = [100, 75, 50, 25];

interface Drag {
  pointer: number;
  stamp: PlacedStamp;
  resize: boolean;
  sx: number;
  sy: number;
  counted: boolean;
  rect: Rect;
}

/** Escape, Delete and Backspace while a stamp is selected or a picture waits. */
function useStampKeys(active: boolean) {
  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      const el = document.activeElement;
      if (el?.matches('input, textarea, select, [contenteditable="true"]')) return;
      const s = getState();
      if (e.key === 'Escape' && (s.placing || s.stampSel)) {
        if (s.placing) cancelPlacing();
        else clearStampSel();
      } else if ((e.key === 'Delete' || e.key === 'Backspace') && s.stampSel && s.dialog === null) {
        void deleteSelectedStamp();
      } else return;
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [active]);
}

/** The stamps of page `index` (the current page unless given), placed by `view`. */
export function StampLayer({
  doc,
  view,
  interactive,
  index = doc.page,
}: {
  doc: DocState;
  view: ViewTransform;
  interactive: boolean;
  index?: number;
}) {
  const page = doc.pages[index];
  const sel = useStore((s) => s.stampSel as StampSel | null);
  const placing = useStore((s) => s.placing !== null);
  const [stamps, setStamps] = useState<PlacedStamp[]>([]);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  useStampKeys(sel !== null || placing);

  useEffect(() => {
    let live = true;
    pageStamps(doc.id, page.uid, page.rev)
      .then((list) => {
        if (!live) return;
        setStamps(list);
        const s = getState().stampSel as StampSel | null;
        if (s && s.uid === page.uid && !list.some((x) => x.id === s.id)) clearStampSel();
      })
      .catch(() => live && setStamps([]));
    return () => {
      live = false;
    };
  }, [doc.id, page.uid, page.rev]);

  const z = view.zoom;
  const box = (r: Rect): React.CSSProperties => ({ left: view.x + r[0] * z, top: view.y + r[1] * z, width: r[2] * z, height: r[3] * z });

  const press = (e: React.PointerEvent, stamp: PlacedStamp, resize: boolean) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
    updateDoc(doc.id, { sel: [] });
    setState({ stampSel: { uid: page.uid, id: stamp.id } });
    const d = { pointer: e.pointerId, stamp, resize, sx: e.clientX, sy: e.clientY, counted: false, rect: stamp.rect };
    dragRef.current = d;
    setDrag(d);
  };
  const moveTo = (e: React.PointerEvent) => {
    const d = dragRef.current;
    if (!d || d.pointer !== e.pointerId) return;
    const sx = e.clientX - d.sx;
    const sy = e.clientY - d.sy;
    const counted = d.counted || Math.hypot(sx, sy) > 2;
    const dx = sx / z;
    const dy = sy / z;
    const rect = d.resize ? resizedRect(d.stamp.rect, dx, dy) : movedRect(d.stamp.rect, dx, dy);
    const next = { ...d, counted, rect };
    dragRef.current = next;
    setDrag(next);
  };
  const release = (e: React.PointerEvent) => {
    const d = dragRef.current;
    if (!d || d.pointer !== e.pointerId) return;
    e.stopPropagation();
    dragRef.current = null;
    setDrag(null);
    if (d.counted) {
      setStamps((list) => list.map((s) => (s.id === d.stamp.id ? { ...s, rect: d.rect } : s)));
      void moveStamp(page.uid, d.stamp.id, d.rect);
    }
  };

  const selected = sel && sel.uid === page.uid ? stamps.find((s) => s.id === sel.id) ?? null : null;
  const shownRect = (s: PlacedStamp) => (drag && drag.stamp.id === s.id ? drag.rect : s.rect);
  const live = interactive && !placing;

  return (
    <div className="stamp-layer" data-testid="stamp-layer" style={{ pointerEvents: 'none' }}>
      {live &&
        stamps.map((s) => (
          <div
            key={s.id}
            className="stamp-hit"
            data-stamp={s.id}
            title={stampTooltip(s)}
            style={{ ...box(shownRect(s)), cursor: 'move', pointerEvents: 'auto' }}
            onPointerDown={(e) => press(e, s, false)}
            onPointerMove={moveTo}
            onPointerUp={release}
            onPointerCancel={release}
          />
        ))}
      {live && selected && (
        <SelectedStamp
          doc={doc}
          uid={page.uid}
          stamp={selected}
          rect={shownRect(selected)}
          dragging={!!drag}
          style={box}
          onResizePress={(e) => press(e, selected, true)}
          onMove={moveTo}
          onRelease={release}
        />
      )}
    </div>
  );
}

function SelectedStamp({
  doc,
  uid,
  stamp,
  rect,
  dragging,
  style,
  onResizePress,
  onMove,
  onRelease,
}: {
  doc: DocState;
  uid: number;
  stamp: PlacedStamp;
  rect: Rect;
  dragging: boolean;
  style: (r: Rect) => React.CSSProperties;
  onResizePress: (e: React.PointerEvent) => void;
  onMove: (e: React.PointerEvent) => void;
  onRelease: (e: React.PointerEvent) => void;
}) {
  const at = style(rect) as { left: number; top: number; width: number; height: number };
  const name = displayName(stamp);
  return (
    <>
      <div
        className="stamp-frame"
        data-testid="stamp-frame"
        style={{ left: at.left - 3, top: at.top - 3, width: at.width + 6, height: at.height + 6, border: `1.5px dashed ${ORANGE}`, pointerEvents: 'none' }}
      />
      {stamp.resizable && (
        <div
          className="stamp-handle"
          data-testid="stamp-handle"
          style={{ left: at.left + at.width - 5.5, top: at.top + at.height - 5.5, width: 11, height: 11, cursor: 'nwse-resize', pointerEvents: 'auto' }}
          onPointerDown={onResizePress}
          onPointerMove={onMove}
          onPointerUp={onRelease}
          onPointerCancel={onRelease}
        />
      )}
      {!dragging && (
        <div
          className="stamp-bar"
          role="toolbar"
          aria-label={`Selected ${name}`}
          style={{ left: at.left, top: at.top + at.height + 10, pointerEvents: 'auto' }}
          onPointerDown={(e) => e.stopPropagation()}
        >
          {stamp.kind === 'image' && doc.pages.length > 1 && (
            <button type="button" className="m-btn sm" onClick={() => void copyToEveryPage(doc.id, uid, stamp.id)}>
              Every page
            </button>
          )}
          <select
            className="m-input sm"
            aria-label={`${name} opacity`}
            value={opacityChoice(stamp.opacity)}
            onChange={(e) => void setStampOpacity(uid, stamp.id, Number(e.target.value) / 100)}
          >
            {OPACITIES.map((o) => (
              <option key={o} value={o}>{`${o} %`}</option>
            ))}
          </select>
          <button type="button" className="m-btn sm danger" aria-label={`Delete ${name}`} onClick={() => void deleteSelectedStamp()}>
            Delete
          </button>
        </div>
      )}
    </>
  );
}
