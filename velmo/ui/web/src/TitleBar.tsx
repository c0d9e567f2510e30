// The window's own title bar: the window is frameless, so this bar is the
// handle by which it is moved, maximised, minimised and closed.
import { useEffect, useState, type MouseEvent } from 'react';
import { AppMark, WindowIcon } from './ContextMenu';
import * as engine from './engine';

// Presses on these never move the window.
const NOT_DRAG = 'button, a, input, select, textarea, [role="tab"], [data-no-drag]';

function onBarMouseDown(e: MouseEvent) {
  if (e.button !== 0 || (e.target as HTMLElement).closest(NOT_DRAG)) return;
  e.preventDefault();
  // The second press of a double click maximises or restores; the first one
  // already handed the pointer to the system move.
  const done = e.detail === 2 ? engine.internalToggleMaximize() : engine.startDragging();
  done.catch(() => {});
}

export function TitleBar() {
  return (
    <header className="titlebar" onMouseDown={engine.isDesktop ? onBarMouseDown : undefined}>
      <div className="titlebar-brand">
        <AppMark size={18} />
        <span className="titlebar-name">Velmo</span>
      </div>
      <div className="titlebar-fill" />
      {engine.isDesktop && <WindowButtons />}
    </header>
  );
}

function WindowButtons() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let live = true;
    const refresh = () =>
      engine
        .isMaximized()
        .then((m) => live && setMaximized(m))
        .catch(() => {});
    refresh();
    const off = engine.onResized(refresh);
    return () => {
      live = false;
      off.then((f) => f());
    };
  }, []);

  // Failures leave the window as it is; the state is read again on the next resize.
  const run = (action: () => Promise<unknown>) => () => void action().catch(() => {});
  const maxLabel = maximized ? 'Restore' : 'Maximise';
  return (
    <div className="winbtns">
      <button type="button" className="winbtn" aria-label="Minimise" title="Minimise" onClick={run(engine.minimizeWindow)}>
        <WindowIcon name="minimise" />
      </button>
      <button type="button" className="winbtn" aria-label={maxLabel} title={maxLabel} onClick={run(engine.toggleMaximize)}>
        <WindowIcon name={maximized ? 'restore' : 'maximise'} />
      </button>
      <button type="button" className="winbtn close" aria-label="Close" title="Close" onClick={run(engine.closeWindow)}>
        <WindowIcon name="close" />
      </button>
    </div>
  );
}
