// Messages at the bottom right: results, offers and failures.
import { activeDoc, dismissToast, isNarrow, useStore } from './store';
import { ToastList } from './ToastList';

export function Toasts() {
  const toasts = useStore((s) => s.toasts);
  const docked = useStore((s) => s.panel && !isNarrow(s) && activeDoc(s) !== null);
  return <ToastList toasts={toasts} dismiss={dismissToast} style={{ right: docked ? 336 : 16 }} />;
}
