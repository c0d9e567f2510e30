// A web page made into a document body: what would run, style or fetch
// something is taken out. A long page is parsed and cleaned a piece at a
// time, so that the window keeps answering meanwhile.
import { htmlStream, nextTask } from './htmlStream';

const DROPPED = 'script, style, link, meta, iframe, object, embed, noscript, template';

/** Elements whose attributes are looked at in one task. */
const ELEMENTS_PER_TASK = 20_000;

function cleanAttributes(element: Element): void {
  if (!element.hasAttributes()) return;
  for (const attr of Array.from(element.attributes)) {
    const name = attr.name.toLowerCase();
    if (name.startsWith('on')) element.removeAttribute(attr.name);
    else if ((name === 'href' || name === 'src') && /^\s*(javascript|vbscript):/i.test(attr.value)) element.removeAttribute(attr.name);
  }
}

/** The body of `page` without scripts, styles, links, meta, frames and objects. */
export async function cleanHtml(page: string): Promise<string> {
  const stream = htmlStream(page);
  while (stream.parseMore()) await nextTask();
  const doc = stream.page;
  for (const element of Array.from(doc.querySelectorAll(DROPPED))) element.remove();
  const elements = doc.body.querySelectorAll('*');
  for (let i = 0; i < elements.length; i++) {
    if (i > 0 && i % ELEMENTS_PER_TASK === 0) await nextTask();
    cleanAttributes(elements[i]);
  }
  return doc.body.innerHTML;
}
