// "Document tools": the editor's toolbar.
import type { Editor } from '@tiptap/core';
import { redoDepth, undoDepth } from '@tiptap/pm/history';
import { useMemo, type ReactNode } from 'react';
import { setState } from '../base/store';
import { useRedrawAfterPaint } from './afterPaint';
import { insertFootnote, insertOrUpdateContents } from './contents';
import { saveDocument } from './files';
import { exportDocumentPdf } from './print';
import { newFromTemplate } from './newDocuments';
import { TEMPLATES } from './templates';
import type { TextDoc } from './model';
import type { FontEntry } from './fonts';
import { pageStartPositions } from './pagination';
import { FONT_SIZES, LINE_SPACINGS, editLink, insertPicture, setLineSpacing } from './toolActions';

const STYLES = ['Normal', 'Heading 1', 'Heading 2', 'Heading 3', 'Heading 4', 'Quote', 'Code'] as const;

function currentStyle(editor: Editor): (typeof STYLES)[number] {
  for (let level = 1; level <= 4; level++) if (editor.isActive('heading', { level })) return STYLES[level];
  if (editor.isActive('blockquote')) return 'Quote';
  if (editor.isActive('codeBlock')) return 'Code';
  return 'Normal';
}

function applyStyle(editor: Editor, style: string): void {
  const chain = editor.chain().focus();
  if (style === 'Normal') chain.setParagraph().run();
  else if (style === 'Quote') chain.toggleBlockquote().run();
  else if (style === 'Code') chain.toggleCodeBlock().run();
  else chain.toggleHeading({ level: Number(style.slice(-1)) as 1 | 2 | 3 | 4 }).run();
}

function Tool({ title, onClick, children, disabled }: { title: string; onClick: () => void; children: ReactNode; disabled?: boolean }) {
  return (
    <button type="button" className="qz-tool" title={title} aria-label={title} disabled={disabled}
      onMouseDown={(e) => e.preventDefault()} onClick={onClick}>
      {children}
    </button>
  );
}

export interface ToolbarProps {
  editor: Editor;
  record: TextDoc;
  zoom: number;
  setZoom: (zoom: number) => void;
  openFind: () => void;
  fonts: FontEntry[];
}

/** The font list, each name in its own face; the same elements while the list and the current family stay. */
function FontOptions({ fonts, family }: { fonts: FontEntry[]; family: string }) {
  return useMemo(() => {
    const families = fonts.some((f) => f.family === family) ? fonts.map((f) => f.family) : [family, ...fonts.map((f) => f.family)];
    return <>{families.map((f) => <option key={f} value={f} style={{ fontFamily: `"${f}"` }}>{f}</option>)}</>;
  }, [fonts, family]);
}

