import { StrictMode, startTransition } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import * as engine from './engine';
import * as actions from './actions';
import * as view from './view';
import * as markup from './markup/editing';
import * as compare from './compare';
import * as pages from './pages';
import * as find from './find';
import * as stamps from './stamps/signing';
import * as forms from './forms/forms';
import * as output from './output';
import { snapStatus } from './markup/snap';
import { App } from './App';
import { whenWorthShowing } from './firstFrame';
import { askFirstPictureOf } from './firstPicture';
import { bindKeys } from './keys';
import { loadDeferredPartsAfterStart } from './later';
import { runBeforeShowing } from './opening';
import { bindPaste } from './pasteHandler';
import { focusRect, getState, setState, subscribe } from './store';
import { applyTheme, setWindowWidth } from './theme';
import { noteScriptsRan } from './startTimes';

declare global {
  interface Window {
    __velmo?: {
      getState: typeof getState;
      setState: typeof setState;
      subscribe: typeof subscribe;
      actions: typeof actions;
      view: typeof view;
      focusRect: typeof focusRect;
      engine: typeof engine;
      markup: typeof markup;
      snap: typeof snapStatus;
      compare?: typeof compare;
      pages: typeof pages;
      find?: typeof find;
      stamps?: typeof stamps;
      forms?: typeof forms;
      output?: typeof output;
    };
  }
}

// Imports run first: by here every script the first sheet needs has run.
noteScriptsRan();

// For automated checks and diagnostics.
window.__velmo = { getState, setState, subscribe, actions, view, focusRect, engine, markup, snap: snapStatus, compare, pages };
window.__velmo.find = find;
window.__velmo.stamps = stamps;
window.__velmo.forms = forms;
window.__velmo.output = output;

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

// Each drawing's first picture is asked for as soon as it is open.
runBeforeShowing(askFirstPictureOf);

setWindowWidth(window.innerWidth || 1440);
window.addEventListener('resize', () => setWindowWidth(window.innerWidth));
const unbindKeys = bindKeys();
const unbindPaste = bindPaste();

// The dialogs and panels the first sheet does not need load once it has
// painted; with no sheet to paint, or one that never paints, at the first
// idle moment.
actions
  .startPage()
  .then((stop) => {
    window.addEventListener('pagehide', () => (stop(), unbindKeys(), unbindPaste()), { once: true });
    loadDeferredPartsAfterStart(getState().docs.length > 0);
  })
  .catch((e) => {
    console.error(`the page could not start: ${engine.errText(e)}`);
    setState({ ready: true });
    loadDeferredPartsAfterStart(false);
  });

// The first render is one that yields to the page's other work now and then,
// so that the first sheet's picture, asked for as the file opened, is taken
// in while the window renders rather than after it.
const root = createRoot(document.getElementById('root')!);
whenWorthShowing(() =>
  startTransition(() =>
    root.render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  ),
);
