// Where the keyboard types text rather than giving commands.

/** The focus is where text is typed: a text field, text area, select or editable area. */
export function inField(el: Element | null = document.activeElement): boolean {
  if (!el) return false;
  if (el.matches('textarea, select, [contenteditable=""], [contenteditable="true"]')) return true;
  if (!el.matches('input')) return false;
  const type = (el as HTMLInputElement).type;
  return !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file', 'image'].includes(type);
}
