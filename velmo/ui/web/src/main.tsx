import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import * as engine from './engine';
import { App } from './App';
import { getState, setState, subscribe } from './store';
import { applyTheme } from './theme';

declare global {
  interface Window {
    __velmo?: {
      getState: typeof getState;
      setState: typeof setState;
      engine: typeof engine;
    };
  }
}

// For automated checks and diagnostics.
window.__velmo = { getState, setState, engine };

// The theme follows the store from the first frame on.
let stopTheme = applyTheme(getState().theme);
subscribe((s, prev) => {
  if (s.theme === prev.theme) return;
  stopTheme();
  stopTheme = applyTheme(s.theme);
});

// In the desktop app the web view's own context menu is only for text fields.
if (engine.isDesktop) {
  document.addEventListener('contextmenu', (e) => {
    const t = e.target as HTMLElement | null;
    if (!t?.closest('input, textarea, [contenteditable="true"]')) e.preventDefault();
  });
}

window.addEventListener('resize', () => setState({ winW: window.innerWidth }));

engine
  .buildInfo()
  .then((build) => setState({ build }))
  .catch((e) => console.warn(`build information unavailable: ${engine.errText(e)}`))
  .finally(() => setState({ ready: true }));

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
