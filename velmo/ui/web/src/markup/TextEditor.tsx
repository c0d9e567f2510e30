// Editing the words of a text box or callout in place: a text area laid exactly
// over the box, in the markup's own font, that ends once: Escape, Ctrl+Enter
// or leaving it all keep what was typed, so no key throws words away.
import { useEffect, useRef } from 'react';
import type { Markup, Rgb } from '../engine';
import { cmd, undo, updateMarkups } from '../saving';
import { getState, setState, toast, type DocState, type ViewTransform } from '../store';
import { idOf, takeJustCreated } from './editing';
import { fontFamily, rgb } from './shapes';

interface TextStyle {
  fontSize?: number;
  width?: number;
  font?: string;
  bold?: boolean;
  italic?: boolean;
  align?: string;
  textColor?: Rgb;
}

export function TextEditor({ doc, view, id }: { doc: DocState; view: ViewTransform; id: number }) {
  const ref = useRef<HTMLTextAreaElement>(null);
  const opened = useRef<{ fresh: boolean; list: Markup[]; ended: boolean } | null>(null);
  const m = doc.markups.find((x) => idOf(x) === id);
  const geom = m?.geom as { t: string; r?: [number, number, number, number] } | undefined;

  useEffect(() => {
    opened.current = { fresh: takeJustCreated() === id, list: doc.markups, ended: false };
    const el = ref.current;
    if (!el) return;
    el.focus();
    if (el.value) el.setSelectionRange(el.value.length, el.value.length);
    else el.select();
  }, [id]);

  if (!m || geom?.t !== 'box' || !geom.r || m.page !== doc.page) return null;
  const style = (m.style ?? {}) as TextStyle;
  const size = style.fontSize ?? 12;
  const zoom = view.zoom;
  const pad = (size * 0.35 + (style.width ?? 0)) * zoom;
  const [x, y, w, h] = geom.r;
  const oldText = typeof m.text === 'string' ? m.text : '';

  const end = () => {
    const o = opened.current;
    if (!o || o.ended) return;
    o.ended = true;
    setState({ editing: null });
    const typed = ref.current?.value ?? '';
    if (typed.trim()) {
      if (typed !== oldText) void updateMarkups([id], { text: typed });
      return;
    }
    // An empty box goes: through undo when it was just drawn and nothing came since.
    const d = getState().docs.find((x) => x.id === doc.id);
    if (o.fresh && d && d.markups === o.list && d.meta.canUndo) {
      void undo();
      return;
    }
    void cmd({ kind: 'delete', ids: [id] }, doc.id).then((change) => {
      if (change && oldText) toast('info', 'Empty text box deleted', undefined, { label: 'Undo', run: () => void undo() });
    });
  };

  return (
    <textarea
      ref={ref}
      className="markup-text-editor"
      aria-label="Markup text"
      defaultValue={oldText}
      spellCheck
      style={{
        left: view.x + x * zoom,
        top: view.y + y * zoom,
        width: w * zoom,
        height: Math.max(h * zoom, size * 1.4 * zoom + 2 * pad),
        padding: pad,
        fontFamily: fontFamily(style.font),
        fontWeight: style.bold ? 700 : 400,
        fontStyle: style.italic ? 'italic' : 'normal',
        textAlign: (style.align as React.CSSProperties['textAlign']) ?? 'left',
        fontSize: size * zoom,
        lineHeight: 1.2,
        color: style.textColor ? rgb(style.textColor) : undefined,
      }}
      onPointerDown={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Escape' || (e.key === 'Enter' && (e.ctrlKey || e.metaKey))) {
          e.preventDefault();
          end();
        }
      }}
      onBlur={end}
    />
  );
}
