import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import './documents.css';
import { App } from './App';
import * as actions from './base/actions';
import { isDesktop, mainCache, thumbCache } from './base/bridge';
import { ErrorScreen } from './ErrorScreen';
import { bindKeys } from './keys';
import { bindModalFocus } from './base/modalFocus';
import { bindPaste } from './paste';
import { startPage } from './startup';
import { getState, setState, subscribe } from './base/store';
import { applyTheme } from './base/theme';
import { toolState } from './base/toolState';
import { loadDeferredPartsAfterStart } from '@velmo/later';
import { noteScriptsRan } from '@velmo/startTimes';

// Imports run first: by here every script the first page needs has run.
noteScriptsRan();

declare global {
  interface Window {
    __ostrane?: {
      getState: typeof getState;
      setState: typeof setState;
      subscribe: typeof subscribe;
      actions: typeof actions;
      caches: { main: typeof mainCache; thumb: typeof thumbCache };
      tools: typeof toolState;
    };
  }
}

// For automated checks and diagnostics.
window.__ostrane = { getState, setState, subscribe, actions, caches: { main: mainCache, thumb: thumbCache }, tools: toolState };

let stopTheme = applyTheme(getState().theme);
subscribe((s, prev) => {
  if (s.theme === prev.theme) return;
  stopTheme();
  stopTheme = applyTheme(s.theme);
});

// In the desktop app the web view's own context menu is only for text fields.
if (isDesktop) {
  document.addEventListener('contextmenu', (e) => {
    if (!(e.target as Element | null)?.closest?.('input, textarea')) e.preventDefault();
  });
}

bindModalFocus();
const unbindKeys = bindKeys();
const unbindPaste = bindPaste();

// What the first page does not need loads once it has painted, or once
// start-up is done and the page is idle.
startPage()
  .then((stop) => {
    window.addEventListener('pagehide', () => (stop(), unbindKeys(), unbindPaste()), { once: true });
    loadDeferredPartsAfterStart(getState().docs.length > 0);
  })
  .catch((e) => {
    console.error('the page could not start', e);
    setState({ ready: true });
    loadDeferredPartsAfterStart(false);
  });

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorScreen>
      <App />
    </ErrorScreen>
  </StrictMode>,
);
