// New PDFs from sheets: one PDF of chosen sheets, a split into several PDFs in
// a folder, one PDF per sheet. Each keeps the sheets' markups (the back end
// writes them in).
import * as engine from '../engine';
import { errText, type PageInfo } from '../engine';
import { plural } from '../docTools';
import { inDocOrder, pagesLabel } from '../pages';
import { parseSheets } from '../reading';
import { docById, getState, setState, toast, type DocState } from '../store';
import { baseName, folderOf, inFolder, partName, stemOf } from './names';

export type SplitWay = 'every' | 'ranges' | 'selection';

export type Groups = { groups: number[][] } | { error: string };

/** The page uids in document order. */
export const ordered = (d: Pick<DocState, 'pages'>, uids: readonly number[]): number[] => inDocOrder(d, uids);

/** Which sheets (indexes) each new file holds, or why the choice cannot split. */
export function splitGroups(
  way: SplitWay,
  text: string,
  pages: readonly Pick<PageInfo, 'label' | 'uid'>[],
  selected: readonly number[],
): Groups {
  if (way === 'every') {
    const t = text.trim();
    const n = /^\d+$/.test(t) ? Number(t) : NaN;
    if (!(n >= 1)) return { error: 'Enter a whole number of sheets per file, 1 or more' };
    const groups: number[][] = [];
    for (let start = 0; start < pages.length; start += n)
      groups.push(pages.slice(start, start + n).map((_, k) => start + k));
    return { groups };
  }
  if (way === 'selection') {
    const wanted = new Set(selected);
    const group = pages.flatMap((p, i) => (wanted.has(p.uid) ? [i] : []));
    return group.length ? { groups: [group] } : { error: 'Select sheets in the pages view first' };
  }
  const items = text
    .split(/[,;]+/)
    .map((s) => s.trim())
    .filter(Boolean);
  if (!items.length) return { error: 'Enter ranges like 1-3, 4, 5-8 (one file each)' };
  const groups: number[][] = [];
  for (const item of items) {
    const parsed = parseSheets(item, pages);
    if ('error' in parsed) return parsed;
    groups.push(parsed.pages);
  }
  return { groups };
}

async function withBusy<T>(text: string, run: () => Promise<T>): Promise<T> {
  setState({ busy: text });
  try {
    return await run();
  } finally {
    setState({ busy: null });
  }
}

const PDF_FILTER = [{ name: 'PDF', extensions: ['pdf'] }];
const show = (path: string) => ({ label: 'Show', run: () => void engine.reveal(path) });
const askFolder = (title: string) =>
  engine
    .openDialog({ directory: true, title })
    .then((p) => (Array.isArray(p) ? (p[0] ?? null) : p))
    .catch(() => null);

/** One new PDF of the given sheets; answers the written path, or null when cancelled or failed. */
export async function saveAsNewPdf(docId: number, uids: number[], dest?: string | null): Promise<string | null> {
  const d = docById(docId);
  if (!d) return null;
  const suggested = inFolder(folderOf(d.path), `${stemOf(d.name)} (${pagesLabel(d, uids)}).pdf`);
  const target = dest ?? (await engine.saveDialog({ defaultPath: suggested, filters: PDF_FILTER }).catch(() => null));
  if (!target) return null;
  try {
    const written = await engine.exportPages(d.id, ordered(d, uids), target);
    toast('success', 'Saved as a new PDF', baseName(written), show(written));
    return written;
  } catch (e) {
    toast('error', 'Could not save the pages', errText(e));
    return null;
  }
}

/** Writes each group of uids as a PDF in a folder, never over an existing file; answers the paths written. */
export async function splitInto(docId: number, groups: number[][], folder?: string | null): Promise<string[]> {
  const d = docById(docId);
  if (!d || !groups.length) return [];
  const dir = folder ?? (await askFolder('Choose a folder for the new PDFs'));
  if (!dir) return [];
  const written: string[] = [];
  const stem = stemOf(d.name);
  try {
    await withBusy(`Saving ${groups.length} PDFs…`, async () => {
      for (const [i, group] of groups.entries()) {
        const path = await engine.uniquePath(inFolder(dir, partName(stem, i, groups.length, pagesLabel(d, group))));
        written.push(await engine.exportPages(d.id, ordered(d, group), path));
      }
    });
  } catch (e) {
    toast('error', 'Stopped saving', errText(e));
    return written;
  }
  toast('success', `Saved ${plural(groups.length, 'PDF')}`, dir, show(dir));
  if (getState().dialog === 'split') setState({ dialog: null, presetPages: null });
  return written;
}

/** One PDF per sheet of the given uids. */
export function saveEachSeparately(docId: number, uids: number[], folder?: string | null): Promise<string[]> {
  const d = docById(docId);
  if (!d) return Promise.resolve([]);
  return splitInto(
    docId,
    ordered(d, uids).map((uid) => [uid]),
    folder,
  );
}
