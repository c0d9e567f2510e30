// What the main area shows for the active document: the pages view, the
// document view (one pane, or two side by side in the split view) or the sheet
// view, with the reading ruler over the document view.
import { SheetView } from '../SheetView';
import { PagesView } from '../pagesview/PagesView';
import { featureReady } from '../features';
import { isDocumentView, useStore, type DocState } from '../store';
import { DocumentView } from './DocumentView';
import { ReadingRuler } from './ReadingRuler';

export function MainArea({ doc }: { doc: DocState }) {
  const pagesView = useStore((s) => s.pagesView);
  const documentView = useStore((s) => isDocumentView(s, doc));
  const split = useStore((s) => s.split);
  const ruler = useStore((s) => s.ruler);
  if (pagesView && featureReady('pagesView')) return <PagesView key={doc.id} doc={doc} />;
  if (!documentView || !featureReady('readingModes')) return <SheetView key={doc.id} doc={doc} />;
  // Each document and each switch of the split gives new panes.
  return (
    <div className="docview-panes" key={`${doc.id}:${split ? 'split' : 'one'}`}>
      <DocumentView doc={doc} />
      {split && <DocumentView doc={doc} second />}
      {ruler && <ReadingRuler />}
    </div>
  );
}
