// The icon set, the app mark and the context menu. Kept in a chunk of its own:
// the main module imports it at load and the menu code grows with the menus.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import './menus/menus.css';
import { takeMenuKeys } from './menuKeys';

// ---------------------------------------------------------------------------
// App mark: a drawing sheet with a folded corner and a measured stroke across
// it. The same geometry is drawn white on orange in favicon.svg.

export function AppMark({ size = 18, title }: { size?: number; title?: string }) {
  return (
    <svg
      viewBox="272 172 516 680"
      height={size}
      width={(size * 516) / 680}
      fill="none"
      stroke="currentColor"
      strokeWidth={56}
      strokeLinecap="round"
      strokeLinejoin="round"
      role={title ? 'img' : undefined}
      aria-label={title}
      aria-hidden={title ? undefined : true}
      className="app-mark"
    >
      <path d="M300 200H620L760 340V824H300Z" />
      <path d="M620 200V340H760" />
      <path d="M400 710L660 450M360 670L440 750M620 410L700 490" strokeWidth={44} />
    </svg>
  );
}

// ---------------------------------------------------------------------------
// Icons: 24 × 24 outlines in the current colour. The window buttons use
// 10 × 10 one-pixel strokes of their own.

const ICONS = {
  alert: 'M12 3l9.5 17h-19zM12 10v4.5M12 17.5v.5',
  bookmark: 'M7 3h10v18l-5-4-5 4z',
  check: 'M5 12.5l4.5 4.5L19 7.5',
  chevronDown: 'M6 9l6 6 6-6',
  copy: 'M9 9h11v11H9zM5 15H4V4h11v1',
  export: 'M12 15V3M7.5 7.5L12 3l4.5 4.5M5 13v7h14v-7',
  fit: 'M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5',
  history: 'M3.5 12a8.5 8.5 0 1 0 2.5-6M3 4v4.5h4.5M12 7.5V12l3 2',
  list: 'M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01',
  panel: 'M3 4h18v16H3zM15 4v16',
  printer: 'M7 9V3h10v6M7 17H4v-8h16v8h-3M7 14h10v7H7z',
  rail: 'M3 4h18v16H3zM9 4v16',
  read: 'M3 5h6a3 3 0 0 1 3 3v12a2.5 2.5 0 0 0-2.5-2.5H3zM21 5h-6a3 3 0 0 0-3 3v12a2.5 2.5 0 0 1 2.5-2.5H21z',
  restart: 'M20 12a8 8 0 1 1-2.3-5.7M20 4v5h-5',
  ruler: 'M3 15.5L15.5 3 21 8.5 8.5 21zM7 11.5l2 2M10 8.5l2 2M13 5.5l2 2',
  save: 'M5 3h11l3 3v15H5zM8 3v5h7V3M8 21v-7h8v7',
  zoomIn: 'M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13zM15.5 15.5L21 21M10.5 7.5v6M7.5 10.5h6',
  zoomOut: 'M10.5 4a6.5 6.5 0 1 0 0 13 6.5 6.5 0 0 0 0-13zM15.5 15.5L21 21M7.5 10.5h6',
  chevronLeft: 'M15 6l-6 6 6 6',
  chevronRight: 'M9 6l6 6-6 6',
  close: 'M6 6l12 12M18 6L6 18',
  command: 'M4 6h16M4 12h16M4 18h10',
  compare: 'M4 5h7v14H4zM13 5h7v14h-7M8 9v6M16 9v6',
  contrast: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 3v18',
  fitPage: 'M6 3h12v18H6zM9 7h6M9 11h6M9 15h4',
  file: 'M6 3h8l4 4v14H6zM14 3v4h4',
  folder: 'M3 6h6l2 2h10v11H3z',
  gear: 'M12 8.5a3.5 3.5 0 1 0 0 7 3.5 3.5 0 0 0 0-7zM12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M4.9 19.1L7 17M17 7l2.1-2.1',
  image: 'M3 5h18v14H3zM3 16l5-5 4 4 3-3 6 6M15.5 9.5h.01',
  info: 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 11v6M12 7.5v.5',
  lock: 'M6 11h12v10H6zM8.5 11V8a3.5 3.5 0 0 1 7 0v3',
  minus: 'M5 12h14',
  moon: 'M20 14.5A8 8 0 0 1 9.5 4 8 8 0 1 0 20 14.5z',
  open: 'M3 7h6l2 2h10v10H3zM12 17v-6M9 13.5l3-3 3 3',
  pages: 'M8 3h11v14H8zM5 7v14h11',
  plus: 'M12 5v14M5 12h14',
  present: 'M3 4h18v12H3zM12 16v4M8 21h8M10 8v4l3.5-2z',
  redo: 'M15 5l4 4-4 4M19 9H9a5 5 0 0 0 0 10h3',
  screen: 'M3 4h18v12H3zM8 20h8M12 16v4',
  sheet: 'M3 6h18v12H3zM7 10h4M7 13h7',
  shield: 'M12 3l8 3v6c0 4.5-3.4 8-8 9-4.6-1-8-4.5-8-9V6z',
  signature: 'M3 17c3-6 5-9 6-8s-2 8 0 8 3-5 4-5 1 4 3 4 3-2 5-2M3 21h18',
  speaker: 'M4 9h4l5-4v14l-5-4H4zM16.5 9a4 4 0 0 1 0 6M19 6.5a7.5 7.5 0 0 1 0 11',
  splitView: 'M3 4h18v16H3zM12 4v16',
  stop: 'M6 6h12v12H6z',
  twoPages: 'M3 5h8v14H3zM13 5h8v14h-8',
  sun: 'M12 8a4 4 0 1 0 0 8 4 4 0 0 0 0-8zM12 2v2M12 20v2M2 12h2M20 12h2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4',
  undo: 'M9 5L5 9l4 4M5 9h10a5 5 0 0 1 0 10h-3',
} as const;

