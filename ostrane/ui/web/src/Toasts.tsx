// Messages at the bottom right, the busy overlay and the drop frame.
import { ToastList } from '@velmo/ToastList';
import { dismissToast, useStore } from './store';

export function Toasts() {
  const toasts = useStore((s) => s.toasts);
  return <ToastList toasts={toasts} dismiss={dismissToast} />;
}

export function BusyOverlay() {
  const busy = useStore((s) => s.busy);
  if (!busy) return null;
  return (
    <div className="busy" role="alert" aria-busy="true">
      <div className="card">
        <span className="spinner m-spin" aria-hidden />
        {busy}
      </div>
    </div>
  );
}

export function DropOverlay() {
  const dragging = useStore((s) => s.dragging);
  return dragging ? <div className="drop">Drop to open</div> : null;
}
