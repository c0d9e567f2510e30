// Writing to the system clipboard: plain text, with a fallback for windows
// without the asynchronous clipboard, and PNG pictures.

/** Puts the text on the clipboard; throws when the window refuses it. */
export async function writeClipboardText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // Without the asynchronous clipboard the copy command still works from a key press.
  }
  const area = document.createElement('textarea');
  area.value = text;
  document.body.append(area);
  area.select();
  const ok = document.execCommand('copy');
  area.remove();
  if (!ok) throw new Error('The clipboard refused the text');
}

/** Puts the PNG picture on the clipboard; throws when the window refuses it. */
export async function writeClipboardPng(png: Blob): Promise<void> {
  if (!navigator.clipboard?.write || typeof ClipboardItem === 'undefined') throw new Error('This window has no picture clipboard');
  await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
}
