// The contents block and footnotes, inserted from the toolbar.
import type { Editor } from '@tiptap/core';
import type { TocEntry } from './nodes';

/** One entry per top-level heading with text, on the page it begins on. */
export function contentsEntries(editor: Editor, breaksBefore: number[]): TocEntry[] {
  const entries: TocEntry[] = [];
  editor.state.doc.forEach((node, pos) => {
    if (node.type.name !== 'heading' || !node.textContent.trim()) return;
    entries.push({ level: node.attrs.level ?? 1, text: node.textContent.trim(), page: 1 + breaksBefore.filter((b) => b <= pos).length });
  });
  return entries;
}

export function insertOrUpdateContents(editor: Editor, breaksBefore: number[]): void {
  const entries = contentsEntries(editor, breaksBefore);
  let existing = -1;
  editor.state.doc.forEach((node, pos) => {
    if (existing < 0 && node.type.name === 'toc') existing = pos;
  });
  if (existing >= 0) editor.chain().command(({ tr }) => (tr.setNodeMarkup(existing, undefined, { entries }), true)).run();
  else editor.chain().focus().insertContent({ type: 'toc', attrs: { entries } }).run();
}

export function insertFootnote(editor: Editor): void {
  const id = `fn${Date.now().toString(36)}${Math.floor(Math.random() * 1000)}`;
  editor.chain().focus().insertContent({ type: 'footnoteRef', attrs: { id } }).run();
  const { state } = editor;
  let section: { pos: number; size: number } | null = null;
  state.doc.forEach((node, pos) => {
    if (!section && node.type.name === 'footnotes') section = { pos, size: node.nodeSize };
  });
  const note = { type: 'footnote', attrs: { id } };
  const found = section as { pos: number; size: number } | null;
  if (found) editor.chain().insertContentAt(found.pos + found.size - 1, note).run();
  else editor.chain().insertContentAt(state.doc.content.size, { type: 'footnotes', content: [note] }).run();
  // The cursor goes into the new note, the last one of the section.
  let notePos = -1;
  editor.state.doc.descendants((node, pos) => {
    if (node.type.name === 'footnote' && node.attrs.id === id) notePos = pos;
  });
  if (notePos >= 0) editor.chain().focus().setTextSelection(notePos + 1).run();
}
