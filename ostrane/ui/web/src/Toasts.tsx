// Messages at the bottom right, the busy overlay and the drop frame.
import { ToastList } from '@velmo/ToastList';
import { dismissToast, useStore } from './base/store';

export function Toasts() {
  const toasts = useStore((s) => s.toasts);
  return <ToastList toasts={toasts} dismiss={dismissToast} />;
}

export function BusyOverlay() {
  const busy = useStore((s) => s.busy);
  if (!busy) return null;
  return (
    <div className="busy fixed inset-0 z-90 bg-[#0005] flex items-center justify-center" role="alert" aria-busy="true">
      <div className="card bg-surface rounded-xl px-6 py-[18px] flex gap-3 items-center">
        <span className="spinner m-spin" aria-hidden />
        {busy}
      </div>
    </div>
  );
}

export function DropOverlay() {
  const dragging = useStore((s) => s.dragging);
  return dragging ? <div className="drop fixed inset-3 z-60 border-3 border-dashed border-blue rounded-2xl bg-tint/70 flex items-center justify-center text-[20px] font-semibold text-blue-text pointer-events-none">Drop to open</div> : null;
}
