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
// Icons (Icon.tsx) are 24 × 24 outlines in the current colour. The window
// buttons use 10 × 10 one-pixel strokes of their own.

import { Icon, type IconName } from './Icon';

export { Icon, type IconName };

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
