// The notice offering to make a flat form fillable, on small documents that
// look like forms.
import { useEffect, useState } from 'react';
import * as engine from '../engine';
import { useStore, type DocState } from '../store';
import { makeFillable, offered } from './forms';
import { offerSized } from './formRules';
import { ProfileDialog } from './ProfileDialog';

const OFFER_WAIT = 900;

export function FormOffer({ doc }: { doc: DocState }) {
  const tool = useStore((s) => s.tool);
  const pagesView = useStore((s) => s.pagesView);
  const [count, setCount] = useState(0);
  const [, setGone] = useState(0);
  const loaded = doc.meta.load.state !== 'loading';
  const wanted = loaded && !offered.has(doc.id) && offerSized(doc.pages);
  const undoState = `${doc.meta.canUndo}:${doc.meta.canRedo}:${doc.meta.history.length}`;

  useEffect(() => {
    setCount(0);
    if (!wanted) return;
    let live = true;
    const timer = setTimeout(() => {
      engine
        .findFields(doc.id)
        .then((found) => live && setCount(found.length))
        .catch(() => {});
    }, OFFER_WAIT);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [doc.id, wanted, undoState]);

  // The offers float over the sheets, never over the pages view and its tools.
  if (!wanted || count < 2 || tool !== 'select' || pagesView) return null;
  const settle = () => {
    offered.add(doc.id);
    setGone((n) => n + 1);
  };
  return (
    <div className="form-offer" role="status">
      <span>
        This form isn't fillable yet. Velmo found <b>{count}</b> places to write.
      </span>
      <button
        type="button"
        className="m-btn sm primary"
        onClick={() => {
          settle();
          void makeFillable(doc.id);
        }}
      >
        Make it fillable
      </button>
      <button type="button" className="m-btn sm" onClick={settle}>
        Dismiss
      </button>
    </div>
  );
}

export function FormDialogs() {
  const dialog = useStore((s) => s.dialog);
  return dialog === 'profile' ? <ProfileDialog /> : null;
}
