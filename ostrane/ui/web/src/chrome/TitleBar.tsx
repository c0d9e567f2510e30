// The window's own title bar: the product mark, the document tabs, the open
// button, the command palette, the theme and the window buttons. Its empty
// parts move the window.
import { useEffect, useRef } from 'react';
import { AppMark, WindowIcon } from '@velmo/ContextMenu';
import { Icon } from '../base/Icon';
import { closeDoc, moveTab, pickAndOpen } from '../base/actions';
import { closeWindow, isDesktop, minimizeWindow, toggleMaximize } from '../base/bridge';
import { openMenu } from '../base/menus';
import { cycleTheme } from '../base/prefs';
import { setState, useStore, type Doc, type Theme } from '../base/store';
import { openTabMenu } from './tabMenu';
import { useWindowWidth } from './windowWidth';

// A tab on the ink of the title bar; hovering a changed one swaps its dot for the close button.
const TAB = 'group relative h-8 flex items-center gap-1.5 rounded-lg text-[#c9cfdb] cursor-default hover:bg-[#ffffff14] aria-selected:bg-[#ffffff26] aria-selected:text-white';
const TAB_CLOSE = 'w-[22px] h-[22px] p-0 border-0 rounded-md bg-transparent text-inherit items-center justify-center flex-none hover:bg-[#ffffff26]';
const TB_BTN = 'tb-btn h-8 min-w-8 inline-flex items-center justify-center gap-1.5 px-2 border-0 rounded-lg bg-transparent text-[#e8eaf0] [font-family:inherit] leading-[inherit] text-[13px] flex-none hover:bg-[#ffffff1f] [&_.m-kbd]:bg-[#ffffff14] [&_.m-kbd]:text-[#c9cfdb] [&_.m-kbd]:border-[#ffffff26]';

const DRAG_START_PX = 8;

const themeIcon = (theme: Theme) => (theme === 'dark' ? 'moon' : theme === 'light' ? 'sun' : 'system');

function Tab({ doc, selected }: { doc: Doc; selected: boolean }) {
  const drag = useRef<{ x: number; moved: boolean } | null>(null);
  const self = useRef<HTMLDivElement>(null);
  // Many tabs scroll in their strip; the selected one is always in view.
  useEffect(() => {
    if (selected) self.current?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
  }, [selected]);
  const activate = () => setState({ active: doc.id, view: 'pdf' });
  return (
    <div
      ref={self}
      role="tab"
      tabIndex={0}
      aria-selected={selected}
      data-doc={doc.id}
      className={`tab ${TAB}${doc.pinned ? ' pinned min-w-[44px] max-w-[44px] flex-none justify-center p-0' : ' min-w-[120px] max-w-[220px] flex-[0_1_220px] pl-2.5 pr-1.5'}${doc.dirty ? ' dirty' : ''}`}
      title={doc.path}
      onClick={() => !drag.current?.moved && activate()}
      onKeyDown={(e) => e.key === 'Enter' && activate()}
      onAuxClick={(e) => e.button === 1 && closeDoc(doc.id)}
      onContextMenu={(e) => {
        e.preventDefault();
        openTabMenu(doc, e.clientX, e.clientY);
      }}
      onPointerDown={(e) => {
        if (e.button !== 0 || (e.target as Element).closest('button')) return;
        drag.current = { x: e.clientX, moved: false };
        // The moves and the release come to this tab even once the pointer is over another.
        e.currentTarget.setPointerCapture?.(e.pointerId);
      }}
      onPointerMove={(e) => {
        if (drag.current && Math.abs(e.clientX - drag.current.x) > DRAG_START_PX) drag.current.moved = true;
      }}
      onPointerUp={(e) => {
        const moved = drag.current?.moved;
        setTimeout(() => (drag.current = null));
        if (!moved) return;
        const under = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>('[data-doc]');
        if (under) moveTab(doc.id, Number(under.dataset.doc));
      }}
    >
      <Icon name="file" size={16} />
      {!doc.pinned && <span className="tab-name flex-1 min-w-0 truncate text-[13px]">{doc.name}</span>}
      {doc.dirty && <span className="tab-dot w-2 h-2 rounded-full bg-white flex-none mr-1.5 group-hover:hidden" title="Unsaved changes" aria-label="Unsaved changes" />}
      {!doc.pinned && (
        <button type="button" className={`tab-close ${TAB_CLOSE}${doc.dirty ? ' hidden group-hover:flex' : ' flex'}`} aria-label={`Close ${doc.name}`} onClick={() => closeDoc(doc.id)}>
          <Icon name="close" size={14} />
        </button>
      )}
    </div>
  );
}

