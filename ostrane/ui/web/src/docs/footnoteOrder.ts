// Keeps the notes section in step with the references: in reference order,
// without notes whose reference is gone, and gone when no note is left.
import { Extension } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, type EditorState, type Transaction } from '@tiptap/pm/state';

function referenceIds(doc: PmNode): string[] {
  const ids: string[] = [];
  doc.descendants((node) => {
    if (node.type.name === 'footnoteRef' && !ids.includes(node.attrs.id)) ids.push(node.attrs.id);
  });
  return ids;
}

function notesSection(doc: PmNode): { node: PmNode; pos: number } | null {
  let found: { node: PmNode; pos: number } | null = null;
  doc.forEach((node, pos) => {
    if (!found && node.type.name === 'footnotes') found = { node, pos };
  });
  return found;
}

export function reorderFootnotes(state: EditorState): Transaction | null {
  const section = notesSection(state.doc);
  if (!section) return null;
  const notes = new Map<string, PmNode>();
  section.node.forEach((note) => notes.set(note.attrs.id, note));
  const wanted = referenceIds(state.doc).map((id) => notes.get(id)).filter((n): n is PmNode => n !== undefined);
  const current: PmNode[] = [];
  section.node.forEach((note) => current.push(note));
  if (wanted.length === current.length && wanted.every((n, i) => n === current[i])) return null;
  const end = section.pos + section.node.nodeSize;
  const tr = state.tr;
  if (wanted.length === 0) return tr.delete(section.pos, end);
  return tr.replaceWith(section.pos, end, section.node.type.create(section.node.attrs, wanted));
}

export const FootnoteOrder = Extension.create({
  name: 'footnoteOrder',
  addProseMirrorPlugins: () => [
    new Plugin({
      key: new PluginKey('ostrane-footnotes'),
      appendTransaction: (trs, _old, state) => (trs.some((tr) => tr.docChanged) ? reorderFootnotes(state) : null),
    }),
  ],
});
