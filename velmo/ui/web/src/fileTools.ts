// The document tools that act rather than ask: combining files into one PDF,
// repairing the active drawing, the attached files and bookmarking a sheet.
import * as engine from './engine';
import { errText } from './engine';
import { openPath, openPaths, repairAndOpen } from './opening';
import { edit, undo } from './saving';
import { PICTURE_EXTENSIONS, installRunners, type DropBox, type Verb } from './handover';
import { attachmentFileName, extension, fileName } from './paths';
import { activeDoc, getState, setState, toast, updateDoc } from './store';
import { plural } from './docTools';

const combineFilter = () => [{ name: 'PDFs and pictures', extensions: ['pdf', ...PICTURE_EXTENSIONS] }];
const PDF_FILTER = [{ name: 'PDF', extensions: ['pdf'] }];

const byName = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
/** Paths in the natural order of their file names ("Sheet 2" before "Sheet 10"). */
export const naturalOrder = (paths: string[]) => [...paths].sort((a, b) => byName.compare(fileName(a), fileName(b)));

const folderOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf('/')));
const withoutExtension = (name: string) => name.replace(/\.[^.]*$/, '');
/** The suggested destination of a combination: beside the first file, named after it. */
export const combinedName = (first: string) => `${folderOf(first)}/${withoutExtension(fileName(first))} (combined).pdf`;

async function pick(options: engine.OpenDialogOptions): Promise<string[]> {
  const picked = await engine.openDialog(options).catch(() => null);
  if (picked === null) return [];
  return Array.isArray(picked) ? picked : [picked];
}

async function withBusy<T>(text: string, run: () => Promise<T>): Promise<T> {
  setState({ busy: text });
  try {
    return await run();
  } finally {
    setState({ busy: null });
  }
}

/** Merges files (PDF pages, pictures as pages) into a new PDF and opens it. */
export async function combine(paths?: string[], dest?: string | null): Promise<void> {
  const files = paths?.length
    ? paths
    : await pick({ multiple: true, filters: combineFilter(), title: 'Combine these files into one PDF' });
  if (!files.length) return;
  const target =
    dest ?? (await engine.saveDialog({ defaultPath: combinedName(files[0]), filters: PDF_FILTER }).catch(() => null));
  if (!target) return;
  let written: string;
  try {
    written = await withBusy(files.length > 1 ? `Combining ${files.length} files…` : 'Making the PDF…', () =>
      engine.combineFiles(files, target),
    );
  } catch (e) {
    toast('error', 'Could not combine', errText(e));
    return;
  }
  await openPath(written);
  toast('success', 'Combined', `${plural(files.length, 'file')} in ${fileName(written)}.`);
}

const combinable = (p: string) => extension(p) === 'pdf' || PICTURE_EXTENSIONS.includes(extension(p));
const testDest = () => engine.testSavePath().catch(() => null);

/** The start screen's combine box. */
async function combineFromHome(paths: string[]): Promise<void> {
  const files = (paths.length
    ? paths
    : await pick({ multiple: true, filters: combineFilter(), title: 'Combine these files into one PDF' })
  ).filter(combinable);
  if (!files.length) return toast('info', 'That needs PDFs or pictures', 'Drop PDFs or pictures here to combine them.');
  await combine(naturalOrder(files), await testDest());
}

/** The start screen's pictures box and the palette's "Pictures to PDF": one page per picture. */
export async function picturesToPdf(paths: string[] = []): Promise<void> {
  const files = (paths.length
    ? paths
    : await pick({
        multiple: true,
        filters: [{ name: 'Pictures', extensions: [...PICTURE_EXTENSIONS] }],
        title: 'Pictures to turn into a PDF',
      })
  ).filter((p) => PICTURE_EXTENSIONS.includes(extension(p)));
  if (!files.length) return toast('info', 'That needs pictures', 'Drop PNG, JPEG, TIFF, BMP, GIF or WebP pictures here.');
  await combine(naturalOrder(files), await testDest());
}

/** Opens the PDF to compress (asking for it when none is given) with the compression dialog over it. */
export async function compressFile(paths: string[]): Promise<void> {
  const pdf = (paths.length ? paths : await pick({ multiple: false, filters: PDF_FILTER })).find(
    (p) => extension(p) === 'pdf',
  );
  if (!pdf) return;
  await openPath(pdf);
  if (activeDoc(getState())) setState({ dialog: 'compress' });
}

/** Files handed over with the combine verb (two or more PDFs). */
async function combineFromExplorer(paths: string[]): Promise<void> {
  const pdfs = paths.filter((p) => extension(p) === 'pdf');
  if (pdfs.length < 2) {
    await openPaths(pdfs);
    toast(
      'info',
      'Choose two or more PDFs to combine',
      'Select the files in your file manager, then right-click one of them and choose Combine with Velmo.',
    );
    return;
  }
  const sorted = naturalOrder(pdfs);
  const dest =
    (await testDest()) ??
    (await engine
      .saveDialog({ title: 'Save the combined PDF as', defaultPath: combinedName(sorted[0]), filters: PDF_FILTER })
      .catch(() => null));
  if (dest) await combine(sorted, dest);
}

/** What a start-up verb does when the program starts with it but without files. */
export function startWithVerb(verb: Verb): void | Promise<void> {
  if (verb === 'combine') return combine();
  if (verb === 'compress') return compressFile([]);
}

export function installFileTools(): void {
  const home = { combine: combineFromHome, compress: compressFile, images: picturesToPdf } as Partial<Record<DropBox, (p: string[]) => Promise<void>>>;
  const explorer = { combine: combineFromExplorer, compress: compressFile } as Partial<Record<Verb, (p: string[]) => Promise<void>>>;
  installRunners({
    home: (kind, paths) => (home[kind] ? home[kind](paths) : paths.length ? openPaths(paths) : undefined),
    explorer: (verb, paths) => (explorer[verb] ? explorer[verb](paths) : openPaths(paths)),
  });
}

