// New documents from templates.
import { newDocument } from './records';
import { templateById } from './templates';

/** The template with that id, or the first one, as a new document. */
export function newFromTemplate(id: string) {
  const template = templateById(id);
  return newDocument(template.html, template.title);
}
