// The stack of toasts at the bottom right: an icon by kind, the title, the
// body and an optional action that runs and removes its toast.
import type { CSSProperties } from 'react';
import { Icon } from './Icon';

export interface ToastView {
  id: number;
  kind: 'error' | 'success' | 'info';
  title: string;
  body?: string;
  action?: { label: string; run: () => void };
}

const ICON = { error: 'alert', success: 'check', info: 'info' } as const;

export function ToastList({ toasts, dismiss, style }: { toasts: ToastView[]; dismiss: (id: number) => void; style?: CSSProperties }) {
  return (
    <div className="toasts" aria-live="polite" style={style}>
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
                dismiss(t.id);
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
