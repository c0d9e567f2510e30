// A web page made into a document body: what would run, style or fetch
// something is taken out.

const DROPPED = 'script, style, link, meta, iframe, object, embed, noscript, template';

/** The body of `page` without scripts, styles, links, meta, frames and objects. */
export function cleanHtml(page: string): string {
  const doc = new DOMParser().parseFromString(page, 'text/html');
  for (const element of Array.from(doc.querySelectorAll(DROPPED))) element.remove();
  for (const element of Array.from(doc.body.querySelectorAll('*'))) {
    for (const attr of Array.from(element.attributes)) {
      const name = attr.name.toLowerCase();
      if (name.startsWith('on')) element.removeAttribute(attr.name);
      else if ((name === 'href' || name === 'src') && /^\s*(javascript|vbscript):/i.test(attr.value)) element.removeAttribute(attr.name);
    }
  }
  return doc.body.innerHTML;
}
