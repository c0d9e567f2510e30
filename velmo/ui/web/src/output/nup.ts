// Several sheets to a page, and booklets: a new PDF beside the drawing with
// the markups printed in, opened as a document of its own.
import { openPath } from '../actions';
import * as engine from '../engine';
import { errText } from '../engine';
import { docById, getState, setState, toast } from '../store';
import { baseName, nUpName } from './names';

export interface NUpChoice {
  id: '2' | '4' | 'booklet';
  title: string;
  hint: string;
  cols: number;
  rows: number;
  booklet: boolean;
}

export const NUP_CHOICES: readonly NUpChoice[] = [
  { id: '2', title: 'Two to a page', hint: 'Side by side on a landscape page.', cols: 2, rows: 1, booklet: false },
  { id: '4', title: 'Four to a page', hint: 'Two across, two down.', cols: 2, rows: 2, booklet: false },
  {
    id: 'booklet',
    title: 'Booklet',
    hint: 'Print double-sided, flip on the short edge, fold and staple.',
    cols: 2,
    rows: 1,
    booklet: true,
  },
];

const PDF_FILTER = [{ name: 'PDF', extensions: ['pdf'] }];

/** Lays the active drawing's sheets out cols × rows to a page (or as a booklet); answers the new file, or null. */
export async function nUp(cols: number, rows: number, booklet: boolean, dest?: string | null): Promise<string | null> {
  const d = docById(getState().active);
  if (!d) return null;
  const target =
    dest ??
    (await engine
      .saveDialog({ defaultPath: nUpName(d.path, d.name, cols, rows, booklet), filters: PDF_FILTER })
      .catch(() => null));
  if (!target) return null;
  let written: string;
  setState({ busy: booklet ? 'Making the booklet…' : 'Laying out pages…' });
  try {
    written = await engine.nUp(d.id, cols, rows, booklet, target);
  } catch (e) {
    toast('error', "That didn't work", errText(e));
    return null;
  } finally {
    setState({ busy: null });
  }
  if (getState().dialog === 'nup') setState({ dialog: null, presetPages: null });
  await openPath(written);
  if (booklet) toast('success', 'Booklet ready', 'Print double-sided, flip on the short edge, then fold and staple.');
  else toast('success', `${cols * rows} pages per sheet`, baseName(written));
  return written;
}
