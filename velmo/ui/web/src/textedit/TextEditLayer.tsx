// The sheet's text-editing layer (tool "edittext"): the page's editable
// paragraphs outlined, a press on one begins editing it there, and while an
// edit is open its box, selection and caret are drawn over the sheet.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import * as engine from '../engine';
import type { Rect, TextBlock } from '../engine';
import { useStore, type DocState, type ViewTransform } from '../store';
import {
  beginTextEdit,
  caretNearest,
  caretSegment,
  commitTextEdit,
  editEndings,
  observeTextEdit,
  placeCaret,
  scanIntoText,
  SCAN_MIN,
  selectionSpans,
  textEdit,
} from './textEdit';
import './textEdit.css';

const BEGIN_SLACK = 4;
const EDIT_SLACK = 6;

const useTextEdit = () => useSyncExternalStore(observeTextEdit, textEdit);
const useEndings = () => useSyncExternalStore(observeTextEdit, editEndings);

const within = (r: Rect, p: [number, number], slack: number) =>
  p[0] >= r[0] - slack && p[0] <= r[0] + r[2] + slack && p[1] >= r[1] - slack && p[1] <= r[1] + r[3] + slack;

export function TextEditLayer({ doc, view, space }: { doc: DocState; view: ViewTransform; space: boolean }) {
  const edit = useTextEdit();
  const endings = useEndings();
  const page = doc.pages[doc.page];
  const uid = page?.uid ?? 0;
  const rev = page?.rev ?? 0;
  const editingHere = !!edit && edit.doc === doc.id && edit.uid === uid;
  const [blocks, setBlocks] = useState<TextBlock[]>([]);
  const [hover, setHover] = useState(-1);
  const layerRef = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
  const ocr = useStore((st) => st.ocr);
  const [scanBox, setScanBox] = useState<{ from: [number, number]; to: [number, number] } | null>(null);

  useEffect(() => {
    if (editingHere || !uid) return;
    let live = true;
    engine.textBlocks(doc.id, uid).then(
      (found) => live && setBlocks(found),
      () => live && setBlocks([]),
    );
    return () => {
      live = false;
    };
  }, [doc.id, uid, rev, endings, editingHere]);

  // A press anywhere outside the layer and the edit bar keeps the edit.
  useEffect(() => {
    if (!editingHere) return;
    const onPress = (ev: PointerEvent) => {
      const target = ev.target as Element | null;
      if (target?.closest('.text-edit-layer, .text-edit-bar')) return;
      void commitTextEdit();
    };
    window.addEventListener('pointerdown', onPress, true);
    return () => window.removeEventListener('pointerdown', onPress, true);
  }, [editingHere]);

  // Switching documents keeps the edit.
  useEffect(() => () => void (textEdit()?.doc === doc.id && commitTextEdit()), [doc.id]);

  const pointOf = (e: { clientX: number; clientY: number }): [number, number] => {
    const box = layerRef.current!.getBoundingClientRect();
    return [(e.clientX - box.left - view.x) / view.zoom, (e.clientY - box.top - view.y) / view.zoom];
  };
  const blockAt = (p: [number, number]) => blocks.findIndex((b) => within(b.rect, p, BEGIN_SLACK));

  const onPointerDown = (e: React.PointerEvent) => {
    if (e.button !== 0 || e.altKey || space) return;
    const p = pointOf(e);
    e.preventDefault();
    if (editingHere && edit && within(edit.layout.rect, p, EDIT_SLACK)) {
      placeCaret(caretNearest(edit.layout, p), e.shiftKey);
      dragging.current = true;
      layerRef.current?.setPointerCapture?.(e.pointerId);
      return;
    }
    const hit = blockAt(p);
    if (hit >= 0 && !edit) {
      void beginTextEdit(doc.id, uid, blocks[hit].objects, p);
      return;
    }
    if (ocr) {
      setScanBox({ from: p, to: p });
      layerRef.current?.setPointerCapture?.(e.pointerId);
      return;
    }
    pressOutside(p);
  };
  // Commits the open edit and begins on the block under the point, if any.
  const pressOutside = (p: [number, number]) => {
    const hit = blockAt(p);
    void (hit >= 0 ? beginTextEdit(doc.id, uid, blocks[hit].objects, p) : commitTextEdit());
  };
  const onPointerMove = (e: React.PointerEvent) => {
    const p = pointOf(e);
    if (scanBox) {
      setScanBox({ ...scanBox, to: p });
      return;
    }
    if (dragging.current && edit) {
      placeCaret(caretNearest(edit.layout, p), true);
      return;
    }
    if (!editingHere) setHover(blockAt(p));
  };
  const scanRect = (b: { from: [number, number]; to: [number, number] }): Rect => [
    Math.min(b.from[0], b.to[0]),
    Math.min(b.from[1], b.to[1]),
    Math.abs(b.to[0] - b.from[0]),
    Math.abs(b.to[1] - b.from[1]),
  ];
  const onPointerUp = () => {
    dragging.current = false;
    if (!scanBox) return;
    const r = scanRect(scanBox);
    setScanBox(null);
    if (r[2] >= SCAN_MIN[0] && r[3] >= SCAN_MIN[1]) void scanIntoText(doc.id, uid, r);
    else pressOutside(scanBox.from);
  };
  const scanShown = scanBox && Math.max(Math.abs(scanBox.to[0] - scanBox.from[0]), Math.abs(scanBox.to[1] - scanBox.from[1])) * view.zoom > 4;

  const x = (v: number) => view.x + v * view.zoom;
  const y = (v: number) => view.y + v * view.zoom;
  const box = (r: Rect, grow = 0) => ({
    x: x(r[0] - grow),
    y: y(r[1] - grow),
    width: Math.max(0, (r[2] + 2 * grow) * view.zoom),
    height: Math.max(0, (r[3] + 2 * grow) * view.zoom),
  });
  const caret = editingHere && edit && edit.caret === edit.anchor ? caretSegment(edit.layout, edit.caret) : null;

  return (
    <div
      ref={layerRef}
      className="text-edit-layer"
      data-testid="text-edit-layer"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
    >
      <svg aria-hidden>
        {!editingHere &&
          blocks.map((b, i) => (
            <rect key={i} {...box(b.rect)} className={i === hover ? 'text-block hover' : 'text-block'} data-block={i} />
          ))}
        {scanShown && scanBox && <rect {...box(scanRect(scanBox))} className="text-scan-box" data-testid="text-scan-box" />}
        {editingHere && edit && (
          <>
            <rect {...box(edit.layout.rect, 2)} className="text-edit-box" data-testid="text-edit-box" />
            {selectionSpans(edit).map(([a, b], i) => (
              <polygon
                key={i}
                className="text-edit-sel"
                points={`${x(a[0])},${y(a[1])} ${x(b[0])},${y(b[1])} ${x(b[2])},${y(b[3])} ${x(a[2])},${y(a[3])}`}
              />
            ))}
            {caret && (
              <line
                className="text-edit-caret"
                data-testid="text-edit-caret"
                x1={x(caret[0])}
                y1={y(caret[1])}
                x2={x(caret[2])}
                y2={y(caret[3])}
              />
            )}
          </>
        )}
      </svg>
    </div>
  );
}
