// The edit layer of one page in the Edit mode: the page's editable blocks as
// faint boxes, a press that begins editing one (a double click in it selects
// a word), a box dragged around words of
// a scan to read them, and the open edit's outline, selection and caret.
// Units are page points times the zoom.
import { useEffect, useRef, useState } from 'react';
import { useStore } from '../base/store';
import {
  beginTextEdit,
  caretPoint,
  endTextEdit,
  placeCaret,
  readTextBlocks,
  selectWordAt,
  type OpenTextEdit,
  type TextBlock,
} from './textEdit';
import { scanBox, scanFits } from './textScan';
import './textEdit.css';

interface TextEditLayerProps {
  doc: number;
  uid: number;
  rev: number;
  zoom: number;
}

type Rect = [number, number, number, number];
const inside = (r: Rect, x: number, y: number, pad: number) =>
  x >= r[0] - pad && x <= r[0] + r[2] + pad && y >= r[1] - pad && y <= r[1] + r[3] + pad;

function useBlocks(doc: number, uid: number, rev: number, editing: boolean): [TextBlock[], () => Promise<TextBlock[]>] {
  const [blocks, setBlocks] = useState<TextBlock[]>([]);
  const read = async () => {
    const found = await readTextBlocks(doc, uid);
    setBlocks(found);
    return found;
  };
  useEffect(() => {
    if (editing) return;
    let live = true;
    void readTextBlocks(doc, uid).then((found) => live && setBlocks(found));
    return () => {
      live = false;
    };
  }, [doc, uid, rev, editing]);
  return [blocks, read];
}

/** The selection of the open edit, line by line, in page points. */
function selectionRects(t: OpenTextEdit): Rect[] {
  const from = Math.min(t.caret, t.anchor), to = Math.max(t.caret, t.anchor);
  if (from === to) return [];
  const out: Rect[] = [];
  for (const l of t.layout.lines) {
    const a = Math.max(from, l.start), b = Math.min(to, l.end);
    if (a > b || (a === b && to <= l.end)) continue;
    const x0 = l.xs[a - l.start] ?? l.xs[0];
    const x1 = (l.xs[b - l.start] ?? l.xs[l.xs.length - 1]) + (to > l.end ? 4 : 0);
    // Right-to-left text has its later caret stops to the left.
    out.push([Math.min(x0, x1), l.top, Math.max(Math.abs(x1 - x0), 2), l.bottom - l.top]);
  }
  return out;
}

export function TextEditLayer({ doc, uid, rev, zoom }: TextEditLayerProps) {
  const edit = useStore((s) => s.textEdit);
  const mine = edit && edit.doc === doc && edit.uid === uid ? edit : null;
  const [blocks, readAgain] = useBlocks(doc, uid, rev, mine !== null);
  const [hover, setHover] = useState(-1);
  const [box, setBox] = useState<Rect | null>(null);
  const press = useRef<{ x: number; y: number; caret: boolean; box: Rect | null } | null>(null);
  const layer = useRef<HTMLDivElement>(null);

  const pointOf = (e: React.MouseEvent): [number, number] => {
    const r = layer.current!.getBoundingClientRect();
    return [(e.clientX - r.left) / zoom, (e.clientY - r.top) / zoom];
  };
  const blockAt = (list: TextBlock[], x: number, y: number) => list.find((b) => inside(b.rect, x, y, 4));

  const onDown = (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    const [x, y] = pointOf(e);
    e.currentTarget.setPointerCapture?.(e.pointerId);
    if (mine && inside(mine.layout.rect, x, y, 6)) {
      placeCaret(x, y, e.shiftKey);
      press.current = { x, y, caret: true, box: null };
      return;
    }
    const block = mine ? undefined : blockAt(blocks, x, y);
    if (block) return void beginTextEdit(doc, uid, block, [x, y]);
    press.current = { x, y, caret: false, box: null };
  };
  const onMove = (e: React.PointerEvent) => {
    const [x, y] = pointOf(e);
    const p = press.current;
    if (!p) return setHover(blocks.findIndex((b) => inside(b.rect, x, y, 4)));
    if (p.caret) return placeCaret(x, y, true);
    const r: Rect = [Math.min(p.x, x), Math.min(p.y, y), Math.abs(x - p.x), Math.abs(y - p.y)];
    p.box = r;
    setBox(r[2] > 4 || r[3] > 4 ? r : null);
  };
  const onDouble = (e: React.MouseEvent) => {
    const [x, y] = pointOf(e);
    if (mine ? inside(mine.layout.rect, x, y, 6) : blockAt(blocks, x, y)) void selectWordAt(doc, uid, x, y);
  };
  const onUp = async () => {
    const p = press.current;
    press.current = null;
    setBox(null);
    if (!p || p.caret) return;
    if (p.box && scanFits(p.box)) return scanBox(doc, uid, p.box);
    const wasHere = mine !== null;
    await endTextEdit();
    if (!wasHere) return;
    const block = blockAt(await readAgain(), p.x, p.y);
    if (block) await beginTextEdit(doc, uid, block, [p.x, p.y]);
  };

  const caret = mine && mine.caret === mine.anchor ? caretPoint(mine.layout, mine.caret) : null;
  const s = (v: number) => v * zoom;
  return (
    <div
      ref={layer}
      className="text-edit-layer absolute inset-0 cursor-text"
      data-edit-layer={uid}
      onPointerDown={onDown}
      onPointerMove={onMove}
      onPointerUp={() => void onUp()}
      onDoubleClick={onDouble}
      onPointerLeave={() => setHover(-1)}
    >
      {!mine &&
        blocks.map((b, i) => (
          <div
            key={b.objects.join(',')}
            className={`text-block absolute pointer-events-none bg-[rgba(40,85,249,0.05)]${i === hover ? ' hover [outline:1px_dashed_rgba(40,85,249,0.7)]' : ''}`}
            style={{ left: s(b.rect[0]) - 1, top: s(b.rect[1]) - 1, width: s(b.rect[2]) + 2, height: s(b.rect[3]) + 2 }}
          />
        ))}
      {mine && (
        <div
          className="text-edit-outline absolute [outline:1.5px_solid_#2855f9] pointer-events-none"
          style={{
            left: s(mine.layout.rect[0]) - 2,
            top: s(mine.layout.rect[1]) - 2,
            width: s(mine.layout.rect[2]) + 4,
            height: s(mine.layout.rect[3]) + 4,
          }}
        />
      )}
      {mine &&
        selectionRects(mine).map((r, i) => (
          <div key={i} className="text-edit-selection absolute pointer-events-none bg-[rgba(40,85,249,0.28)]" style={{ left: s(r[0]), top: s(r[1]), width: Math.max(s(r[2]), 2), height: s(r[3]) }} />
        ))}
      {caret && (
        <div className="text-edit-caret absolute w-[1.5px] bg-[#2855f9] pointer-events-none animate-[text-edit-blink_1s_steps(1)_infinite]" style={{ left: s(caret.x), top: s(caret.top), height: s(caret.bottom - caret.top) }} />
      )}
      {box && <div className="text-edit-box absolute [outline:1px_dashed_#2855f9] bg-[rgba(40,85,249,0.06)] pointer-events-none" style={{ left: s(box[0]), top: s(box[1]), width: s(box[2]), height: s(box[3]) }} />}
    </div>
  );
}
