// The toolbar's drop-down menus: a button that opens a list under the toolbar
// row. The first enabled entry takes the focus; the arrows move through the
// enabled entries, wrapping; Escape, Tab or a press elsewhere close it, and the
// focus goes back to where it was.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { Icon, type IconName } from '../ContextMenu';
import { takeMenuKeys } from '../menuKeys';

export interface DropItem {
  id: string;
  label: string;
  icon?: IconName;
  hint?: string;
  /** A line of description under the label. */
  note?: string;
  /** A check item: shows a tick while true. */
  checked?: boolean;
  disabled?: boolean;
  run: () => void;
}

export type DropEntry = DropItem | 'separator';

const ENABLED = '[role^="menuitem"]:not(:disabled)';

interface DropMenuProps {
  anchor: HTMLElement;
  label: string;
  entries: DropEntry[];
  align: 'right' | 'left';
  onClose: () => void;
}

function DropMenu({ anchor, label, entries, align, onClose }: DropMenuProps): ReactNode {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const before = useRef<Element | null>(document.activeElement);

  useLayoutEffect(() => {
    const button = anchor.getBoundingClientRect();
    // Under the toolbar row, lined up with the button's right (or left) edge.
    const row = anchor.closest('.toolbar')?.getBoundingClientRect() ?? button;
    const width = ref.current?.offsetWidth ?? 288;
    const left = align === 'right' ? button.right - width : button.left;
    setPos({ left: Math.max(8, Math.min(left, window.innerWidth - 8 - width)), top: row.bottom + 4 });
  }, [anchor, align]);

  // Once placed (a hidden menu takes no focus), its first enabled entry has the focus.
  const placed = pos !== null;
  useEffect(() => {
    if (placed) ref.current?.querySelector<HTMLElement>(ENABLED)?.focus();
  }, [placed]);

  const close = (runAfter?: () => void) => {
    const focus = document.activeElement;
    const giveBack = !focus || focus === document.body || !!ref.current?.contains(focus);
    onClose();
    if (giveBack) (before.current as HTMLElement | null)?.focus?.();
    runAfter?.();
  };
  const closeRef = useRef(close);
  closeRef.current = close;

  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      const t = e.target as Node;
      if (!ref.current?.contains(t) && !anchor.contains(t)) closeRef.current();
    };
    const onKey = (e: KeyboardEvent) => {
      // The menu has every key while it is open (takeMenuKeys).
      if (e.key === 'Escape' || e.key === 'Tab') {
        e.preventDefault();
        closeRef.current();
        return;
      }
      if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
        e.preventDefault();
        const rows = Array.from(ref.current?.querySelectorAll<HTMLElement>(ENABLED) ?? []);
        if (!rows.length) return;
        const at = rows.indexOf(document.activeElement as HTMLElement);
        const by = e.key === 'ArrowDown' ? 1 : -1;
        rows[at < 0 ? 0 : (at + by + rows.length) % rows.length].focus();
        return;
      }
      if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        const focused = document.activeElement as HTMLElement | null;
        if (focused && ref.current?.contains(focused) && focused.matches(ENABLED)) focused.click();
        return;
      }
      e.preventDefault();
    };
    window.addEventListener('pointerdown', onPress, true);
    const giveKeysBack = takeMenuKeys(onKey);
    return () => {
      window.removeEventListener('pointerdown', onPress, true);
      giveKeysBack();
    };
  }, [anchor]);

  return (
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      className="drop-menu m-in scroll-thin"
      style={pos ? { left: pos.left, top: pos.top } : { visibility: 'hidden' }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {entries.map((entry, i) =>
        entry === 'separator' ? (
          <div key={`sep-${i}`} role="separator" className="ctx-sep" />
        ) : (
          <button
            key={entry.id}
            type="button"
            role={entry.checked === undefined ? 'menuitem' : 'menuitemcheckbox'}
            aria-checked={entry.checked}
            className="ctx-item"
            disabled={entry.disabled}
            onClick={() => close(entry.run)}
          >
            {entry.icon ? <Icon name={entry.icon} size={16} /> : <span className="ctx-icon-space" aria-hidden />}
            {entry.note ? (
              <span className="ctx-label">
                {entry.label}
                <span className="drop-note">{entry.note}</span>
              </span>
            ) : (
              <span className="ctx-label">{entry.label}</span>
            )}
            {entry.checked && (
              <span className="drop-tick">
                <Icon name="check" size={16} />
              </span>
            )}
            {entry.hint && <span className="m-kbd">{entry.hint}</span>}
          </button>
        ),
      )}
    </div>
  );
}

interface DropButtonProps {
  /** The button's accessible name, also the menu's. */
  label: string;
  title?: string;
  className?: string;
  align?: 'right' | 'left';
  /** Built when the menu opens, so it shows the state of that moment. */
  entries: () => DropEntry[];
  children: ReactNode;
}

export function DropButton({ label, title, className = 'm-btn sm', align = 'right', entries, children }: DropButtonProps) {
  const button = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  return (
    <>
      <button
        ref={button}
        type="button"
        className={className}
        aria-label={label}
        title={title ?? label}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {children}
      </button>
      {open && button.current && (
        <DropMenu anchor={button.current} label={label} entries={entries()} align={align} onClose={() => setOpen(false)} />
      )}
    </>
  );
}
