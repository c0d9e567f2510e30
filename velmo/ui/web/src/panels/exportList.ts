// Exporting the markups of the active drawing to a spreadsheet, a CSV file or
// the PDF summary, through the native save dialog and the back end's export.
import * as engine from '../engine';
import { errText } from '../engine';
import { activeDoc, getState, toast } from '../store';
import { fileName, replacePdfEnding } from '../paths';
import { pageLabel } from './listRows';

export type ExportFormat = 'xlsx' | 'csv' | 'pdf';

const FILTERS: Record<ExportFormat, string> = { xlsx: 'Excel workbook', pdf: 'PDF summary', csv: 'CSV' };

/** Where the save dialog starts: "Plan markups.xlsx" beside "Plan.pdf". */
export function exportPathFor(docPath: string, format: ExportFormat): string {
  return replacePdfEnding(docPath, ` markups.${format}`);
}

export async function exportList(format: ExportFormat, ids: number[] | null = null): Promise<void> {
  const doc = activeDoc(getState());
  if (!doc || !engine.isDesktop) return;
  if (format !== 'pdf' && (ids ? ids.length === 0 : doc.markups.length === 0)) {
    toast('info', 'Nothing to export', ids ? 'No markups match the list filter.' : 'This drawing has no markups yet.');
    return;
  }
  let dest: string | null;
  try {
    dest = await engine.saveDialog({
      defaultPath: exportPathFor(doc.path, format),
      filters: [{ name: FILTERS[format], extensions: [format] }],
    });
  } catch (e) {
    toast('error', 'Could not export', errText(e));
    return;
  }
  if (!dest) return;
  const sheets = doc.pages.map((_, i) => pageLabel(doc, i));
  try {
    const n = await engine.exportMarkups(doc.id, dest, ids, sheets);
    const shown = dest;
    toast('success', `Exported ${n} markup${n === 1 ? '' : 's'}`, fileName(shown), {
      label: 'Show',
      run: () => void engine.reveal(shown).catch(() => {}),
    });
  } catch (e) {
    toast('error', 'Could not export', errText(e));
  }
}
