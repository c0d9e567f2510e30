// The editor's HTML, page setup, header and footer written as a .docx package.
import {
  AlignmentType, BorderStyle, Document, ExternalHyperlink, Footer, FootnoteReferenceRun, Header, HeadingLevel,
  ImageRun, LevelFormat, PageBreak, PageNumber, PageOrientation, Packer, Paragraph, ShadingType, Table, TableCell,
  TableRow, TextRun, WidthType,
} from 'docx';
import type { IParagraphOptions, IRunOptions, ParagraphChild } from 'docx';
import { DOCX_PAPER, pageGeometry, type TextDoc } from './model';
import { pictureSize, type PixelSize } from './pictureSize';
import { base64Bytes } from './bytes';

type Block = Paragraph | Table;
type Mutable<T> = { -readonly [K in keyof T]: T[K] };
type RunStyle = Mutable<Omit<IRunOptions, 'children' | 'text' | 'break'>> & { link?: string };

/** Footnote ids numbered in the order they are first referenced. */
class FootnoteNumbers {
  readonly numbers = new Map<string, number>();
  numberOf(id: string): number {
    if (!this.numbers.has(id)) this.numbers.set(id, this.numbers.size + 1);
    return this.numbers.get(id)!;
  }
}

const HEADINGS: Record<string, (typeof HeadingLevel)[keyof typeof HeadingLevel]> = {
  h1: HeadingLevel.HEADING_1, h2: HeadingLevel.HEADING_2, h3: HeadingLevel.HEADING_3,
  h4: HeadingLevel.HEADING_4, h5: HeadingLevel.HEADING_5, h6: HeadingLevel.HEADING_6,
};

const ALIGNMENTS: Record<string, (typeof AlignmentType)[keyof typeof AlignmentType]> = {
  left: AlignmentType.LEFT, center: AlignmentType.CENTER, right: AlignmentType.RIGHT, justify: AlignmentType.JUSTIFIED,
};

const twips = (mm: number) => Math.round(mm * 56.7);

