// The window's own title bar: the window is frameless, so this bar is the
// handle by which it is moved, maximised, minimised and closed.
import { useEffect, useState, type MouseEvent } from 'react';
import { AppMark, Icon, WindowIcon } from './ContextMenu';
import * as engine from './engine';
import { featureControl } from './features';
import { isNarrow, setState, useStore } from './store';
import { Tabs } from './Tabs';
import { cycleTheme } from './theme';
import { restartToUpdate } from './settings/updates';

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
      <div className="titlebar-fill">
        <Tabs />
      </div>
      <UpdateButton />
      <GlobalButtons />
      {engine.isDesktop && <WindowButtons />}
    </header>
  );
}

/** Shown while a downloaded update waits for a restart. */
function UpdateButton() {
  const update = useStore((s) => s.update);
  const narrow = useStore(isNarrow);
  if (!update) return null;
  return (
    <button
      type="button"
      className="update-button"
      title={`Velmo ${update.version} is ready. Restart to update.`}
      aria-label={`Update ready: restart to update to Velmo ${update.version}`}
      onClick={() => void restartToUpdate()}
    >
      <Icon name="restart" size={16} />
      {!narrow && <span>Update ready: restart to update</span>}
    </button>
  );
}

const THEME_ICON = { dark: 'moon', light: 'sun', system: 'screen' } as const;

function GlobalButtons() {
  const narrow = useStore(isNarrow);
  const theme = useStore((s) => s.theme);
  return (
    <div className="titlebar-actions">
      <button
        type="button"
        className="bar-cmd"
        aria-label="Commands"
        {...featureControl('palette', 'Commands (Ctrl+K)', () => setState({ palette: true }))}
      >
        <Icon name="command" size={16} />
        {!narrow && (
          <>
            <span>Commands</span>
            <span className="m-kbd">Ctrl K</span>
          </>
        )}
      </button>
      <button
        type="button"
        className="bar-icon"
        aria-label="Settings"
        {...featureControl('settings', 'Settings', () => setState({ dialog: 'settings' }))}
      >
        <Icon name="gear" size={17} />
      </button>
      <button
        type="button"
        className="bar-icon"
        title={`Theme: ${theme}`}
        aria-label={`Theme: ${theme}`}
        onClick={cycleTheme}
      >
        <Icon name={THEME_ICON[theme]} size={17} />
      </button>
    </div>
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
