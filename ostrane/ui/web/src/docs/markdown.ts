// Markdown to the editor's HTML, line by line, and the editor's HTML back to
// Markdown.
import { escapeHtml } from './model';

/** Strong, emphasis, code and web links inside one escaped line. */
function inlineMarkdown(line: string): string {
  return escapeHtml(line)
    .replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>')
    .replace(/(^|[^*])\*([^*]+?)\*(?!\*)/g, '$1<em>$2</em>')
    .replace(/`([^`]+?)`/g, '<code>$1</code>')
    .replace(/\[([^\]]*)\]\((https?:[^)\s]*)\)/g, '<a href="$2">$1</a>');
}

type ListKind = 'ul' | 'ol' | null;

export function markdownToHtml(markdown: string): string {
  const out: string[] = [];
  let list: ListKind = null;
  const closeList = () => {
    if (list) out.push(`</${list}>`);
    list = null;
  };
  for (const line of markdown.replace(/\r\n?/g, '\n').split('\n')) {
    const heading = /^(#{1,6}) (.*)$/.exec(line);
    if (heading) {
      closeList();
      const level = heading[1].length;
      out.push(`<h${level}>${inlineMarkdown(heading[2])}</h${level}>`);
      continue;
    }
    const item = /^\s*([-*+]|\d+[.)]) (.*)$/.exec(line);
    if (item) {
      const kind: ListKind = /^\d/.test(item[1]) ? 'ol' : 'ul';
      if (kind !== list) {
        closeList();
        out.push(`<${kind}>`);
        list = kind;
      }
      out.push(`<li><p>${inlineMarkdown(item[2])}</p></li>`);
      continue;
    }
    closeList();
    const quote = /^> ?(.*)$/.exec(line);
    if (line.trim() === '') continue;
    else if (quote) out.push(`<blockquote><p>${inlineMarkdown(quote[1])}</p></blockquote>`);
    else if (/^(-{3,}|\*{3,})$/.test(line.trim())) out.push('<hr>');
    else out.push(`<p>${inlineMarkdown(line)}</p>`);
  }
  closeList();
  return out.join('\n');
}

function inlineOf(node: Node): string {
  let text = '';
  for (const child of Array.from(node.childNodes)) text += inlinePiece(child);
  return text;
}

function inlinePiece(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? '';
  if (!(node instanceof Element)) return '';
  const inner = () => inlineOf(node);
  switch (node.tagName.toLowerCase()) {
    case 'strong':
    case 'b':
      return `**${inner()}**`;
    case 'em':
    case 'i':
      return `*${inner()}*`;
    case 'code':
      return `\`${inner()}\``;
    case 'a':
      return `[${inner()}](${node.getAttribute('href') ?? ''})`;
    case 'br':
      return '\n';
    default:
      return inner();
  }
}

const isList = (e: Element) => /^(ul|ol)$/i.test(e.tagName);

function listLines(list: Element, depth: number): string[] {
  const lines: string[] = [];
  let n = 0;
  for (const item of Array.from(list.children)) {
    if (item.tagName.toLowerCase() !== 'li') continue;
    n += 1;
    const marker = list.tagName.toLowerCase() === 'ol' ? `${n}.` : '-';
    const text = Array.from(item.childNodes)
      .filter((c) => !(c instanceof Element && isList(c)))
      .map(inlinePiece)
      .join('')
      .trim();
    lines.push(`${'  '.repeat(depth)}${marker} ${text}`);
    for (const child of Array.from(item.children)) if (isList(child)) lines.push(...listLines(child, depth + 1));
  }
  return lines;
}

const tableLine = (cells: string[]) => `| ${cells.join(' | ')} |`;

/** A cell's text on one line: a table inside it, which Markdown cannot nest, reads cell by cell. */
function cellText(cell: Element): string {
  const copy = cell.cloneNode(true) as Element;
  for (const inner of Array.from(copy.querySelectorAll('td, th'))) inner.append(' ');
  return inlineOf(copy).replace(/\s+/g, ' ').trim();
}

function tableBlock(table: Element): string {
  // The table's own rows, not those of a table inside one of its cells.
  const rows = Array.from(table.querySelectorAll('tr'))
    .filter((row) => row.closest('table') === table)
    .map((row) => Array.from(row.children).map(cellText));
  if (rows.length === 0) return '';
  const [first, ...rest] = rows;
  return [tableLine(first), tableLine(first.map(() => '---')), ...rest.map(tableLine)].join('\n');
}

function blocksOf(parent: Node): string[] {
  const blocks: string[] = [];
  for (const node of Array.from(parent.childNodes)) {
    if (!(node instanceof Element)) continue;
    const tag = node.tagName.toLowerCase();
    const heading = /^h([1-6])$/.exec(tag);
    if (heading) blocks.push(`${'#'.repeat(Number(heading[1]))} ${inlineOf(node)}`);
    else if (tag === 'p') blocks.push(inlineOf(node));
    else if (tag === 'blockquote') blocks.push(`> ${inlineOf(node).trim()}`);
    else if (tag === 'pre') blocks.push(`\`\`\`\n${node.textContent ?? ''}\n\`\`\``);
    else if (tag === 'hr') blocks.push('---');
    else if (tag === 'ul' || tag === 'ol') blocks.push(listLines(node, 0).join('\n'));
    else if (tag === 'table') blocks.push(tableBlock(node));
    else blocks.push(...blocksOf(node));
  }
  return blocks;
}

export function toMarkdown(html: string): string {
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  return `${blocksOf(body).join('\n\n')}\n`;
}
