// Opening document files into records and saving records to files.
import { errText, invoke, isDesktop, openDialog, saveDialog } from '../base/bridge';
import { getState, showToast } from '../base/store';
import { bytesOfFile, htmlOfFile } from './conversions';
import { DOC_EXTENSIONS, extensionOf, fileName, titleOf, withExtension } from './model';
import { dropCopy } from './crashCopies';
import { flushEdits } from './liveEdits';
import { addTextDoc, showTextDoc, textDocById, textDocs, updateTextDoc } from './records';

export const readDocumentBytes = async (path: string): Promise<Uint8Array> =>
  new Uint8Array(await invoke<number[]>('read_document_bytes', { path }));

export const writeDocumentBytes = (path: string, bytes: Uint8Array) =>
  invoke<null>('write_document_bytes', { path, bytes: Array.from(bytes) });

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** Text, Markdown and web pages past this size would hold the page for minutes as one editor document. */
export const TEXT_FILE_LIMIT = 10 * 1024 * 1024;

async function readForEditor(path: string): Promise<Uint8Array> {
  if (extensionOf(path) !== 'docx') {
    const size = await invoke<number>('file_size', { path });
    if (size > TEXT_FILE_LIMIT) throw new Error('that file is too large for the document editor (over 10 MB)');
  }
  return readDocumentBytes(path);
}

export async function openDocument(path: string): Promise<void> {
  const open = textDocs().find((d) => d.path === path);
  if (open) return showTextDoc(open.id);
  try {
    const { html, warnings, note } = await htmlOfFile(path, await readForEditor(path));
    addTextDoc({ path, title: titleOf(path), html, dirty: false });
    if (warnings.length && extensionOf(path) === 'docx') {
      showToast('info', 'Opened with a few changes',
        `${plural(warnings.length, 'thing')} in this file couldn't be kept exactly (comments, fields or unusual formatting).`);
    } else if (warnings.length) {
      // A text file's only warning is of bytes its encoding cannot read.
      showToast('info', 'Opened with a few changes', `${warnings.join('; ')}: each shows as \uFFFD.${note ? ` ${note}` : ''}`);
    } else if (note) {
      showToast('info', 'Opened as UTF-16 text', note);
    }
  } catch (e) {
    showToast('error', 'Could not open', `${fileName(path)}: ${errText(e)}`);
  }
}

export async function openDocumentDialog(): Promise<void> {
  const chosen = await openDialog({ multiple: true, filters: [{ name: 'Documents', extensions: DOC_EXTENSIONS }] });
  const paths = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
  for (const path of paths) await openDocument(path);
}

const SAVE_FILTERS = [
  { name: 'Word document', extensions: ['docx'] },
  { name: 'Web page', extensions: ['html'] },
  { name: 'Markdown', extensions: ['md'] },
  { name: 'Plain text', extensions: ['txt'] },
];

const activeId = (): number | null => getState().tactive;

export async function saveDocument(id = activeId()): Promise<boolean> {
  const doc = id === null ? null : textDocById(id);
  if (!doc) return false;
  if (!doc.path || extensionOf(doc.path) !== 'docx') return saveDocumentAs(doc.id);
  return saveDocumentTo(doc.id, doc.path);
}

export async function saveDocumentAs(id = activeId()): Promise<boolean> {
  const doc = id === null ? null : textDocById(id);
  if (!doc || !isDesktop) return false;
  const defaultPath = doc.path ? withExtension(doc.path, 'docx') : `${doc.title}.docx`;
  let dest: string | null;
  try {
    dest = await saveDialog({ defaultPath, filters: SAVE_FILTERS });
  } catch (e) {
    showToast('error', 'Could not save', errText(e));
    return false;
  }
  return dest ? saveDocumentTo(doc.id, dest) : false;
}

export async function saveDocumentTo(id: number, path: string): Promise<boolean> {
  flushEdits(id);
  const doc = textDocById(id);
  if (!doc || !isDesktop) return false;
  try {
    await writeDocumentBytes(path, await bytesOfFile(path, doc));
  } catch (e) {
    showToast('error', 'Could not save', errText(e));
    return false;
  }
  updateTextDoc(id, { path, title: titleOf(path), dirty: false });
  dropCopy(id);
  showToast('success', 'Saved', fileName(path));
  return true;
}
