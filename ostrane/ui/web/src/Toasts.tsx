// Messages at the bottom right: results, offers and failures.
import { Icon } from '@velmo/Icon';
import { dismissToast, useStore } from './store';

const ICON = { error: 'alert', success: 'check', info: 'info' } as const;

export function Toasts() {
  const toasts = useStore((s) => s.toasts);
  return (
    <div className="toasts" aria-live="polite">
      {toasts.map((t) => (
        <div key={t.id} className={`toast ${t.kind} m-in`} data-kind={t.kind}>
          <span className="toast-icon">
            <Icon name={ICON[t.kind]} size={18} />
          </span>
          <div className="toast-text">
            <div className="toast-title">{t.title}</div>
            {t.body && <div className="toast-body">{t.body}</div>}
          </div>
          {t.action && (
            <button
              type="button"
              className="m-btn"
              onClick={() => {
                dismissToast(t.id);
                t.action!.run();
              }}
            >
              {t.action.label}
            </button>
          )}
        </div>
      ))}
    </div>
  );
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
