// The page a print frame holds: one picture per page, fitted to the paper.
export interface PrintPicture {
  url: string;
  alt: string;
}

const escapeAttr = (v: string) => v.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

/** The print document: one picture per page, each fitted to the paper, with a page break between them. */
export function printDocumentHtml(docName: string, pictures: readonly PrintPicture[], landscape: boolean, margin = '8mm'): string {
  const title = docName.replace(/[<&]/g, '');
  const page = `@page { margin: ${margin};${landscape ? ' size: landscape;' : ''} }`;
  // Heights are shares of the page area: WebKit measures a frame's vh by the
  // frame's own (zero) size even while printing, but lays the root out on the page.
  const style =
    `${page} html, body { margin: 0; padding: 0; height: 100%; } ` +
    'img { display: block; width: 100%; height: calc(100% - 1px); object-fit: contain; } ' +
    'img.break { break-after: page; page-break-after: always; }';
  const body = pictures
    .map((p, i) => `<img src="${escapeAttr(p.url)}" alt="${escapeAttr(p.alt)}"${i < pictures.length - 1 ? ' class="break"' : ''}>`)
    .join('');
  return `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title><style>${style}</style></head><body>${body}</body></html>`;
}

/** Settles when the picture has loaded or failed to. */
export function loaded(img: HTMLImageElement): Promise<void> {
  if (img.complete) return Promise.resolve();
  return new Promise((done) => {
    img.addEventListener('load', () => done(), { once: true });
    img.addEventListener('error', () => done(), { once: true });
  });
}
