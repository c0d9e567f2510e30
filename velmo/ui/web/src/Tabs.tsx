// The tab strip of the open drawings, inside the title bar.
import { useRef } from 'react';
import { Icon } from './ContextMenu';
import * as engine from './engine';
import { afterCommits, closeDoc, moveTab, pickAndOpen, reopenClosed, togglePin } from './actions';
import { openMenu } from './menuHost';
import { setState, useStore, type DocState } from './store';

function showTabMenu(doc: DocState, x: number, y: number): void {
  const others = useStore.getState().docs.filter((d) => d.id !== doc.id && !d.pinned);
  openMenu({
    kind: 'tab',
    x,
    y,
    label: doc.name,
    rightMargin: 270,
    items: [
      { id: 'pin', label: doc.pinned ? 'Unpin tab' : 'Pin tab', run: () => togglePin(doc.id) },
      { id: 'close', label: 'Close', run: () => closeDoc(doc.id) },
      {
        id: 'others',
        label: 'Close other tabs',
        disabled: others.length === 0,
        run: () => others.forEach((d) => closeDoc(d.id)),
      },
      { id: 'reveal', label: 'Show in folder', run: () => void engine.reveal(doc.path).catch(() => {}) },
      { id: 'reopen', label: 'Reopen closed drawing', hint: 'Ctrl Shift T', run: () => void reopenClosed() },
    ],
  });
}

const shortName = (name: string) => name.replace(/\.pdf$/i, '');

export function Tabs() {
  const docs = useStore((s) => s.docs);
  const active = useStore((s) => s.active);
  // Reordering by dragging one tab onto another, with the pointer (the
  // window's own drag and drop is for files from outside).
  const drag = useRef<{ id: number; x: number; y: number; moved: boolean } | null>(null);

  const onPointerDown = (doc: DocState) => (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    drag.current = { id: doc.id, x: e.clientX, y: e.clientY, moved: false };
  };
  const onPointerMove = (e: React.PointerEvent) => {
    const d = drag.current;
    if (d && Math.abs(e.clientX - d.x) + Math.abs(e.clientY - d.y) > 5) d.moved = true;
  };
  const onPointerUp = (e: React.PointerEvent) => {
    const d = drag.current;
    drag.current = null;
    if (!d?.moved) return;
    const over = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>('[data-tab-id]');
    if (over) moveTab(d.id, Number(over.dataset.tabId));
  };

  return (
    <div className="tabstrip" onPointerMove={onPointerMove} onPointerUp={onPointerUp}>
      <div role="tablist" aria-label="Open drawings" className="tablist">
        {docs.map((doc) => {
          const selected = doc.id === active;
          return (
            <div
              key={doc.id}
              role="tab"
              tabIndex={selected ? 0 : -1}
              aria-selected={selected}
              data-tab-id={doc.id}
              className={`tab${doc.pinned ? ' pinned' : ''}`}
              title={doc.pinned ? `${doc.name} (pinned)\n${doc.path}` : doc.path}
              onPointerDown={onPointerDown(doc)}
              onClick={() => setState({ active: doc.id })}
              onAuxClick={(e) => {
                if (e.button === 1 && !doc.pinned) closeDoc(doc.id);
              }}
              onKeyDown={(e) => {
                if (e.key === 'Enter') setState({ active: doc.id });
                if (e.key === 'ContextMenu' || (e.key === 'F10' && e.shiftKey)) {
                  e.preventDefault();
                  const r = e.currentTarget.getBoundingClientRect();
                  showTabMenu(doc, r.left, r.bottom);
                }
              }}
              onContextMenu={(e) => {
                e.preventDefault();
                showTabMenu(doc, e.clientX, e.clientY);
              }}
            >
              <Icon name={doc.pinned ? 'bookmark' : 'sheet'} size={15} />
              <span className="tab-name">{doc.pinned ? shortName(doc.name) : doc.name}</span>
              {doc.meta.dirty && <span className="tab-dirty" role="img" aria-label="Unsaved changes" />}
              {!doc.pinned && (
                <button
                  type="button"
                  className="tab-close"
                  aria-label={`Close ${doc.name}`}
                  tabIndex={-1}
                  onClick={(e) => {
                    e.stopPropagation();
                    // What a field still holds goes in first, so closing asks to save it.
                    void afterCommits().then(() => closeDoc(doc.id));
                  }}
                >
                  <Icon name="close" size={12} strokeWidth={2} />
                </button>
              )}
            </div>
          );
        })}
      </div>
      <button
        type="button"
        className="tab-add"
        aria-label="Open drawings"
        title="Open drawings (Ctrl+O)"
        onClick={() => void pickAndOpen()}
      >
        <Icon name="plus" size={16} />
      </button>
    </div>
  );
}
