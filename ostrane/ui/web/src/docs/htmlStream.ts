// HTML parsed a piece at a time into a page of its own that is never shown
// (nothing in it runs or loads), so that parsing a long page can stop for
// the window to draw and answer in between.

/** Characters of HTML parsed per piece. */
export const PIECE_CHARS = 256 * 1024;

export interface HtmlStream {
  /** The page the HTML is parsed into; its body grows with each piece. */
  readonly page: Document;
  /** Parses the next piece, of `chars` characters; false once the whole HTML is in. */
  parseMore: (chars?: number) => boolean;
  /** The share of the HTML parsed so far, from 0 to 1. */
  parsed: () => number;
}

export function htmlStream(html: string): HtmlStream {
  const page = document.implementation.createHTMLDocument('');
  page.open();
  let at = 0;
  return {
    page,
    parseMore: (chars = PIECE_CHARS) => {
      if (at >= html.length) return false;
      page.write(html.slice(at, at + chars));
      at += chars;
      if (at < html.length) return true;
      page.close();
      return false;
    },
    parsed: () => (html.length ? Math.min(1, at / html.length) : 1),
  };
}

/** A task of its own for what follows: input and drawing come in between. */
export const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The text nodes of a line break with at most two spaces after it, taken
 * out of `node` and everything in it, as the editor does with the HTML it is
 * given: they are the indentation of the HTML's source, not text. One walk,
 * from sibling to sibling.
 */
export function removeSourceIndents(node: Node): void {
  for (let child = node.firstChild; child; ) {
    const next = child.nextSibling;
    if (child.nodeType === Node.TEXT_NODE && /^(\n\s\s|\n)$/.test(child.nodeValue ?? '')) child.remove();
    else if (child.nodeType === Node.ELEMENT_NODE) removeSourceIndents(child);
    child = next;
  }
}
