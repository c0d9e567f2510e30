// The names of the files made from sheets: pictures named after the drawing
// and the sheet, split parts numbered so they sort, n-up sheets and booklets
// beside the drawing.
import type { PageInfo } from '../engine';

/** The document name without a final ".pdf", in any case. */
export const stemOf = (name: string): string => name.replace(/\.pdf$/i, '');

/** The path without its last component. */
export function folderOf(path: string): string {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at < 0 ? '' : path.slice(0, at);
}

/** The last component, after the last slash or backslash. */
export const baseName = (path: string): string => path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);

/** A file name part with the characters no file name may hold replaced by "_"; "sheet" when nothing is left. */
export function safeName(text: string): string {
  // eslint-disable-next-line no-control-regex
  const safe = text.replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, '_').trim();
  return safe || 'sheet';
}

/** A folder and a file name inside it, without doubled separators. */
export const inFolder = (folder: string, name: string): string => `${folder.replace(/[\\/]+$/, '')}/${name}`;

/** The file name of one exported sheet picture: "<stem> <label>.<format>", or "<stem> p007.<format>" without a label. */
export function pictureName(docName: string, pages: readonly Pick<PageInfo, 'label'>[], index: number, format: string): string {
  const label = pages[index]?.label || `p${String(index + 1).padStart(String(pages.length).length, '0')}`;
  return `${safeName(stemOf(docName))} ${safeName(label)}.${format}`;
}

/** The name of split part `i` of `count`: after its pages label when there is one part, else numbered so they sort. */
export function partName(stem: string, i: number, count: number, label: string): string {
  if (count === 1) return `${stem} (${label}).pdf`;
  return `${stem} part ${String(i + 1).padStart(String(count).length, '0')}.pdf`;
}

/** The suggested n-up file beside the drawing. */
export function nUpName(path: string, docName: string, cols: number, rows: number, booklet: boolean): string {
  const kind = booklet ? 'booklet' : `${cols * rows} per sheet`;
  return inFolder(folderOf(path), `${stemOf(docName)} (${kind}).pdf`);
}

