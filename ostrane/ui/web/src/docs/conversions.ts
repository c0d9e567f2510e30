// A document file's bytes to the editor's HTML, and the record back to the
// bytes of a file of the kind its name asks for.
import { decodeUtf8 } from './bytes';
import { docxBytes } from './docxExport';
import { docxToHtml, type Converted } from './docxImport';
import { cleanHtml } from './htmlImport';
import { markdownToHtml, toMarkdown } from './markdown';
import { escapeHtml, extensionOf, type TextDoc } from './model';
import { htmlToText, textToHtml } from './plainText';

export async function htmlOfFile(path: string, bytes: Uint8Array): Promise<Converted> {
  const ext = extensionOf(path);
  if (ext === 'docx') return docxToHtml(bytes);
  const { text, replaced } = decodeUtf8(bytes);
  const warnings = replaced ? [`${replaced} byte sequence(s) are not UTF-8 text`] : [];
  if (ext === 'html' || ext === 'htm') return { html: cleanHtml(text), warnings };
  if (ext === 'md') return { html: markdownToHtml(text), warnings };
  return { html: textToHtml(text), warnings };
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
