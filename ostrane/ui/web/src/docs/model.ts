// The text-document record and the paper, font and file tables it is read
// and written with.

export type PaperSize = 'A4' | 'Letter' | 'Legal' | 'A5';
export type Orientation = 'portrait' | 'landscape';

export interface Margins {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export interface PageSetup {
  size: PaperSize;
  orientation: Orientation;
  /** Millimetres. */
  margins: Margins;
  font: string;
  /** Points. */
  fontSize: number;
}

export interface Substitution {
  wanted: string;
  shown: string;
}

export interface TextDoc {
  id: number;
  path: string | null;
  title: string;
  html: string;
  setup: PageSetup;
  header: string;
  footer: string;
  pageNumbers: boolean;
  dirty: boolean;
  substitutions: Substitution[];
}

export const DEFAULT_SETUP: PageSetup = {
  size: 'A4',
  orientation: 'portrait',
  margins: { top: 25, right: 25, bottom: 25, left: 25 },
  font: 'Carlito',
  fontSize: 11,
};

export const copyOfDefaultSetup = (): PageSetup => ({ ...DEFAULT_SETUP, margins: { ...DEFAULT_SETUP.margins } });

/** Portrait width × height in millimetres. */
export const PAGE_MM: Record<PaperSize, [number, number]> = {
  A4: [210, 297],
  Letter: [215.9, 279.4],
  Legal: [215.9, 355.6],
  A5: [148, 210],
};

/** Portrait width × height in twentieths of a point, as Word stores paper. */
export const DOCX_PAPER: Record<PaperSize, [number, number]> = {
  A4: [11906, 16838],
  Letter: [12240, 15840],
  Legal: [12240, 20160],
  A5: [8391, 11906],
};

/** Lower-case family → the family shown in its place when it is missing. */
export const STAND_INS: Record<string, string> = {
  calibri: 'Carlito',
  cambria: 'Caladea',
  georgia: 'Gelasio',
  arial: 'Arimo',
  helvetica: 'Arimo',
  'times new roman': 'Tinos',
  times: 'Tinos',
  'courier new': 'Cousine',
  courier: 'Cousine',
  'comic sans ms': 'Comic Neue',
  garamond: 'EB Garamond',
  baskerville: 'Libre Baskerville',
  'franklin gothic': 'Libre Franklin',
};

export const DOC_EXTENSIONS = ['docx', 'txt', 'md', 'html', 'htm'];

/** Lower-case letters and digits after the last dot, or "" when there are none. */
export function extensionOf(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? '';
  const match = /\.([A-Za-z0-9]+)$/.exec(name);
  return match ? match[1].toLowerCase() : '';
}

export const isDocumentPath = (path: string): boolean => DOC_EXTENSIONS.includes(extensionOf(path));

export const fileName = (path: string): string => path.split(/[\\/]/).pop() ?? path;

/** The file name without its last extension. */
export function titleOf(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** `path` with its last extension replaced by `ext` (no dot), or added when it has none. */
export function withExtension(path: string, ext: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? path.slice(0, path.length - name.length + dot) : path;
  return `${stem}.${ext}`;
}

/** Paper width × height in millimetres as printed: swapped for landscape. */
export function paperMm(setup: PageSetup): [number, number] {
  const [w, h] = PAGE_MM[setup.size] ?? PAGE_MM.A4;
  return setup.orientation === 'landscape' ? [h, w] : [w, h];
}

export const PX_PER_MM = 96 / 25.4;
export const SHEET_GAP_PX = 24;

export interface PageGeometry {
  width: number;
  height: number;
  margins: Margins;
  contentHeight: number;
}

/** The sheet in unzoomed CSS pixels. */
export function pageGeometry(setup: PageSetup): PageGeometry {
  const [w, h] = paperMm(setup);
  const m = setup.margins;
  const margins = { top: m.top * PX_PER_MM, right: m.right * PX_PER_MM, bottom: m.bottom * PX_PER_MM, left: m.left * PX_PER_MM };
  const height = h * PX_PER_MM;
  return { width: w * PX_PER_MM, height, margins, contentHeight: height - margins.top - margins.bottom };
}

/** "13 May 2026": day, long month and year as written in Australia. */
export const longDate = (date: Date): string =>
  date.toLocaleDateString('en-AU', { day: 'numeric', month: 'long', year: 'numeric' });

export const escapeHtml = (text: string): string =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