export type IconName = keyof typeof ICONS;

export function Icon({ name, size = 18, strokeWidth = 1.75 }: { name: IconName; size?: number; strokeWidth?: number }) {
  return (
    <svg
      viewBox="0 0 24 24"
      width={size}
      height={size}
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden
    >
      <path d={ICONS[name]} />
    </svg>
  );
}

export type WindowGlyph = 'minimise' | 'maximise' | 'restore' | 'close';

// Built on demand: this chunk must not call into React while it loads.
function windowGlyph(name: WindowGlyph): ReactNode {
  switch (name) {
    case 'minimise':
      return <path d="M0 5.5h10" />;
    case 'maximise':
      return <rect x="0.5" y="0.5" width="9" height="9" />;
    case 'restore':
      return (
        <>
          <rect x="0.5" y="2.5" width="7" height="7" />
          <path d="M2.5 2.5v-2h7v7h-2" />
        </>
      );
    case 'close':
      return <path d="M0.5 0.5l9 9M9.5 0.5l-9 9" />;
  }
}

export function WindowIcon({ name }: { name: WindowGlyph }) {
  return (
    <svg viewBox="0 0 10 10" width={10} height={10} fill="none" stroke="currentColor" strokeWidth={1} aria-hidden>
      {windowGlyph(name)}
    </svg>
  );
}

// ---------------------------------------------------------------------------
// Context menu: a list of items at a point, closed by a press outside, Escape,
// Tab or the window losing focus. While it is open it takes every key at the
// window before any other handler: arrows move between the enabled entries,
// wrapping; the right arrow or Enter opens a submenu, the left arrow closes it.

export interface MenuItem {
  id: string;
  label: string;
  icon?: IconName;
  hint?: string;
  disabled?: boolean;
  /** Shown in the danger colour. */
  danger?: boolean;
  /** Always shown: the customise dialog does not offer to hide it. */
  fixed?: boolean;
  /** Items of a menu that opens beside this one (hover, click or the right arrow); `run` is then unused. */
  submenu?: MenuEntry[];
  run: () => void;
}

