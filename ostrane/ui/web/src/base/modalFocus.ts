// The focus rules every modal dialog follows beyond its own Tab and Escape
// handling: focus that wanders out of the top dialog goes back into it, and an
// Escape pressed outside it is the dialog's own.

/** The last modal dialog of the page; dialogs that are not shown are not mounted. */
export function topDialog(): HTMLElement | null {
  const all = document.querySelectorAll<HTMLElement>('[aria-modal="true"]');
  return all.length ? all[all.length - 1] : null;
}

export function bindModalFocus(): () => void {
  const onFocus = (e: FocusEvent) => {
    const dialog = topDialog();
    const target = e.target as Node | null;
    if (!dialog || !target || dialog.contains(target)) return;
    if (!dialog.hasAttribute('tabindex')) dialog.tabIndex = -1;
    dialog.focus();
  };
  const onKey = (e: KeyboardEvent) => {
    if (e.key !== 'Escape') return;
    const dialog = topDialog();
    const focus = document.activeElement;
    const inside = !!focus && dialog?.contains(focus) && !focus.matches('[role="listbox"], [role="listbox"] *');
    // The dialog's own Escape, including the one handed to it here, is left alone.
    if (!dialog || inside || focus === dialog || dialog.contains(e.target as Node)) return;
    e.preventDefault();
    e.stopPropagation();
    dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  };
  document.addEventListener('focusin', onFocus);
  window.addEventListener('keydown', onKey, true);
  return () => {
    document.removeEventListener('focusin', onFocus);
    window.removeEventListener('keydown', onKey, true);
  };
}
