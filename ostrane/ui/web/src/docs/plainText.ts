// Plain text to the editor's HTML and back.
import { escapeHtml } from './model';

/** Paragraphs at runs of blank lines; single line breaks stay as breaks. */
export function textToHtml(text: string): string {
  // Line breaks at the very start and end are the file's framing, not
  // empty paragraphs or dangling breaks.
  const pieces = text.replace(/\r\n?/g, '\n').replace(/^\n+|\n+$/g, '').split(/\n{2,}/);
  return pieces.map((piece) => `<p>${escapeHtml(piece).replace(/\n/g, '<br>')}</p>`).join('');
}

const BLOCKS = new Set(['p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'li', 'blockquote', 'pre', 'tr', 'hr', 'div', 'section', 'nav', 'table', 'ul', 'ol']);

function textPieces(node: Node, out: string[], current: { text: string }): void {
  for (const child of Array.from(node.childNodes)) {
    if (child.nodeType === Node.TEXT_NODE) current.text += child.textContent ?? '';
    if (!(child instanceof Element)) continue;
    const tag = child.tagName.toLowerCase();
    if (tag === 'br') {
      current.text += '\n';
      continue;
    }
    if (!BLOCKS.has(tag)) {
      textPieces(child, out, current);
      continue;
    }
    flush(out, current);
    textPieces(child, out, current);
    flush(out, current);
  }
}

function flush(out: string[], current: { text: string }): void {
  if (current.text.trim() !== '') out.push(current.text);
  current.text = '';
}

/** The text of the HTML: blocks apart by a blank line, line-break elements as line breaks. */
export function htmlToText(html: string): string {
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  const out: string[] = [];
  const current = { text: '' };
  textPieces(body, out, current);
  flush(out, current);
  return out.length ? `${out.join('\n\n')}\n` : '';
}
