// The notice offering to make a flat form fillable, for any app: the count of
// places found a while after the document last changed, and the notice.
import './fieldControls.css';
import { useEffect, useState } from 'react';

export const OFFER_WAIT_MS = 900;

/**
 * How many places to write `find` reports for the document, counted
 * OFFER_WAIT_MS after `changeKey` last changed; 0 until then, while not
 * `wanted`, and when the count fails.
 */
export function useFoundCount(docId: number, wanted: boolean, changeKey: string, find: (docId: number) => Promise<unknown[]>): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    setCount(0);
    if (!wanted) return;
    let live = true;
    const timer = setTimeout(() => {
      find(docId)
        .then((found) => live && setCount(found.length))
        .catch(() => {});
    }, OFFER_WAIT_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // `find` is the app's engine call; the document and its changes decide.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [docId, wanted, changeKey]);
  return count;
}

export function FillableBanner({
  app,
  count,
  onMake,
  onDismiss,
  className,
}: {
  /** The app's name, as the notice says who found the places. */
  app: string;
  count: number;
  onMake: () => void;
  onDismiss: () => void;
  className?: string;
}) {
  return (
    <div className={`form-offer${className ? ` ${className}` : ''}`} role="status">
      <span>
        This form isn't fillable yet. {app} found <b>{count}</b> places to write.
      </span>
      <button type="button" className="m-btn sm primary" onClick={onMake}>
        Make it fillable
      </button>
      <button type="button" className="m-btn sm" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
