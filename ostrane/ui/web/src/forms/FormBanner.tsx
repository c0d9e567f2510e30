// The banner over the page area offering to make a short form fillable: a
// while after the document (or whether it can be undone) last changed, the
// back end looks for blank lines and boxes, and two or more found in the
// Read mode bring the offer. Each document is offered once per run.
import './formLayer.css';
import { useState } from 'react';
import { FillableBanner, useFoundCount } from '@velmo/forms/FillableBanner';
import { isDesktop } from '../base/bridge';
import { findFields, makeFillable, offeredDocs } from './formFilling';
import { useStore, type Doc } from '../base/store';

export const OFFER_MOST_PAGES = 30;
export const OFFER_LEAST_FOUND = 2;

/** Whether the document may be offered at all: the desktop app, a short document, not offered before. */
export const offerWanted = (doc: Pick<Doc, 'id' | 'pages'>, desktop = isDesktop): boolean =>
  desktop && doc.pages.length <= OFFER_MOST_PAGES && !offeredDocs.has(doc.id);

export function FormBanner({ doc }: { doc: Doc }) {
  const reading = useStore((s) => s.mode === 'read');
  const findOpen = useStore((s) => s.find);
  const [, settled] = useState(0);
  const wanted = offerWanted(doc);
  const count = useFoundCount(doc.id, wanted, String(doc.canUndo), findFields);
  if (!wanted || !reading || findOpen || count < OFFER_LEAST_FOUND) return null;
  const settle = () => {
    offeredDocs.add(doc.id);
    settled((n) => n + 1);
  };
  return (
    <FillableBanner
      app="Ostrane"
      className="pdf-form-offer"
      count={count}
      onMake={() => {
        settle();
        void makeFillable(doc.id);
      }}
      onDismiss={settle}
    />
  );
}
