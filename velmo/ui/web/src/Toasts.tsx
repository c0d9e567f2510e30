// Messages at the bottom right: results, offers and failures.
import { Icon } from './ContextMenu';
import { activeDoc, dismissToast, isNarrow, useStore } from './store';

const ICON = { error: 'alert', success: 'check', info: 'info' } as const;

export function Toasts() {
  const toasts = useStore((s) => s.toasts);
  const docked = useStore((s) => s.panel && !isNarrow(s) && activeDoc(s) !== null);
  return (
    <div className="toasts" aria-live="polite" style={{ right: docked ? 336 : 16 }}>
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
              className="m-btn sm"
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
