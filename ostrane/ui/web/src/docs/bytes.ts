// Byte helpers for files that travel as JSON arrays and pictures as data URLs.

export function base64Bytes(base64: string): Uint8Array {
  const binary = atob(base64.replace(/\s+/g, ''));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function bytesBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export type TextEncoding = 'utf-8' | 'utf-16le' | 'utf-16be';

/** UTF-16 when the bytes begin with its byte-order mark, else UTF-8. */
export function textEncodingOf(bytes: Uint8Array): TextEncoding {
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) return 'utf-16le';
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) return 'utf-16be';
  return 'utf-8';
}

/** The text of a file in the encoding its byte-order mark names (UTF-8 without one). */
export function decodeText(bytes: Uint8Array): { text: string; replaced: number; encoding: TextEncoding } {
  const encoding = textEncodingOf(bytes);
  if (encoding === 'utf-8') return { ...decodeUtf8(bytes), encoding };
  const text = new TextDecoder(encoding).decode(bytes);
  let replaced = 0;
  for (const ch of text) if (ch === '\uFFFD') replaced += 1;
  return { text, replaced, encoding };
}

/** UTF-8 text and how many undecodable byte sequences were replaced on the way. */
export function decodeUtf8(bytes: Uint8Array): { text: string; replaced: number } {
  const text = new TextDecoder('utf-8').decode(bytes);
  let replaced = 0;
  for (const ch of text) if (ch === '\uFFFD') replaced += 1;
  // Replacement characters the file itself holds are not changes.
  for (let i = 0; i + 2 < bytes.length; i++) if (bytes[i] === 0xef && bytes[i + 1] === 0xbf && bytes[i + 2] === 0xbd) replaced -= 1;
  return { text, replaced: Math.max(0, replaced) };
}
