// What the less simple toolbar buttons do: pictures, links, line spacing.
import type { Editor } from '@tiptap/core';
import { openDialog } from '../base/bridge';
import { showToast } from '../base/store';
import { bytesBase64 } from './bytes';
import { readDocumentBytes } from './files';
import { extensionOf } from './model';

export const PICTURE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'bmp', 'webp'];

/** "data:image/<type>;base64,…", with image/jpeg for .jpg. */
export function pictureDataUrl(path: string, bytes: Uint8Array): string {
  const ext = extensionOf(path);
  return `data:image/${ext === 'jpg' ? 'jpeg' : ext};base64,${bytesBase64(bytes)}`;
}

export async function insertPicture(editor: Editor): Promise<void> {
  try {
    const chosen = await openDialog({ filters: [{ name: 'Pictures', extensions: PICTURE_EXTENSIONS }] });
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (!path) return;
    editor.chain().focus().setImage({ src: pictureDataUrl(path, await readDocumentBytes(path)) }).run();
  } catch {
    showToast('error', "Couldn't insert that picture");
  }
}

export function editLink(editor: Editor): void {
  const current = (editor.getAttributes('link').href as string | undefined) ?? 'https://';
  const answer = window.prompt('Link address', current);
  if (answer === null) return;
  const chain = editor.chain().focus().extendMarkRange('link');
  if (answer.trim() === '' || answer.trim() === 'https://') chain.unsetLink().run();
  else chain.setLink({ href: answer.trim() }).run();
}

export const LINE_SPACINGS = ['1', '1.15', '1.5', '2'];

export function setLineSpacing(editor: Editor, value: string): void {
  const chain = editor.chain().focus();
  chain.updateAttributes('paragraph', { lineHeight: value }).updateAttributes('heading', { lineHeight: value }).run();
}

export const FONT_SIZES = [8, 9, 10, 10.5, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 72];
