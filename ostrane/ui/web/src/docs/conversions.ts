// A document file's bytes to the editor's HTML, and the record back to the
// bytes of a file of the kind its name asks for.
import { decodeText } from './bytes';
import { docxBytes } from './docxExport';
import { docxToHtml, type Converted } from './docxImport';
import { cleanHtml } from './htmlImport';
import { markdownToHtml, toMarkdown } from './markdown';
import { escapeHtml, extensionOf, type TextDoc } from './model';
import { htmlToText, textToHtml } from './plainText';

export async function htmlOfFile(path: string, bytes: Uint8Array): Promise<Converted> {
  const ext = extensionOf(path);
  if (ext === 'docx') return docxToHtml(bytes);
  const { text, replaced, encoding } = decodeText(bytes);
  const utf16 = encoding !== 'utf-8';
  const warnings = replaced ? [`${replaced} byte sequence(s) are not ${utf16 ? 'UTF-16' : 'UTF-8'} text`] : [];
  const note = utf16 ? 'The file was read as UTF-16 text; it is saved back as UTF-8.' : undefined;
  const html = ext === 'html' || ext === 'htm' ? await cleanHtml(text) : ext === 'md' ? markdownToHtml(text) : textToHtml(text);
  return { html, warnings, ...(note && { note }) };
}

export function htmlPage(doc: TextDoc): string {
  return `<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n<title>${escapeHtml(doc.title)}</title>\n</head>\n<body>\n${doc.html}\n</body>\n</html>\n`;
}

export async function bytesOfFile(path: string, doc: TextDoc): Promise<Uint8Array> {
  const ext = extensionOf(path);
  if (ext === 'docx') return docxBytes(doc);
  const text = ext === 'html' || ext === 'htm' ? htmlPage(doc) : ext === 'md' ? toMarkdown(doc.html) : htmlToText(doc.html);
  return new TextEncoder().encode(text);
}
