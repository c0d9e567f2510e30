/**
 * Parts of the page that the first sheet does not need (dialogs, panels,
 * bars of other modes): their code is fetched and run only once the first
 * sheet has painted, or once the page has shown what it starts with and is
 * idle, so that starting with a drawing parses and renders only what that
 * drawing needs. Until then such a part renders nothing; asked for earlier
 * (a key pressed while the sheet loads), it appears as soon as its code is in.
 */
import { lazy, Suspense, useSyncExternalStore, type ComponentType, type ReactNode } from 'react';
import { afterFrame } from './frames';

let wanted = false;
const listeners = new Set<() => void>();

/** From now on the deferred parts load; called when the first sheet has painted. */
export function loadDeferredParts(): void {
  if (wanted) return;
  wanted = true;
  for (const listener of [...listeners]) listener();
}

/** Runs `run` when the deferred parts load: at once if they already do. */
export function whenDeferredPartsLoad(run: () => void): void {
  if (wanted) return run();
  const listener = () => {
    listeners.delete(listener);
    run();
  };
  listeners.add(listener);
}

/**
 * Once the frame with the first sheet or page is drawn: loads the deferred
 * parts, then runs `then`. Rendered any sooner, the parts would go into that
 * same frame and hold it up.
 */
export function loadDeferredPartsOnceDrawn(then: () => void): void {
  afterFrame(() => {
    loadDeferredParts();
    then();
  });
}

// With a file opened at start, its first paint loads the deferred parts;
// this is the latest they wait for one that never comes.
const DEFERRED_PARTS_AT_LATEST_MS = 3000;

/**
 * Once start-up is done: loads the deferred parts at the page's first idle
 * moment, at once when start-up opened nothing, else after
 * `DEFERRED_PARTS_AT_LATEST_MS` if nothing asked sooner.
 */
export function loadDeferredPartsAfterStart(opened: boolean): void {
  const idle = (run: () => void) =>
    typeof requestIdleCallback === 'function' ? requestIdleCallback(run, { timeout: 1000 }) : setTimeout(run, 0);
  setTimeout(() => idle(loadDeferredParts), opened ? DEFERRED_PARTS_AT_LATEST_MS : 0);
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const isWanted = () => wanted;

/** Whether the deferred parts load yet. */
const useDeferredParts = () => useSyncExternalStore(subscribe, isWanted, isWanted);

/**
 * `children` from the moment the deferred parts load; until then `standIn`,
 * which keeps the part's place on the page so that nothing moves when it
 * fills in. For parts whose code the first sheet's page already holds but
 * whose first render and layout would come before the sheet's picture.
 */
export function WhenDeferred({ standIn, children }: { standIn: ReactNode; children: ReactNode }) {
  return <>{useDeferredParts() ? children : standIn}</>;
}

/** A component whose module loads with the deferred parts; `pick` takes it from the module. */
export function later<P extends object, M>(load: () => Promise<M>, pick: (module: M) => ComponentType<P>): ComponentType<P> {
  const Lazy = lazy(async () => ({ default: pick(await load()) }));
  function Later(props: P) {
    if (!useDeferredParts()) return null;
    return (
      <Suspense fallback={null}>
        <Lazy {...props} />
      </Suspense>
    );
  }
  return Later;
}
