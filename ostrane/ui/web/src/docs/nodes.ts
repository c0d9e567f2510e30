// The editor's own kinds: page breaks, the contents block, footnotes, and the
// paragraph attributes that the import and export read and write.
import { Extension, Node, mergeAttributes } from '@tiptap/core';

export const PageBreak = Node.create({
  name: 'pageBreak',
  group: 'block',
  atom: true,
  selectable: true,
  // Ahead of the plain rule, which also reads hr.
  parseHTML: () => [{ tag: 'hr[data-page-break]', priority: 60 }, { tag: 'div[data-page-break]', priority: 60 }],
  renderHTML: () => ['hr', { 'data-page-break': '', class: 'qz-break' }],
});

export interface TocEntry {
  level: number;
  text: string;
  page: number;
}

function entriesOf(element: HTMLElement): TocEntry[] {
  try {
    const entries = JSON.parse(element.getAttribute('data-entries') ?? '[]');
    return Array.isArray(entries) ? entries : [];
  } catch {
    return [];
  }
}

export const Toc = Node.create({
  name: 'toc',
  group: 'block',
  atom: true,
  addAttributes: () => ({
    entries: { default: [], parseHTML: entriesOf, renderHTML: (a) => ({ 'data-entries': JSON.stringify(a.entries) }) },
  }),
  parseHTML: () => [{ tag: 'nav[data-toc]' }],
  renderHTML({ node, HTMLAttributes }) {
    const entries = node.attrs.entries as TocEntry[];
    const lines = entries.length
      ? entries.map((e) => ['p', { class: `qz-toc-entry qz-toc-l${e.level}` }, ['span', {}, e.text], ['span', {}, String(e.page)]])
      : [['p', { class: 'qz-toc-empty' }, 'Add headings, then choose Update contents.']];
    return ['nav', mergeAttributes(HTMLAttributes, { 'data-toc': '', class: 'qz-toc' }), ['p', { class: 'qz-toc-title' }, 'Contents'], ...lines];
  },
});

export const FootnoteRef = Node.create({
  name: 'footnoteRef',
  group: 'inline',
  inline: true,
  atom: true,
  addAttributes: () => ({
    id: { default: '', parseHTML: (e) => e.getAttribute('data-footnote-ref') ?? '', renderHTML: (a) => ({ 'data-footnote-ref': a.id }) },
  }),
  // Ahead of the superscript mark, which also reads sup.
  parseHTML: () => [{ tag: 'sup[data-footnote-ref]', priority: 60 }],
  renderHTML: ({ HTMLAttributes }) => ['sup', mergeAttributes(HTMLAttributes, { class: 'qz-fnref' })],
});

export const Footnote = Node.create({
  name: 'footnote',
  content: 'inline*',
  addAttributes: () => ({
    id: { default: '', parseHTML: (e) => e.getAttribute('data-footnote') ?? '', renderHTML: (a) => ({ 'data-footnote': a.id }) },
  }),
  parseHTML: () => [{ tag: 'p[data-footnote]', priority: 60 }],
  renderHTML: ({ HTMLAttributes }) => ['p', mergeAttributes(HTMLAttributes, { class: 'qz-footnote' }), 0],
});

export const Footnotes = Node.create({
  name: 'footnotes',
  group: 'block',
  content: 'footnote+',
  isolating: true,
  parseHTML: () => [{ tag: 'section[data-footnotes]', contentElement: (e: HTMLElement) => e.querySelector('.qz-footnotes-body') ?? e }],
  renderHTML: () => [
    'section',
    { 'data-footnotes': '', class: 'qz-footnotes' },
    ['p', { class: 'qz-footnotes-title', contenteditable: 'false' }, 'Notes'],
    ['div', { class: 'qz-footnotes-body' }, 0],
  ],
});

const LOOKS = ['title', 'subtitle', 'caption'];

/** The paragraph and heading attributes kept in the element's class and style. */
export const BlockAttributes = Extension.create({
  name: 'blockAttributes',
  addGlobalAttributes: () => [
    {
      types: ['paragraph', 'heading'],
      attributes: {
        look: {
          default: null,
          parseHTML: (e) => LOOKS.find((look) => e.classList.contains(look)) ?? null,
          renderHTML: (a) => (a.look ? { class: a.look } : {}),
        },
        lineHeight: {
          default: null,
          parseHTML: (e) => e.style.lineHeight || null,
          renderHTML: (a) => (a.lineHeight ? { style: `line-height: ${a.lineHeight}` } : {}),
        },
        indent: {
          default: null,
          parseHTML: (e) => e.style.marginLeft || null,
          renderHTML: (a) => (a.indent ? { style: `margin-left: ${a.indent}` } : {}),
        },
        spaceAfter: {
          default: null,
          parseHTML: (e) => e.style.marginBottom || null,
          renderHTML: (a) => (a.spaceAfter ? { style: `margin-bottom: ${a.spaceAfter}` } : {}),
        },
      },
    },
  ],
});
