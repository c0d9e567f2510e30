// Exporting sheets as pictures (one file per sheet in a chosen folder) or the
// whole set's text as one file.
import * as engine from '../engine';
import { errText, type ExportFormat } from '../engine';
import { plural } from '../docTools';
import { replacePdfEnding } from '../paths';
import { docById, getState, setState, toast } from '../store';
import { baseName, inFolder, pictureName } from './names';
import { overlaysFor } from './overlays';

export type ExportKind = ExportFormat | 'txt';

export const EXPORT_FORMATS: readonly { id: ExportKind; label: string; hint: string }[] = [
  { id: 'png', label: 'Pictures (PNG)', hint: 'Sharp lines and text, larger files' },
  { id: 'jpg', label: 'Pictures (JPEG)', hint: 'Smaller files, for email and scans' },
  { id: 'tif', label: 'Pictures (TIFF)', hint: 'Lossless, for archives and print shops' },
  { id: 'txt', label: 'Text', hint: 'All the text of the set, sheet by sheet' },
];

export const EXPORT_RESOLUTIONS = [
  { label: '72 dpi (screen)', dpi: 72 },
  { label: '150 dpi', dpi: 150 },
  { label: '300 dpi (print)', dpi: 300 },
  { label: '600 dpi', dpi: 600 },
] as const;
export const DEFAULT_EXPORT_DPI = 150;

const show = (path: string) => ({ label: 'Show', run: () => void engine.reveal(path) });
const closeDialog = () => setState({ dialog: null, presetPages: null });

async function exportText(dest?: string | null): Promise<string | null> {
  const d = docById(getState().active);
  if (!d) return null;
  const target =
    dest ??
    (await engine
      .saveDialog({ defaultPath: replacePdfEnding(d.path, '.txt'), filters: [{ name: 'Text', extensions: ['txt'] }] })
      .catch(() => null));
  if (!target) return null;
  closeDialog();
  setState({ busy: 'Exporting the text…' });
  try {
    await engine.exportText(d.id, target);
  } catch (e) {
    toast('error', 'Export stopped', errText(e));
    return null;
  } finally {
    setState({ busy: null });
  }
  toast('success', 'Text exported', baseName(target), show(target));
  return target;
}

async function exportPictures(
  format: ExportFormat,
  sheets: readonly number[],
  dpi: number,
  includeMarkups: boolean,
  folder?: string | null,
): Promise<string[]> {
  const d = docById(getState().active);
  if (!d || !sheets.length) return [];
  const dir =
    folder ??
    (await engine
      .openDialog({ directory: true, title: 'Choose a folder for the pictures' })
      .then((p) => (Array.isArray(p) ? (p[0] ?? null) : p))
      .catch(() => null));
  if (!dir) return [];
  closeDialog();
  const n = sheets.length;
  const written: string[] = [];
  setState({ busy: `Exporting ${plural(n, 'picture')}…` });
  try {
    for (const [k, i] of sheets.entries()) {
      setState({ busy: `Exporting picture ${k + 1} of ${n}…` });
      const page = d.pages[i];
      const scale = engine.pictureScale(page.w, page.h, dpi);
      const overlays = includeMarkups ? await overlaysFor(d, i, scale) : [];
      const path = inFolder(dir, pictureName(d.name, d.pages, i, format));
      written.push((await engine.exportPagePicture(d.id, i, scale, overlays, format, path)) || path);
    }
  } catch (e) {
    toast('error', 'Export stopped', errText(e));
    return written;
  } finally {
    setState({ busy: null });
  }
  toast('success', `${plural(n, 'picture')} exported`, dir, show(written[written.length - 1]));
  return written;
}

/**
 * Exports sheets (indexes) of the active drawing: pictures into a folder, or
 * the whole set's text into one file. Answers the files written.
 */
export async function exportSheets(
  format: ExportKind,
  sheets: readonly number[],
  dpi: number,
  includeMarkups: boolean,
  dest?: string | null,
): Promise<string[]> {
  if (format === 'txt') {
    const written = await exportText(dest);
    return written ? [written] : [];
  }
  return exportPictures(format, sheets, dpi, includeMarkups, dest);
}
