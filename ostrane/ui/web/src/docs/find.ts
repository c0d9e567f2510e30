// Find and replace inside the document: matches within single text nodes,
// shown as decorations, the current one apart.
import { Extension } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { Decoration, DecorationSet } from '@tiptap/pm/view';

export interface FindState {
  query: string;
  matchCase: boolean;
  current: number;
  ranges: [number, number][];
}

export const findKey = new PluginKey<FindState>('ostrane-find');
const EMPTY: FindState = { query: '', matchCase: false, current: -1, ranges: [] };

/** Non-overlapping matches, left to right, never across two text nodes. */
export function findRanges(doc: PmNode, query: string, matchCase: boolean): [number, number][] {
  if (!query) return [];
  const needle = matchCase ? query : query.toLowerCase();
  const ranges: [number, number][] = [];
  doc.descendants((node, pos) => {
    if (!node.isText) return;
    const text = matchCase ? node.text! : node.text!.toLowerCase();
    for (let at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.length))
      ranges.push([pos + at, pos + at + needle.length]);
  });
  return ranges;
}

function decorations(state: EditorState, find: FindState): DecorationSet {
  return DecorationSet.create(
    state.doc,
    find.ranges.map(([from, to], i) => Decoration.inline(from, to, { class: i === find.current ? 'qz-find qz-find-current' : 'qz-find' })),
  );
}

/** A transaction that searches again, keeping the current index (clamped). */
export function searchTr(state: EditorState, query: string, matchCase: boolean, current: number): Transaction {
  const ranges = findRanges(state.doc, query, matchCase);
  const next: FindState = { query, matchCase, ranges, current: ranges.length ? Math.min(Math.max(current, 0), ranges.length - 1) : -1 };
  return state.tr.setMeta(findKey, next).setMeta('addToHistory', false);
}

export function stepTr(state: EditorState, by: 1 | -1): Transaction | null {
  const find = findKey.getState(state)!;
  const n = find.ranges.length;
  if (!n) return null;
  const current = (find.current + by + n) % n;
  const [from, to] = find.ranges[current];
  return state.tr.setMeta(findKey, { ...find, current }).setSelection(TextSelection.create(state.doc, from, to)).scrollIntoView();
}

export function replaceCurrentTr(state: EditorState, text: string): Transaction | null {
  const find = findKey.getState(state)!;
  const range = find.ranges[find.current];
  if (!range) return null;
  return state.tr.insertText(text, range[0], range[1]);
}

/** Every match replaced, last to first, in one step. */
export function replaceAllTr(state: EditorState, text: string): Transaction | null {
  const find = findKey.getState(state)!;
  if (!find.ranges.length) return null;
  const tr = state.tr;
  for (const [from, to] of [...find.ranges].reverse()) tr.insertText(text, from, to);
  return tr.setMeta(findKey, { ...EMPTY, query: find.query, matchCase: find.matchCase });
}

export const clearFindTr = (state: EditorState) => state.tr.setMeta(findKey, { ...EMPTY }).setMeta('addToHistory', false);

export const Find = Extension.create({
  name: 'find',
  addProseMirrorPlugins: () => [
    new Plugin<FindState>({
      key: findKey,
      state: {
        init: () => EMPTY,
        apply(tr, value) {
          const meta = tr.getMeta(findKey) as FindState | undefined;
          if (meta) return meta;
          if (!tr.docChanged || !value.query) return value;
          return { ...value, ranges: value.ranges.map(([f, t]) => [tr.mapping.map(f), tr.mapping.map(t)] as [number, number]).filter(([f, t]) => t > f) };
        },
      },
      props: { decorations: (state) => decorations(state, findKey.getState(state)!) },
    }),
  ],
});
