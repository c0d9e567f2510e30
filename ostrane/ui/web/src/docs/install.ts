// The document module on the page: its view, shown over the window while a
// text document is the view, and its operations on `window.__qzdocs`. The
// rich-text editor's code is most of the page's script, so the window loads
// it with its other deferred parts, after the first PDF page has painted.
import { createElement, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { setTextDocHooks } from '../dialogs/Questions';
import { useStore } from '../base/store';
import { DocView } from './DocView';
import { openDocument, saveDocument, saveDocumentTo } from './files';
import { newFromTemplate } from './newDocuments';
import { exportDocumentPdfTo } from './print';
import { offerRecovery, startAutosave } from './recovery';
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

/** Puts the module on the page; returns what takes it off again. */
export function installDocs(): () => void {
  window.__qzdocs = docs;
  setTextDocHooks({ save: (id) => saveDocument(id), close: (id, force) => closeTextDoc(id, force) });
  const host = document.createElement('div');
  host.id = 'qz-docs';
  document.body.appendChild(host);
  const root = createRoot(host);
  root.render(createElement(DocsHost));
  void offerRecovery();
  const stopAutosave = startAutosave();
  return () => {
    stopAutosave();
    // Unmounted after this render, as React refuses to unmount a root while rendering.
    queueMicrotask(() => root.unmount());
    host.remove();
    delete window.__qzdocs;
  };
}

/** Renders nothing: while mounted, the module is on the page. */
export function DocsModule() {
  useEffect(installDocs, []);
  return null;
}
