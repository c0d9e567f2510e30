// The rich-text editor with the document schema: the framework's kinds, the
// program's own, and pagination.
import { Editor } from '@tiptap/core';
import Image from '@tiptap/extension-image';
import { TaskItem, TaskList } from '@tiptap/extension-list';
import Highlight from '@tiptap/extension-highlight';
import Subscript from '@tiptap/extension-subscript';
import Superscript from '@tiptap/extension-superscript';
import { TableKit } from '@tiptap/extension-table';
import TextAlign from '@tiptap/extension-text-align';
import { Color, FontFamily, FontSize, TextStyle } from '@tiptap/extension-text-style';
import { CharacterCount, Placeholder } from '@tiptap/extensions';
import StarterKit from '@tiptap/starter-kit';
import { Find } from './find';
import { FootnoteOrder } from './footnoteOrder';
import { BlockAttributes, Footnote, FootnoteRef, Footnotes, PageBreak, Toc } from './nodes';
import { Pagination, type PaginationOptions } from './pagination';
import { LOADING_META } from './stepwiseLoad';

export const PLACEHOLDER = 'Start writing, or paste from anywhere.';

/** Pasted pages bring their meta elements along; they are no content. */
const withoutMeta = (html: string) => html.replace(/<meta\b[^>]*>/gi, '');

export function documentExtensions(pagination?: PaginationOptions) {
  return [
    // No trailing paragraph is added after a closing table or quote: it would be
    // written out with the document.
    StarterKit.configure({ link: { openOnClick: false, autolink: true }, trailingNode: false }),
    TableKit.configure({ table: { resizable: true } }),
    TaskList,
    TaskItem.configure({ nested: true }),
    Image.configure({ allowBase64: true, inline: false }),
    TextStyle,
    Color,
    FontFamily,
    FontSize,
    Highlight.configure({ multicolor: true }),
    Subscript,
    Superscript,
    TextAlign.configure({ types: ['heading', 'paragraph'] }),
    Placeholder.configure({ placeholder: PLACEHOLDER }),
    CharacterCount,
    PageBreak,
    Toc,
    FootnoteRef,
    Footnote,
    Footnotes,
    BlockAttributes,
    FootnoteOrder,
    Find,
    ...(pagination ? [Pagination.configure(pagination)] : []),
  ];
}

export interface DocEditorOptions {
  element: HTMLElement;
  html: string;
  pagination: PaginationOptions;
  /** The document changed; `edited` when it was the writer's change rather than the editor tidying up. */
  onChange: (editor: Editor, edited: boolean) => void;
}

export function createDocEditor({ element, html, pagination, onChange }: DocEditorOptions): Editor {
  return new Editor({
    element,
    content: html,
    extensions: documentExtensions(pagination),
    editorProps: { transformPastedHTML: withoutMeta, attributes: { class: 'qz-doc', spellcheck: 'true', 'aria-label': 'Document text' } },
    // Tidying appended to a transaction of the editor's own (a trailing
    // paragraph, a mended table) is kept but is no unsaved change. The
    // record already holds the content put in a share at a time.
    onUpdate: ({ editor, transaction }) => {
      if (transaction.getMeta(LOADING_META) === undefined) onChange(editor, transaction.docChanged);
    },
  });
}

/** Words are the space-separated non-empty pieces of the text. */
export const wordCount = (text: string) => text.split(/\s+/).filter(Boolean).length;

/** The words of a whole document: no word runs on from one block or cell into the next. */
export const documentWordCount = (doc: Editor['state']['doc']) =>
  wordCount(doc.textBetween(0, doc.content.size, ' ', ' '));