export type MenuEntry = MenuItem | 'separator';

const isSep = (e: MenuEntry): e is 'separator' => e === 'separator';

export interface ContextMenuProps {
  x: number;
  y: number;
  items: MenuEntry[];
  label?: string;
  /** Shown as the menu's heading. */
  title?: string;
  onClose: () => void;
  /** Distance the menu keeps from the window's right edge. */
  rightMargin?: number;
  /** The last row, "Customise this menu…", when the menu can be customised. */
  onCustomise?: () => void;
}

const ENABLED = '[role="menuitem"]:not(:disabled)';

/** The enabled rows of one menu level (not those of a submenu inside it). */
function rowsOf(list: HTMLElement | null): HTMLButtonElement[] {
  if (!list) return [];
  return Array.from(list.querySelectorAll<HTMLButtonElement>(ENABLED)).filter(
    (b) => b.closest('[role="menu"]') === list,
  );
}

function step(rows: HTMLButtonElement[], by: 1 | -1): void {
  if (!rows.length) return;
  const at = rows.indexOf(document.activeElement as HTMLButtonElement);
  rows[at < 0 ? (by === 1 ? 0 : rows.length - 1) : (at + by + rows.length) % rows.length].focus();
}

export function ContextMenu({ x, y, items, label, title, onClose, rightMargin = 8, onCustomise }: ContextMenuProps): ReactNode {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: x, top: y });
  const [openSub, setOpenSub] = useState<string | null>(null);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const { width, height } = el.getBoundingClientRect();
    setPos({
      left: Math.max(8, Math.min(x, window.innerWidth - rightMargin - width)),
      top: Math.max(8, Math.min(y, window.innerHeight - 8 - height)),
    });
    el.querySelector<HTMLButtonElement>(ENABLED)?.focus();
  }, [x, y, rightMargin]);

  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('blur', onClose);
    return () => {
      window.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('blur', onClose);
    };
  }, [onClose]);

  const openSubmenu = (id: string) => {
    setOpenSub(id);
    requestAnimationFrame(() => {
      const list = ref.current?.querySelector<HTMLElement>(`[data-sub="${CSS.escape(id)}"] .ctx-submenu`);
      rowsOf(list ?? null)[0]?.focus();
    });
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const menu = ref.current;
      if (!menu) return;
      // Nothing else hears a key while the menu is open (takeMenuKeys).
      e.preventDefault();
      const focused = document.activeElement as HTMLElement | null;
      const inMenu = !!focused && menu.contains(focused);
      const sub = inMenu ? focused!.closest<HTMLElement>('.ctx-submenu') : null;
      const opener = (el: HTMLElement) => el.closest('.ctx-sub')?.querySelector<HTMLButtonElement>(':scope > [role="menuitem"]');
      switch (e.key) {
        case 'ArrowDown':
        case 'ArrowUp':
          if (sub) step(rowsOf(sub), e.key === 'ArrowDown' ? 1 : -1);
          else {
            setOpenSub(null);
            step(rowsOf(menu), e.key === 'ArrowDown' ? 1 : -1);
          }
          return;
        case 'ArrowRight':
        case 'Enter':
        case ' ': {
          if (!inMenu) return;
          const subId = !sub && focused!.getAttribute('aria-haspopup') ? focused!.closest<HTMLElement>('.ctx-sub')?.dataset.sub : undefined;
          if (subId) openSubmenu(subId);
          else if (e.key !== 'ArrowRight' && focused!.matches(ENABLED)) focused!.click();
          return;
        }
        case 'ArrowLeft':
          if (sub) {
            setOpenSub(null);
            opener(sub)?.focus();
          }
          return;
        case 'Escape':
          if (sub) {
            setOpenSub(null);
            opener(sub)?.focus();
          } else onClose();
          return;
        case 'Tab':
          onClose();
          return;
      }
    };
    return takeMenuKeys(onKey);
  }, [onClose]);

  const entry = (item: MenuItem, inSubmenu = false) => (
    <button
      key={item.id}
      type="button"
      role="menuitem"
      className={`ctx-item${item.danger ? ' danger' : ''}`}
      disabled={item.disabled}
      onPointerEnter={inSubmenu ? undefined : () => setOpenSub(null)}
      onClick={() => {
        onClose();
        item.run();
      }}
    >
      {item.icon ? <Icon name={item.icon} size={16} /> : <span className="ctx-icon-space" aria-hidden />}
      <span className="ctx-label">{item.label}</span>
      {item.hint && <span className="m-kbd">{item.hint}</span>}
    </button>
  );

  const separator = (key: string) => <div key={key} role="separator" className="ctx-sep" />;

  return (
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      className="ctx-menu m-in scroll-thin"
      style={{ left: pos.left, top: pos.top }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {title && <div className="ctx-title m-label">{title}</div>}
      {items.map((item, i) =>
        isSep(item) ? (
          separator(`sep-${i}`)
        ) : item.submenu ? (
          <SubMenu
            key={item.id}
            item={item}
            open={openSub === item.id}
            onOpen={(on) => (on ? setOpenSub(item.id) : setOpenSub(null))}
            onOpenFocused={() => openSubmenu(item.id)}
            entry={entry}
          />
        ) : (
          entry(item)
        ),
      )}
      {onCustomise && (
        <>
          {separator('customise-sep')}
          <button
            type="button"
            role="menuitem"
            className="ctx-item"
            onClick={() => {
              onClose();
              onCustomise();
            }}
          >
            <span className="ctx-icon-space" aria-hidden />
            <span className="ctx-label">Customise this menu…</span>
          </button>
        </>
      )}
    </div>
  );
}

