// The menu floating over a text selection: copy it as text or as a picture,
// mark it as a highlight, underline or strikethrough, or mark it for redaction.
import type { PageRef } from '../base/bridge';
import type { PageText } from '../base/pageText';
import { copyImage, cutFromCanvas } from '../pages/pictureClipboard';
import { startRedacting } from '../redact/RedactTools';
import type { Doc } from '../base/store';
import { boundsOf } from '../base/textGeometry';
import { addMark, copyRange, rangeMarkSpec, type MarkStyle } from './textSelect';
import { toolState, type Rect } from '../base/toolState';

/** How far above its first line the menu floats, in pixels. */
export const MENU_RISE_PX = 44;
/** How much page around the selection a picture of it takes, in page units. */
const PICTURE_MARGIN = 2;

interface MenuProps {
  doc: Doc;
  page: PageRef;
  zoom: number;
  text: PageText;
  selection: { anchor: number; focus: number };
  rects: Rect[];
  canvasOf: () => HTMLCanvasElement | null;
  done: () => void;
}

export function SelectionMenu({ doc, page, zoom, text, selection, rects, canvasOf, done }: MenuProps) {
  const { anchor, focus } = selection;
  const mark = async (style: MarkStyle) => {
    done();
    return addMark(doc, page.uid, rangeMarkSpec(style, text, anchor, focus, toolState()));
  };
  const asPicture = async () => {
    const canvas = canvasOf();
    const picture = canvas ? await cutFromCanvas(canvas, page.w, boundsOf(rects, PICTURE_MARGIN)) : null;
    await copyImage(picture, 'the selection');
    done();
  };
  const first = rects[0];
  return (
    <div
      className="text-sel-menu absolute z-10 flex gap-0.5 items-center p-[3px] whitespace-nowrap bg-surface border border-line rounded-lg [box-shadow:0_6px_20px_#0003] cursor-default"
      role="toolbar"
      aria-label="Selected text"
      style={{ left: first[0] * zoom, top: Math.max(0, first[1] * zoom - MENU_RISE_PX) }}
      onPointerDown={(e) => e.stopPropagation()}
      onPointerUp={(e) => e.stopPropagation()}
    >
      <button className="m-btn" onClick={() => void copyRange(text, anchor, focus)}>Copy</button>
      <button className="m-btn" title="Copy this part of the page as a picture" onClick={() => void asPicture()}>As picture</button>
      <button className="m-btn" onClick={() => void mark('highlight')}>
        <span className="swatch w-2.5 h-2.5 mr-1 border-[#0003]" style={{ background: '#ffd600' }} aria-hidden />
        Highlight
      </button>
      <button className="m-btn" title="Underline" onClick={() => void mark('underline')}>U</button>
      <button className="m-btn" title="Strikethrough" onClick={() => void mark('strikeout')}>S</button>
      <button className="m-btn" title="Mark this text for redaction" onClick={() => void mark('redact').then(startRedacting)}>Redact</button>
    </div>
  );
}