// ---------------------------------------------------------------------------
// Repair

export function repairActive(): void | Promise<void> {
  const d = activeDoc(getState());
  if (d) return repairAndOpen(d.path);
}

// ---------------------------------------------------------------------------
// Attached files

const lastComponent = (path: string) => path.split(/[\\/]/).pop() ?? path;
const undoAction = { label: 'Undo', run: () => void undo() };

async function refreshAttachments(docId: number): Promise<void> {
  const attachments = await engine.listAttachments(docId).catch(() => null);
  if (attachments) updateDoc(docId, { attachments });
}

export async function attachFile(path?: string): Promise<void> {
  const docId = getState().active;
  if (docId === null) return;
  const file = path ?? (await pick({ multiple: false, title: 'Attach a file to this PDF' }))[0];
  if (!file) return;
  if (!(await edit({ kind: 'attach', path: file }, docId))) return;
  await refreshAttachments(docId);
  toast('success', 'File attached', `${lastComponent(file)} travels inside the PDF when you save it.`, undoAction);
}

export async function removeAttachment(name: string): Promise<void> {
  const docId = getState().active;
  if (docId === null || !(await edit({ kind: 'detach', name }, docId))) return;
  await refreshAttachments(docId);
  toast('info', `Removed ${name}`, undefined, undoAction);
}

export async function saveAttachment(name: string): Promise<void> {
  const d = activeDoc(getState());
  if (!d) return;
  const dest = await engine
    .saveDialog({ title: `Save ${name}`, defaultPath: `${folderOf(d.path)}/${attachmentFileName(name)}` })
    .catch(() => null);
  if (!dest) return;
  try {
    await engine.saveAttachment(d.id, name, dest);
  } catch (e) {
    toast('error', `Could not save ${name}`, errText(e));
    return;
  }
  toast('success', 'Saved', fileName(dest), { label: 'Show', run: () => void engine.reveal(dest) });
}

export async function openAttachment(name: string): Promise<void> {
  const d = activeDoc(getState());
  if (!d) return;
  let extracted: string | null;
  try {
    extracted = await engine.openAttachment(d.id, name);
  } catch (e) {
    toast('error', `Could not open ${name}`, errText(e), { label: 'Save…', run: () => void saveAttachment(name) });
    return;
  }
  if (extracted) await openPath(extracted);
}

// ---------------------------------------------------------------------------
// Bookmarks

export const sheetTitle = (index: number): string => {
  const d = activeDoc(getState());
  return d?.pages[index]?.label || `Sheet ${index + 1}`;
};

export async function refreshOutline(docId: number): Promise<void> {
  const outline = await engine.outline(docId).catch(() => null);
  if (outline) updateDoc(docId, { outline });
}

export async function bookmarkHere(): Promise<void> {
  const d = activeDoc(getState());
  if (!d) return;
  let tree: engine.OutlineNode[];
  try {
    tree = await engine.outlineTree(d.id);
  } catch (e) {
    toast('error', "Couldn't read the bookmarks", errText(e));
    return;
  }
  const title = sheetTitle(d.page);
  const items = [...tree, { id: null, title, page: d.page, open: false, children: [] }] as engine.OutlineItem[];
  if (!(await edit({ kind: 'setOutline', items }, d.id))) return;
  await refreshOutline(d.id);
  toast('success', `Bookmarked ${title}`, 'Rename it in the Bookmarks tab of the sheets rail.', undoAction);
}

// ---------------------------------------------------------------------------
// Word count, pictures and e-mail

export async function showWordCount(): Promise<void> {
  const d = activeDoc(getState());
  if (!d) return;
  try {
    const n = await engine.wordCount(d.id);
    toast(
      'info',
      `${n.toLocaleString('en-AU')} word${n === 1 ? '' : 's'}`,
      `In the text of ${plural(d.pages.length, 'sheet')} (markups not counted).`,
    );
  } catch (e) {
    toast('error', "Couldn't count the words", errText(e));
  }
}

export async function savePictures(folder?: string): Promise<void> {
  const d = activeDoc(getState());
  if (!d) return;
  const dir = folder ?? (await pick({ directory: true, title: 'Choose a folder for the pictures' }))[0];
  if (!dir) return;
  let n: number;
  try {
    n = Number(await withBusy('Saving pictures…', () => engine.savePictures(d.id, dir)));
  } catch (e) {
    toast('error', "Couldn't save the pictures", errText(e));
    return;
  }
  if (n > 0) toast('success', `Saved ${plural(n, 'picture')}`, dir, { label: 'Show', run: () => void engine.reveal(dir) });
  else
    toast(
      'info',
      'No pictures to save',
      'This drawing has no pictures in its pages (vector drawings and text are not pictures).',
    );
}

export async function emailCopy(): Promise<void> {
  const d = activeDoc(getState());
  if (!d) return;
  let reply: unknown;
  try {
    reply = await withBusy('Preparing the email…', () => engine.emailCopy(d.id));
  } catch (e) {
    toast('error', "Couldn't email a copy", errText(e));
    return;
  }
  if (reply === 'sent') {
    toast('success', 'Copy handed to your mail app', 'Your drawing here is unchanged.');
    return;
  }
  const copy = String(reply);
  toast('info', 'No mail app took the copy', 'Attach it yourself: it is saved in a temporary folder.', {
    label: 'Show',
    run: () => void engine.reveal(copy),
  });
}
