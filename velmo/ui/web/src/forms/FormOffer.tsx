// The notice offering to make a flat form fillable, on small documents that
// look like forms.
import { useState } from 'react';
import * as engine from '../engine';
import { useStore, type DocState } from '../store';
import { FillableBanner, useFoundCount } from './FillableBanner';
import { makeFillable, offered } from './forms';
import { offerSized } from './formRules';
import { ProfileDialog } from './ProfileDialog';

export function FormOffer({ doc }: { doc: DocState }) {
  const tool = useStore((s) => s.tool);
  const pagesView = useStore((s) => s.pagesView);
  const [, setGone] = useState(0);
  const loaded = doc.meta.load.state !== 'loading';
  const wanted = loaded && !offered.has(doc.id) && offerSized(doc.pages);
  const undoState = `${doc.meta.canUndo}:${doc.meta.canRedo}:${doc.meta.history.length}`;
  const count = useFoundCount(doc.id, wanted, undoState, engine.findFields);

  // The offers float over the sheets, never over the pages view and its tools.
  if (!wanted || count < 2 || tool !== 'select' || pagesView) return null;
  const settle = () => {
    offered.add(doc.id);
    setGone((n) => n + 1);
  };
  return (
    <FillableBanner
      app="Velmo"
      count={count}
      onMake={() => {
        settle();
        void makeFillable(doc.id);
      }}
      onDismiss={settle}
    />
  );
}

export function FormDialogs() {
  const dialog = useStore((s) => s.dialog);
  return dialog === 'profile' ? <ProfileDialog /> : null;
}
