// Fields that keep typed text until the user leaves them. The text must not
// depend on a blur event arriving: a press on the sheet keeps the focus where
// it was (the sheet takes its presses for itself), and the field may vanish
// with its markup when the selection or the document changes, where no blur
// comes at all. So the field is left on any press outside it, it commits when
// it vanishes while still focused, and a save or close waiting for pending
// commits takes the focus from it first.
import { useEffect, useRef, type FocusEvent } from 'react';
import { commitHooks } from '../saving';

type Field = HTMLInputElement | HTMLTextAreaElement;

/**
 * Wires a field to `commit`, which is called once each time the user leaves
 * it, however that happens. Spread the answer onto the field.
 */
export function useCommitOnLeave<T extends Field>(commit: () => void) {
  const ref = useRef<T>(null);
  const latest = useRef(commit);
  latest.current = commit;
  const held = useRef<{ leave: () => void } | null>(null);

  const onFocus = (e: FocusEvent<T>) => {
    if (held.current) return;
    const el = e.currentTarget;
    const pressedOutside = (e: PointerEvent) => {
      if (!el.contains(e.target as Node)) el.blur();
    };
    const hook = () => el.blur();
    const leave = () => {
      window.removeEventListener('pointerdown', pressedOutside, true);
      commitHooks.delete(hook);
      held.current = null;
      latest.current();
    };
    window.addEventListener('pointerdown', pressedOutside, true);
    commitHooks.add(hook);
    held.current = { leave };
  };
  const onBlur = () => held.current?.leave();
  // Gone while focused: what was typed still counts.
  useEffect(() => () => held.current?.leave(), []);
  return { ref, onFocus, onBlur };
}