/** What the toolbar shows of the editor's state at the selection. */
function selectionState(editor: Editor) {
  const style = editor.getAttributes('textStyle');
  return {
    style: currentStyle(editor),
    family: (style.fontFamily as string | undefined)?.split(',')[0].replace(/["']/g, '').trim() || null,
    size: parseFloat((style.fontSize as string | undefined) ?? '') || null,
    lineHeight: (editor.getAttributes('paragraph').lineHeight as string | null) ?? '1.15',
    inTable: editor.isActive('table'),
    // What the undo and redo commands would find, without building a command chain per keystroke.
    canUndo: undoDepth(editor.state) > 0,
    canRedo: redoDepth(editor.state) > 0,
  };
}

export function DocToolbar({ editor, record, zoom, setZoom, openFind, fonts }: ToolbarProps) {
  // The buttons' state follows the selection, after the typed character is painted.
  useRedrawAfterPaint(editor, (e) => JSON.stringify(selectionState(e)));
  const run = (f: (e: Editor) => void) => () => f(editor);
  const at = selectionState(editor);
  const family = at.family || record.setup.font || 'Carlito';
  const size = at.size || record.setup.fontSize || 11;
  const sizes = FONT_SIZES.includes(size) ? FONT_SIZES : [size, ...FONT_SIZES];
  const { lineHeight } = at;
  return (
    <div className="qz-toolbar" role="toolbar" aria-label="Document tools">
      <select aria-label="Style" value={at.style} onChange={(e) => applyStyle(editor, e.target.value)}>
        {STYLES.map((s) => <option key={s}>{s}</option>)}
      </select>
      <select aria-label="Font" value={family} onChange={(e) => editor.chain().focus().setFontFamily(e.target.value).run()}>
        <FontOptions fonts={fonts} family={family} />
      </select>
      <select aria-label="Font size" value={String(size)} onChange={(e) => editor.chain().focus().setFontSize(`${e.target.value}pt`).run()}>
        {sizes.map((n) => <option key={n} value={String(n)}>{n}</option>)}
      </select>
      <Tool title="Bold (Ctrl+B)" onClick={run((e) => e.chain().focus().toggleBold().run())}><b>B</b></Tool>
      <Tool title="Italic (Ctrl+I)" onClick={run((e) => e.chain().focus().toggleItalic().run())}><i>I</i></Tool>
      <Tool title="Underline (Ctrl+U)" onClick={run((e) => e.chain().focus().toggleUnderline().run())}><u>U</u></Tool>
      <Tool title="Strikethrough" onClick={run((e) => e.chain().focus().toggleStrike().run())}><s>S</s></Tool>
      <Tool title="Subscript" onClick={run((e) => e.chain().focus().toggleSubscript().run())}>x₂</Tool>
      <Tool title="Superscript" onClick={run((e) => e.chain().focus().toggleSuperscript().run())}>x²</Tool>
      <input type="color" aria-label="Text colour" title="Text colour" onChange={(e) => editor.chain().focus().setColor(e.target.value).run()} />
      <Tool title="Highlight" onClick={run((e) => e.chain().focus().toggleHighlight({ color: '#fff176' }).run())}>🖍</Tool>
      <Tool title="Clear formatting" onClick={run((e) => e.chain().focus().unsetAllMarks().clearNodes().run())}>⌫</Tool>
      <Tool title="Align left" onClick={run((e) => e.chain().focus().setTextAlign('left').run())}>⇤</Tool>
      <Tool title="Centre" onClick={run((e) => e.chain().focus().setTextAlign('center').run())}>↔</Tool>
      <Tool title="Align right" onClick={run((e) => e.chain().focus().setTextAlign('right').run())}>⇥</Tool>
      <Tool title="Justify" onClick={run((e) => e.chain().focus().setTextAlign('justify').run())}>☰</Tool>
      <Tool title="Bulleted list" onClick={run((e) => e.chain().focus().toggleBulletList().run())}>•</Tool>
      <Tool title="Numbered list" onClick={run((e) => e.chain().focus().toggleOrderedList().run())}>1.</Tool>
      <Tool title="Task list" onClick={run((e) => e.chain().focus().toggleTaskList().run())}>☑</Tool>
      <Tool title="Decrease indent" onClick={run((e) => e.chain().focus().liftListItem(e.isActive('taskItem') ? 'taskItem' : 'listItem').run())}>⇠</Tool>
      <Tool title="Increase indent" onClick={run((e) => e.chain().focus().sinkListItem(e.isActive('taskItem') ? 'taskItem' : 'listItem').run())}>⇢</Tool>
      <select aria-label="Line spacing" value={lineHeight} onChange={(e) => setLineSpacing(editor, e.target.value)}>
        {LINE_SPACINGS.map((v) => <option key={v} value={v}>{v}</option>)}
      </select>
      <Tool title="Picture" onClick={() => void insertPicture(editor)}>🖼</Tool>
      <Tool title="Link" onClick={run(editLink)}>🔗</Tool>
      <Tool title="Table (3 × 3)" onClick={run((e) => e.chain().focus().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run())}>▦</Tool>
      {at.inTable && (
        <>
          <Tool title="Add row below" onClick={run((e) => e.chain().focus().addRowAfter().run())}>+▤</Tool>
          <Tool title="Add column after" onClick={run((e) => e.chain().focus().addColumnAfter().run())}>+▥</Tool>
          <Tool title="Delete row" onClick={run((e) => e.chain().focus().deleteRow().run())}>−▤</Tool>
          <Tool title="Delete column" onClick={run((e) => e.chain().focus().deleteColumn().run())}>−▥</Tool>
          <Tool title="Merge or split cells" onClick={run((e) => e.chain().focus().mergeOrSplit().run())}>⊞</Tool>
        </>
      )}
      <Tool title="Horizontal rule" onClick={run((e) => e.chain().focus().setHorizontalRule().run())}>―</Tool>
      <Tool title="Page break (Ctrl+Enter)" onClick={run((e) => e.chain().focus().insertContent({ type: 'pageBreak' }).run())}>⤓</Tool>
      <Tool title="Page setup, header and footer" onClick={() => setState({ dialog: 'pageSetup' })}>▭</Tool>
      <Tool title="Insert or update a table of contents from the headings" onClick={() => insertOrUpdateContents(editor, pageStartPositions(editor.state))}>Contents</Tool>
      <Tool title="Insert a footnote (a numbered note at the end of the document)" onClick={run(insertFootnote)}>¹</Tool>
      <Tool title="Find and replace (Ctrl+F)" onClick={openFind}>⌕</Tool>
      <select aria-label="New from template" title="New document from a template" value=""
        onChange={(e) => e.target.value && newFromTemplate(e.target.value)}>
        <option value="">New…</option>
        {TEMPLATES.map((t) => <option key={t.id} value={t.id}>{t.name}</option>)}
      </select>
      <span className="qz-toolbar-gap" />
      <Tool title="Undo (Ctrl+Z)" disabled={!at.canUndo} onClick={run((e) => e.chain().focus().undo().run())}>↶</Tool>
      <Tool title="Redo (Ctrl+Y)" disabled={!at.canRedo} onClick={run((e) => e.chain().focus().redo().run())}>↷</Tool>
      <Tool title="Zoom out" onClick={() => setZoom(zoomBy(zoom, -0.1))}>−</Tool>
      <span className="qz-zoom">{Math.round(zoom * 100)}%</span>
      <Tool title="Zoom in" onClick={() => setZoom(zoomBy(zoom, 0.1))}>+</Tool>
      <Tool title="Make a PDF of this document and open it (Ctrl+P)" onClick={() => void exportDocumentPdf(record.id)}>
        <span className="qz-wide">Save as </span>PDF
      </Tool>
      <Tool title="Save as a Word document (Ctrl+S)" onClick={() => void saveDocument(record.id)}>Save</Tool>
    </div>
  );
}

/** The zoom one step in or out, kept between 40 % and 300 %. */
export const zoomBy = (zoom: number, step: number) => Math.min(3, Math.max(0.4, Math.round((zoom + step) * 10) / 10));
