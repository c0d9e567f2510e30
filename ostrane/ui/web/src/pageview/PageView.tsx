// The page area of the active PDF: one scrolling pane, or two stacked ones in
// the split view, with the find bar, the reading ruler and the reading bar;
// the Pages mode shows the page grid instead.
import { useRef } from 'react';
import { FindBar } from '../reading/FindBar';
import { FormBanner } from '../forms/FormBanner';
import { Organiser } from '../organiser/Organiser';
import { PagePane } from './PagePane';
import { ReadingBar } from '../reading/ReadingBar';
import { ReadingRuler } from '../reading/ReadingRuler';
import { activeDoc, useStore } from '../base/store';
import type { MainView } from './mainView';

export function PageView({ view }: { view: MainView }) {
  const doc = useStore(activeDoc);
  const split = useStore((s) => s.split);
  const area = useRef<HTMLDivElement>(null);
  if (!doc) return null;
  if (view === 'organiser') return <Organiser key={doc.id} doc={doc} />;
  return (
    <div className="workspace page-area relative flex-1 flex flex-col min-w-0 bg-canvas" ref={area}>
      <PagePane key={`main-${doc.id}`} doc={doc} pane="main" />
      {split && <PagePane key={`second-${doc.id}`} doc={doc} pane="second" />}
      <FindBar />
      <FormBanner key={`offer-${doc.id}`} doc={doc} />
      <ReadingRuler area={area} />
      <ReadingBar />
    </div>
  );
}
