// A long document put into the editor a share at a time, between frames, so
// that the page keeps answering while it fills: made in one go, a document
// of some ten thousand blocks holds the page for many seconds. Each step
// parses a piece of the HTML and puts in the blocks that piece completed.
import type { Editor } from '@tiptap/core';
import { DOMParser as PmDOMParser } from '@tiptap/pm/model';
import { htmlStream, removeSourceIndents, type HtmlStream } from './htmlStream';

/**
 * Marks the transactions that put in the document's own blocks (true), no
 * edit of the writer's, and the one that says the last is in (false).
 */
export const LOADING_META = 'ostrane-loading';

/** HTML up to this long (a hundred pages of text or so) is made in one go. */
export const HTML_IN_ONE_GO = 512 * 1024;

/** The time a step aims at: well within a frame's worth of waiting for a key. */
const STEP_MS = 120;
/** The HTML parsed in the first step; later steps take as much as fits in a step's time. */
const FIRST_PIECE = 32 * 1024;
const PIECES = { least: 16 * 1024, most: 1024 * 1024 };

/** Elements a share may end between: a cut there splits no paragraph. */
const BLOCK_TAGS = new Set([
  'ADDRESS', 'ARTICLE', 'ASIDE', 'BLOCKQUOTE', 'DETAILS', 'DIV', 'DL', 'FIELDSET', 'FIGURE', 'FOOTER', 'FORM',
  'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HEADER', 'HR', 'MAIN', 'NAV', 'OL', 'P', 'PRE', 'SECTION', 'TABLE', 'UL',
]);

const isBlock = (node: ChildNode | undefined) => node instanceof Element && BLOCK_TAGS.has(node.tagName);
const isSpace = (node: ChildNode | undefined) => node?.nodeType === Node.TEXT_NODE && !/\S/.test(node.nodeValue ?? '');

/** Whether a share may begin at `nodes[i]`: a block with a block before it, the source's line breaks aside. */
function mayCutAt(nodes: NodeListOf<ChildNode>, i: number): boolean {
  if (!isBlock(nodes[i])) return false;
  let before = i - 1;
  while (before >= 0 && isSpace(nodes[before])) before--;
  return before >= 0 && isBlock(nodes[before]);
}

/**
 * The end of the share of `body`'s children from `from` that the parser has
 * finished: the last cut between two blocks before the child still open, or
 * every child once the HTML is all in.
 */
function shareEnd(body: HTMLElement, from: number, complete: boolean): number {
  const nodes = body.childNodes;
  if (complete) return nodes.length;
  let cut = nodes.length - 1;
  while (cut > from && !mayCutAt(nodes, cut)) cut--;
  return cut;
}

/** Whether the children of `body` from `from` to `to` hold anything the editor keeps. */
function holdsContent(body: HTMLElement, from: number, to: number): boolean {
  for (let i = from; i < to; i++) {
    const node = body.childNodes[i];
    if (node.nodeType === Node.ELEMENT_NODE || (node.nodeType === Node.TEXT_NODE && /\S/.test(node.nodeValue ?? ''))) return true;
  }
  return false;
}

export interface StepwiseLoad {
  /** Puts in whatever is still to come, at once: before the editor's content is written out or copied. */
  finish: () => void;
  /** Stops putting in more, as when the editor goes. */
  cancel: () => void;
}

export interface StepwiseLoadOptions {
  /** The share of the document put in so far, from 0 to 1. */
  progress: (share: number) => void;
  done: () => void;
}

/** Whether `html` is too long to be made in one go. */
export const loadsInSteps = (html: string) => html.length > HTML_IN_ONE_GO;

/**
 * Fills `editor` (made empty) with the document `html`: a piece of it at
 * once, then a piece after each frame. The editor is not editable until the
 * last piece is in.
 */
export function loadInSteps(editor: Editor, html: string, { progress, done }: StepwiseLoadOptions): StepwiseLoad {
  const parser = PmDOMParser.fromSchema(editor.schema);
  // The HTML is the body's content, whatever element it begins with.
  const stream: HtmlStream = htmlStream(`<body>${html}`);
  let next = 0;
  let pieceChars = FIRST_PIECE;
  let first = true;
  let finished = false;
  const wasEditable = editor.isEditable;
  editor.setEditable(false, false);

  /** Puts in the blocks the parser has finished since the last share. */
  const putIn = (complete: boolean) => {
    const body = stream.page.body;
    const to = shareEnd(body, next, complete);
    if (to <= next || !holdsContent(body, next, to)) {
      next = Math.max(next, to);
      return;
    }
    for (let i = next; i < to; i++) removeSourceIndents(body.childNodes[i]);
    const content = parser.parse(body, { from: next, to }).content;
    const { tr, doc } = editor.state;
    // The first share takes the place of the empty paragraph the editor began with.
    if (first) tr.replaceWith(0, doc.content.size, content);
    else tr.insert(doc.content.size, content);
    editor.view.dispatch(tr.setMeta(LOADING_META, true).setMeta('addToHistory', false));
    first = false;
    next = to;
  };
  const end = () => {
    finished = true;
    editor.view.dispatch(editor.state.tr.setMeta(LOADING_META, false).setMeta('addToHistory', false));
    editor.setEditable(wasEditable, false);
    progress(1);
    done();
  };
  const step = () => {
    if (finished || editor.isDestroyed) return;
    const started = performance.now();
    const more = stream.parseMore(pieceChars);
    putIn(!more);
    if (!more) return end();
    // The next piece grows or shrinks towards a step's time.
    const took = Math.max(1, performance.now() - started);
    pieceChars = Math.round(Math.min(PIECES.most, Math.max(PIECES.least, pieceChars * Math.min(2, Math.max(0.5, STEP_MS / took)))));
    progress(stream.parsed());
    requestAnimationFrame(() => setTimeout(step, 0));
  };
  step();
  return {
    finish: () => {
      if (finished || editor.isDestroyed) return;
      while (stream.parseMore());
      putIn(true);
      end();
    },
    cancel: () => {
      finished = true;
    },
  };
}
