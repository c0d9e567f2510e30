import { Editor } from '@tiptap/core';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { documentExtensions } from './editor';
import { decorate, paginationKey } from './pagination';

let editor: Editor | null = null;
beforeEach(() => {
  // The page here has no layout to observe; the marks are what is tested.
  vi.stubGlobal('ResizeObserver', class { observe() {} disconnect() {} });
});
afterEach(() => {
  editor?.destroy();
  vi.unstubAllGlobals();
});

const sheet = () => ({ contentHeight: 933.5, marginTop: 94.5, marginBottom: 94.5, zoom: 1 });

/** An editor whose second block begins a sheet, 120 px down. */
function withSecondBlockOnNewSheet(html: string): Editor {
  editor = new Editor({ element: document.createElement('div'), content: html, extensions: documentExtensions({ layout: sheet, onLayout: () => {} }) });
  const pos = editor.state.doc.child(0).nodeSize;
  const starts = [{ pos, extra: 120, marginTop: 120, top: 0, sheetTop: 0 }];
  editor.view.dispatch(editor.state.tr.setMeta(paginationKey, { starts, zoom: 1, decorations: decorate(editor.state.doc, starts, 1) }));
  return editor;
}

const marked = (e: Editor) => [...e.view.dom.children].map((b) => (b.classList.contains('qz-page-start') ? (b as HTMLElement).style.marginTop : ''));

describe('page starts across edits', () => {
  it.each([
    ['split at its end', (e: Editor, end: number) => e.chain().setTextSelection(end - 1).splitBlock().run(), ['', '120px', '', '']],
    ['split in its middle', (e: Editor, end: number) => e.chain().setTextSelection(end - 3).splitBlock().run(), ['', '120px', '', '']],
    ['typed into', (e: Editor, end: number) => e.chain().setTextSelection(end - 1).insertContent('more').run(), ['', '120px', '']],
    ['a block inserted above it', (e: Editor) => e.chain().setTextSelection(2).splitBlock().run(), ['', '', '120px', '']],
  ])('the block that begins a sheet keeps its mark and gap when %s', (_, edit, expected) => {
    const e = withSecondBlockOnNewSheet('<p>one</p><p>second block</p><p>three</p>');
    expect(marked(e)).toEqual(['', '120px', '']);
    const second = e.state.doc.child(0).nodeSize;
    edit(e, second + e.state.doc.child(1).nodeSize);
    expect(marked(e)).toEqual(expected);
    expect(paginationKey.getState(e.state)!.starts.map((s) => s.pos)).toEqual([e.view.posAtDOM(e.view.dom.querySelector('.qz-page-start')!, 0) - 1]);
  });

  it('a sheet start whose block is deleted is dropped', () => {
    const e = withSecondBlockOnNewSheet('<p>one</p><p>second block</p><p>three</p>');
    const from = e.state.doc.child(0).nodeSize;
    e.view.dispatch(e.state.tr.delete(from, from + e.state.doc.child(1).nodeSize));
    expect(marked(e)).toEqual(['', '']);
    expect(paginationKey.getState(e.state)!.starts).toEqual([]);
  });
});
