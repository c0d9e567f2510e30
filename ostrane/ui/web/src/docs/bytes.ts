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

/** UTF-8 text and how many undecodable byte sequences were replaced on the way. */
export function decodeUtf8(bytes: Uint8Array): { text: string; replaced: number } {
  const text = new TextDecoder('utf-8').decode(bytes);
  let replaced = 0;
  for (const ch of text) if (ch === '\uFFFD') replaced += 1;
  // Replacement characters the file itself holds are not changes.
  for (let i = 0; i + 2 < bytes.length; i++) if (bytes[i] === 0xef && bytes[i + 1] === 0xbf && bytes[i + 2] === 0xbd) replaced -= 1;
  return { text, replaced: Math.max(0, replaced) };
}