function openNewTabMenu(x: number, y: number) {
  openMenu({
    kind: 'new-tab',
    label: 'Open',
    x,
    y: y + 8,
    items: [{ id: 'open-pdf', label: 'Open PDF…', icon: 'open', hint: 'Ctrl O', run: () => void pickAndOpen() }],
  });
}

// The window's own buttons, drawn on the dark title bar.
const WINDOW_BUTTON = 'w-12 h-11 border-0 bg-transparent text-white flex items-center justify-center';

function WindowButtons() {
  return (
    <div className="window-buttons flex h-full flex-none">
      <button type="button" className={`${WINDOW_BUTTON} hover:bg-white/12`} aria-label="Minimise" title="Minimise" onClick={() => void minimizeWindow().catch(() => {})}>
        <WindowIcon name="minimise" />
      </button>
      <button type="button" className={`${WINDOW_BUTTON} hover:bg-white/12`} aria-label="Maximise" title="Maximise" onClick={() => void toggleMaximize().catch(() => {})}>
        <WindowIcon name="maximise" />
      </button>
      <button type="button" className={`close ${WINDOW_BUTTON} hover:bg-[#c42b1c]`} aria-label="Close" title="Close" onClick={() => void closeWindow().catch(() => {})}>
        <WindowIcon name="close" />
      </button>
    </div>
  );
}

export function TitleBar() {
  const docs = useStore((s) => s.docs);
  const active = useStore((s) => (s.view === 'pdf' ? s.active : null));
  const theme = useStore((s) => s.theme);
  const wide = useWindowWidth() >= 1100;
  return (
    <header className="title-bar h-11 flex-none flex items-center gap-1 pl-3 bg-ink text-white select-none" data-shell-drag-region>
      <div className="brand flex items-center gap-2 font-semibold pr-3 flex-none" data-shell-drag-region>
        <AppMark size={18} />
        <span>Ostrane</span>
      </div>
      <div
        className="tabs flex-[0_1_auto] min-w-0 flex items-center gap-0.5 h-full overflow-x-auto overflow-y-hidden [scrollbar-width:none]"
        role="tablist"
        aria-label="Open documents"
        data-shell-drag-region
        onWheel={(e) => (e.currentTarget.scrollLeft += e.deltaY)}
      >
        {docs.map((d) => (
          <Tab key={d.id} doc={d} selected={d.id === active} />
        ))}
      </div>
      <button
        type="button"
        className={TB_BTN}
        aria-label="Open or new"
        title="Open a PDF or a document, or start a new document"
        onClick={(e) => openNewTabMenu(e.clientX, e.clientY)}
      >
        <Icon name="plus" size={18} />
      </button>
      <span className="title-gap flex-1 min-w-2 h-full" data-shell-drag-region />
      <button type="button" className={`${TB_BTN} commands`} aria-label="Commands" title="Commands (Ctrl+K)" onClick={() => setState({ palette: true })}>
        <Icon name="command" size={18} />
        {wide && <span>Commands</span>}
        {wide && <span className="m-kbd">Ctrl K</span>}
      </button>
      <button type="button" className={TB_BTN} aria-label={`Theme: ${theme}`} title={`Theme: ${theme}`} onClick={cycleTheme}>
        <Icon name={themeIcon(theme)} size={18} />
      </button>
      {isDesktop && <WindowButtons />}
    </header>
  );
}
