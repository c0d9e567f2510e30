// The undo-history menu, opened with Ctrl Alt Z.
import { useEffect } from 'react';
import { Icon } from '../base/Icon';
import { historyItems, historyTitle, travel, useHistoryMenu } from './history';
import { docById, useStore } from '../base/store';

export function HistoryMenu() {
  const at = useHistoryMenu((s) => s.at);
  const doc = useStore((s) => (at ? docById(at.doc, s) : null));
  useEffect(() => {
    if (!at) return;
    const close = (e: Event) => {
      if (e instanceof KeyboardEvent && e.key !== 'Escape') return;
      if (e.type === 'pointerdown' && (e.target as Element).closest?.('.menu')) return;
      useHistoryMenu.setState({ at: null });
    };
    window.addEventListener('keydown', close, true);
    window.addEventListener('pointerdown', close, true);
    return () => {
      window.removeEventListener('keydown', close, true);
      window.removeEventListener('pointerdown', close, true);
    };
  }, [at]);
  if (!at || !doc) return null;
  return (
    <div className="menu m-in fixed z-80 min-w-[240px] p-1.5 bg-surface border border-line rounded-[10px] [box-shadow:0_12px_32px_#0003]" role="menu" aria-label={historyTitle(doc)} style={{ left: at.x, top: at.y }}>
      <div className="menu-title px-2 py-1 text-[12px] text-muted">{historyTitle(doc)}</div>
      {historyItems(doc).map((item, i) =>
        item === null ? (
          <hr key={i} className="my-1 mx-0 border-0 border-t border-line" />
        ) : (
          <button key={i} type="button" className="w-full flex gap-2 items-center px-2 py-1.5 border-0 rounded-md bg-transparent text-inherit [font:inherit] text-left cursor-pointer hover:enabled:bg-surface-2 disabled:opacity-45" role="menuitem" disabled={item.disabled} onClick={() => item.by !== null && travel(item.by)}>
            {item.icon && <Icon name={item.icon} size={16} />}
            {item.label}
          </button>
        ),
      )}
    </div>
  );
}