/** "rgb(1, 2, 3)", "rgba(…)" or "#a1b2c3" as "A1B2C3"-style hex; null for anything else. */
export function hexColour(value: string): string | null {
  const rgb = /^rgba?\(\s*(\d+)[\s,]+(\d+)[\s,]+(\d+)/i.exec(value.trim());
  if (rgb) return rgb.slice(1, 4).map((n) => Math.min(255, Number(n)).toString(16).padStart(2, '0')).join('');
  if (value.trim().startsWith('#')) return value.trim().slice(1);
  return null;
}

/** An inline font size in points: pixels × 0.75, points as they are. */
export function pointsOf(value: string): number | null {
  const match = /^([\d.]+)\s*(px|pt)?$/i.exec(value.trim().replace(/["']/g, ''));
  if (!match) return null;
  const n = Number(match[1]);
  return match[2]?.toLowerCase() === 'pt' ? n : n * 0.75;
}

function styleOf(element: Element, style: RunStyle): RunStyle {
  const tag = element.tagName.toLowerCase();
  const next: RunStyle = { ...style };
  if (tag === 'strong' || tag === 'b') next.bold = true;
  if (tag === 'em' || tag === 'i') next.italics = true;
  if (tag === 'u') next.underline = {};
  if (tag === 's' || tag === 'strike' || tag === 'del') next.strike = true;
  if (tag === 'sub') next.subScript = true;
  if (tag === 'sup') next.superScript = true;
  if (tag === 'code') next.font = 'Courier New';
  if (tag === 'mark') next.highlight = 'yellow';
  if (tag === 'a') next.link = element.getAttribute('href') ?? undefined;
  const css = (element as HTMLElement).style;
  if (css?.color) next.color = hexColour(css.color) ?? next.color;
  if (css?.fontFamily) next.font = css.fontFamily.split(',')[0].trim().replace(/^["']|["']$/g, '');
  if (css?.fontSize) {
    const points = pointsOf(css.fontSize);
    if (points !== null) next.size = Math.round(points * 2);
  }
  return next;
}

const IMAGE_TYPES: Record<string, 'png' | 'jpg' | 'gif' | 'bmp'> = { png: 'png', jpeg: 'jpg', jpg: 'jpg', gif: 'gif', bmp: 'bmp' };

/** The size a picture is written at: as the page shows it, at most the column's width, its shape kept. */
function writtenSize(img: Element, data: Uint8Array, column: number): PixelSize {
  const own = pictureSize(data) ?? { width: 400, height: 264 };
  const width = Number(img.getAttribute('width')) || own.width;
  const height = Number(img.getAttribute('height')) || Math.round((width * own.height) / Math.max(own.width, 1));
  const scale = Math.min(1, column / width);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

function pictureRun(img: Element, column: number): ImageRun | null {
  const match = /^data:image\/(png|jpeg|jpg|gif|bmp);base64,(.*)$/is.exec(img.getAttribute('src') ?? '');
  if (!match) return null;
  const data = base64Bytes(match[2]);
  return new ImageRun({ type: IMAGE_TYPES[match[1].toLowerCase()], data, transformation: writtenSize(img, data, column) });
}

class Writer {
  readonly footnotes = new FootnoteNumbers();

  /** `column`: the width of the page's text, in pixels. */
  constructor(private readonly column: number) {}

  runs(node: Node, style: RunStyle = {}): ParagraphChild[] {
    const out: ParagraphChild[] = [];
    for (const child of Array.from(node.childNodes)) out.push(...this.run(child, style));
    return out;
  }

  private run(node: Node, style: RunStyle): ParagraphChild[] {
    if (node.nodeType === Node.TEXT_NODE) return [this.textRun(node.textContent ?? '', style)];
    if (!(node instanceof Element)) return [];
    const tag = node.tagName.toLowerCase();
    if (tag === 'br') return [new TextRun({ break: 1 })];
    if (tag === 'img') return [pictureRun(node, this.column)].filter((r): r is ImageRun => r !== null);
    if (tag === 'sup' && node.hasAttribute('data-footnote-ref'))
      return [new FootnoteReferenceRun(this.footnotes.numberOf(node.getAttribute('data-footnote-ref') ?? ''))];
    return this.runs(node, styleOf(node, style));
  }

  private textRun(text: string, { link, ...style }: RunStyle): ParagraphChild {
    const run = new TextRun({ ...style, text });
    return link ? new ExternalHyperlink({ link, children: [run] }) : run;
  }

  paragraph(element: Element, extra: IParagraphOptions = {}): Paragraph {
    return new Paragraph({ ...paragraphProperties(element), ...extra, children: this.runs(element) });
  }

  blocks(parent: Node, listLevel = -1): Block[] {
    const out: Block[] = [];
    for (const node of Array.from(parent.childNodes)) out.push(...this.block(node, listLevel));
    return out;
  }

  private block(node: Node, listLevel: number): Block[] {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.textContent ?? '';
      return text.trim() ? [new Paragraph({ children: [new TextRun(text)] })] : [];
    }
    if (!(node instanceof Element)) return [];
    const tag = node.tagName.toLowerCase();
    if (node.hasAttribute('data-page-break') || tag === 'hr') return [pageBreak()];
    if (tag === 'p' || HEADINGS[tag]) {
      if (node.querySelector('[data-page-break]') || node.classList.contains('page-break')) return [pageBreak()];
      return [this.paragraph(node)];
    }
    if (tag === 'blockquote') return this.quote(node);
    if (tag === 'pre')
      return (node.textContent ?? '').split('\n').map((line) => new Paragraph({ children: [new TextRun({ text: line, font: 'Courier New', size: 20 })] }));
    if (tag === 'ul' || tag === 'ol') return this.list(node, listLevel + 1);
    if (tag === 'table') return [this.table(node)];
    if (tag === 'img') return [new Paragraph({ children: [pictureRun(node, this.column)].filter((r): r is ImageRun => r !== null) })];
    if (tag === 'section' && node.hasAttribute('data-footnotes')) return [];
    if (tag === 'div' || tag === 'section' || tag === 'li') return this.blocks(node, listLevel);
    return [new Paragraph({ children: this.runs(node) })];
  }

  private quote(quote: Element): Block[] {
    const quoted = { style: 'Quote', indent: { left: 720 } };
    const parts = Array.from(quote.children).filter((c) => /^(p|h1|h2|h3)$/i.test(c.tagName));
    // A .docx read in gives a quote its text directly, with no paragraph.
    if (parts.length === 0 && quote.textContent?.trim()) return [new Paragraph({ ...quoted, children: this.runs(quote) })];
    return parts.map((c) => this.paragraph(c, quoted));
  }

  private list(list: Element, level: number): Block[] {
    const reference = list.tagName.toLowerCase() === 'ol' ? 'numbers' : 'bullets';
    const out: Block[] = [];
    for (const item of Array.from(list.children)) {
      if (item.tagName.toLowerCase() !== 'li') continue;
      const first = Array.from(item.children).find((c) => c.tagName.toLowerCase() === 'p');
      const numbering = { reference, level: Math.min(level, 8) };
      if (first) out.push(this.paragraph(first, { numbering }));
      else out.push(new Paragraph({ numbering, children: this.nonListRuns(item) }));
      for (const child of Array.from(item.children)) if (/^(ul|ol)$/i.test(child.tagName)) out.push(...this.list(child, level + 1));
    }
    return out;
  }

  private nonListRuns(item: Element): ParagraphChild[] {
    const out: ParagraphChild[] = [];
    for (const child of Array.from(item.childNodes)) {
      if (child instanceof Element && /^(ul|ol)$/i.test(child.tagName)) continue;
      out.push(...this.run(child, {}));
    }
    return out;
  }

  private table(table: Element): Table {
    const border = { style: BorderStyle.SINGLE, size: 4, color: 'BFC4CF' };
    const rows = Array.from(table.querySelectorAll('tr'))
      .filter((tr) => tr.closest('table') === table)
      .map((tr) => {
        const cells = Array.from(tr.children).filter((c) => /^(td|th)$/i.test(c.tagName));
        return new TableRow({
          tableHeader: cells.some((c) => c.tagName.toLowerCase() === 'th'),
          children: cells.map((cell) => this.cell(cell)),
        });
      });
    return new Table({
      rows,
      width: { size: 100, type: WidthType.PERCENTAGE },
      borders: { top: border, bottom: border, left: border, right: border, insideHorizontal: border, insideVertical: border },
    });
  }

  private cell(cell: Element): TableCell {
    const children = this.blocks(cell);
    return new TableCell({
      children: children.length ? children : [new Paragraph({})],
      columnSpan: Number(cell.getAttribute('colspan')) || undefined,
      rowSpan: Number(cell.getAttribute('rowspan')) || undefined,
      shading: cell.tagName.toLowerCase() === 'th' ? { fill: 'EEF2FF', type: ShadingType.CLEAR, color: 'auto' } : undefined,
    });
  }

  /** The referenced footnotes of the notes section, by the numbers their references got. */
  footnoteTexts(body: Element): Record<string, { children: Paragraph[] }> {
    const notes: Record<string, { children: Paragraph[] }> = {};
    for (const note of Array.from(body.querySelectorAll('section[data-footnotes] p[data-footnote]'))) {
      const n = this.footnotes.numbers.get(note.getAttribute('data-footnote') ?? '');
      if (n !== undefined) notes[n] = { children: [new Paragraph({ children: this.runs(note) })] };
    }
    return notes;
  }
}

const pageBreak = () => new Paragraph({ children: [new PageBreak()] });

function paragraphProperties(element: Element): IParagraphOptions {
  const tag = element.tagName.toLowerCase();
  const css = (element as HTMLElement).style;
  const props: Mutable<IParagraphOptions> = {};
  if (element.classList.contains('title')) props.heading = HeadingLevel.TITLE;
  else if (HEADINGS[tag]) props.heading = HEADINGS[tag];
  if (css?.textAlign && ALIGNMENTS[css.textAlign]) props.alignment = ALIGNMENTS[css.textAlign];
  const indent = parseFloat(css?.marginLeft ?? '');
  if (Number.isFinite(indent)) props.indent = { left: Math.round(indent * 0.75 * 20) };
  const lineHeight = Number(css?.lineHeight);
  if (css?.lineHeight && Number.isFinite(lineHeight)) props.spacing = { line: Math.round(lineHeight * 240) };
  return props;
}

const BULLETS = ['•', '◦', '▪'];
const NUMBER_FORMATS = [LevelFormat.DECIMAL, LevelFormat.LOWER_LETTER, LevelFormat.LOWER_ROMAN];
const LEVELS = [0, 1, 2, 3, 4, 5, 6, 7, 8];
const listIndent = (level: number) => ({ paragraph: { indent: { left: 360 * (level + 1), hanging: 360 } } });

const numbering = {
  config: [
    {
      reference: 'bullets',
      levels: LEVELS.map((level) => ({ level, format: LevelFormat.BULLET, text: BULLETS[level % 3], alignment: AlignmentType.LEFT, style: listIndent(level) })),
    },
    {
      reference: 'numbers',
      levels: LEVELS.map((level) => ({ level, format: NUMBER_FORMATS[level % 3], text: `%${level + 1}.`, alignment: AlignmentType.LEFT, style: listIndent(level) })),
    },
  ],
};

const GREY_SMALL = { color: '666666', size: 18 };

function headerOf(doc: TextDoc): Header | undefined {
  if (!doc.header) return undefined;
  return new Header({ children: [new Paragraph({ children: [new TextRun({ ...GREY_SMALL, text: doc.header })] })] });
}

function footerOf(doc: TextDoc): Footer | undefined {
  if (!doc.footer && !doc.pageNumbers) return undefined;
  const text = new TextRun({ ...GREY_SMALL, text: `${doc.footer}   ` });
  const number = new TextRun({ ...GREY_SMALL, children: ['Page ', PageNumber.CURRENT, ' of ', PageNumber.TOTAL_PAGES] });
  return new Footer({ children: [new Paragraph({ alignment: AlignmentType.CENTER, children: [text, number] })] });
}

export async function docxBytes(doc: TextDoc): Promise<Uint8Array> {
  const body = new DOMParser().parseFromString(doc.html, 'text/html').body;
  const page = pageGeometry(doc.setup);
  const writer = new Writer(page.width - page.margins.left - page.margins.right);
  const children = writer.blocks(body);
  const [width, height] = DOCX_PAPER[doc.setup.size] ?? DOCX_PAPER.A4;
  const m = doc.setup.margins;
  const header = headerOf(doc);
  const footer = footerOf(doc);
  const file = new Document({
    title: doc.title,
    creator: 'Ostrane',
    styles: {
      default: { document: { run: { font: doc.setup.font || 'Carlito', size: Math.round((doc.setup.fontSize || 11) * 2) } } },
      paragraphStyles: [
        { id: 'Quote', name: 'Quote', basedOn: 'Normal', next: 'Normal', run: { italics: true, color: '555555' }, paragraph: { indent: { left: 720 } } },
      ],
    },
    numbering,
    footnotes: writer.footnoteTexts(body),
    sections: [
      {
        properties: {
          page: {
            // The writer swaps the sides itself for landscape.
            size: { width, height, orientation: doc.setup.orientation === 'landscape' ? PageOrientation.LANDSCAPE : PageOrientation.PORTRAIT },
            margin: { top: twips(m.top), right: twips(m.right), bottom: twips(m.bottom), left: twips(m.left) },
          },
        },
        headers: header ? { default: header } : undefined,
        footers: footer ? { default: footer } : undefined,
        children: children.length ? children : [new Paragraph({})],
      },
    ],
  });
  return new Uint8Array(await Packer.toArrayBuffer(file));
}