interface SubMenuProps {
  item: MenuItem;
  open: boolean;
  onOpen: (on: boolean) => void;
  onOpenFocused: () => void;
  entry: (item: MenuItem, inSubmenu: boolean) => ReactNode;
}

function SubMenu({ item, open, onOpen, onOpenFocused, entry }: SubMenuProps): ReactNode {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  // Beside its row, 4 pixels away: to the right when it fits 8 pixels inside
  // the window, else to the left; its top 6 above the row's, kept inside too.
  useLayoutEffect(() => {
    const list = ref.current?.querySelector<HTMLElement>('.ctx-submenu');
    if (!open || !list) {
      setPlace(null);
      return;
    }
    const box = list.getBoundingClientRect();
    const row = ref.current!.getBoundingClientRect();
    const right = row.right + 4;
    const left = right + box.width <= window.innerWidth - 8 ? right : Math.max(8, row.left - 4 - box.width);
    const top = Math.max(8, Math.min(row.top - 6, window.innerHeight - 8 - box.height));
    setPlace({ left, top });
  }, [open]);

  return (
    <div ref={ref} className="ctx-sub" data-sub={item.id} onPointerEnter={() => onOpen(true)}>
      <button
        type="button"
        role="menuitem"
        aria-haspopup="menu"
        aria-expanded={open}
        className="ctx-item"
        disabled={item.disabled}
        onClick={onOpenFocused}
      >
        {item.icon ? <Icon name={item.icon} size={16} /> : <span className="ctx-icon-space" aria-hidden />}
        <span className="ctx-label">{item.label}</span>
        <span aria-hidden>{'\u25B8'}</span>
      </button>
      {open && (
        <div
          role="menu"
          aria-label={item.label}
          className="ctx-menu ctx-submenu"
          style={place ? { left: place.left, top: place.top } : { visibility: 'hidden' }}
        >
          {item.submenu!.map((sub, i) =>
            isSep(sub) ? <div key={`sep-${i}`} role="separator" className="ctx-sep" /> : entry(sub, true),
          )}
        </div>
      )}
    </div>
  );
}
