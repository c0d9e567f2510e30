// The document module on the page: its view, shown over the window while a
// text document is the view, and its operations on `window.__qzdocs`.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { setTextDocHooks } from '../Questions';
import { useStore } from '../store';
import { DocView } from './DocView';
import { openDocument, saveDocument, saveDocumentTo } from './files';
import { newFromTemplate } from './newDocuments';
import { exportDocumentPdfTo } from './print';
import { offerRecovery } from './recovery';
import { activeTextDoc, closeTextDoc, newDocument, updateTextDoc } from './records';

const docs = { openDocument, newDocument, newFromTemplate, saveDocumentTo, exportDocumentPdfTo, closeTextDoc, updateTextDoc };

declare global {
  interface Window {
    __qzdocs?: typeof docs;
  }
}

function DocsHost() {
  const record = useStore(activeTextDoc);
  return record ? createElement(DocView, { key: record.id, record }) : null;
}

export function installDocs(): void {
  window.__qzdocs = docs;
  setTextDocHooks({ save: (id) => saveDocument(id), close: (id, force) => closeTextDoc(id, force) });
  const host = document.createElement('div');
  host.id = 'qz-docs';
  document.body.appendChild(host);
  createRoot(host).render(createElement(DocsHost));
  void offerRecovery();
}
