// The icon set, the app mark and the context menu. Kept in a chunk of its own:
// the main module imports it at load and the menu code grows with the menus.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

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
  check: 'M5 12.5l4.5 4.5L19 7.5',
  chevronRight: 'M9 6l6 6-6 6',
  close: 'M6 6l12 12M18 6L6 18',
  file: 'M6 3h8l4 4v14H6zM14 3v4h4',
  folder: 'M3 6h6l2 2h10v11H3z',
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
// Tab or the window losing focus; arrow keys move between items, wrapping.

export interface MenuItem {
  id: string;
  label: string;
  hint?: string;
  disabled?: boolean;
  run: () => void;
}

export interface ContextMenuProps {
  x: number;
  y: number;
  items: (MenuItem | 'separator')[];
  label?: string;
  onClose: () => void;
  /** Distance the menu keeps from the window's right edge. */
  rightMargin?: number;
}

export function ContextMenu({ x, y, items, label, onClose, rightMargin = 8 }: ContextMenuProps): ReactNode {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: x, top: y });

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const { width, height } = el.getBoundingClientRect();
    setPos({
      left: Math.max(8, Math.min(x, window.innerWidth - rightMargin - width)),
      top: Math.max(8, Math.min(y, window.innerHeight - 8 - height)),
    });
    el.querySelector<HTMLButtonElement>('[role="menuitem"]:not(:disabled)')?.focus();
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

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === 'Escape' || e.key === 'Tab') {
      e.preventDefault();
      onClose();
      return;
    }
    if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
    e.preventDefault();
    const buttons = Array.from(ref.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]:not(:disabled)') ?? []);
    if (!buttons.length) return;
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const step = e.key === 'ArrowDown' ? 1 : -1;
    buttons[(at + step + buttons.length) % buttons.length].focus();
  };

  return (
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      className="ctx-menu m-in"
      style={{ left: pos.left, top: pos.top }}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => e.preventDefault()}
    >
      {items.map((item, i) =>
        item === 'separator' ? (
          <div key={`sep-${i}`} role="separator" className="ctx-sep" />
        ) : (
          <button
            key={item.id}
            type="button"
            role="menuitem"
            className="ctx-item"
            disabled={item.disabled}
            onClick={() => {
              onClose();
              item.run();
            }}
          >
            <span className="ctx-label">{item.label}</span>
            {item.hint && <span className="m-kbd">{item.hint}</span>}
          </button>
        ),
      )}
    </div>
  );
}
