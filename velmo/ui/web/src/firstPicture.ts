// The picture a sheet opens with, asked for the moment the file is open:
// the engine draws it while the page renders and lays out the workspace for
// the first time, which takes longer than the drawing. The scale comes from
// the sheet viewer's size as the workspace will lay it out; the sheet takes
// the picture only if its own measured size gives the same scale (scales are
// stepped, so a few pixels off still match), else it asks again. The sheet
// is placed for that size before the workspace first renders, so that the
// render already has the sheet's view and the viewer's size: placed from the
// measure after it, the whole workspace would render once more before the
// picture could show.
import * as engine from './engine';
import { getState, isDocumentView, isNarrow, type AppState, type DocState, type ViewTransform } from './store';
import { mainRegion, mainScale, startView, type Size } from './view';

/** A sheet's first picture asked for ahead, with what it was worked out from. */
export interface Early {
  key: string;
  /** The viewer's size the picture and the view were worked out for. */
  viewer: Size;
  /** The place the sheet was to go back to, if any, as the view was worked out from it. */
  restore: DocState['restore'];
  scale: number;
  picture: Promise<engine.Picture | null>;
}

let early: Early | null = null;

const ratio = () => window.devicePixelRatio || 1;

/** What identifies a sheet's pictures: the document, the page and its revision. */
export const sheetPictureKey = (doc: DocState): string => {
  const page = doc.pages[doc.page];
  return `${doc.id}:${page.uid}:${page.rev}:${doc.page}`;
};

/**
 * The size the sheet viewer will have once `doc` shows: that of the viewer on
 * screen, else that of a frame of the window (its bars, rail and panel as the
 * state has them, empty) laid out hidden for the measure. Null where the
 * workspace would hold more than that frame knows of.
 */
export function viewerSizeFor(s: AppState, doc: DocState): Size | null {
  if (s.pagesView || s.mode === 'compare' || s.list || isDocumentView(s, doc)) return null;
  const shown = document.querySelector<HTMLElement>('.sheet-view');
  if (shown) return { w: shown.clientWidth, h: shown.clientHeight };
  // Before the page's first render the frame holds the title and status bars too.
  const main = document.querySelector<HTMLElement>('.app-main');
  const frame = main ? workspaceFrame(s) : box('div', 'app', box('header', 'titlebar'), box('main', 'app-main', workspaceFrame(s)), box('footer', 'statusbar'));
  frame.style.cssText = 'position:absolute;inset:0;visibility:hidden;pointer-events:none';
  frame.setAttribute('aria-hidden', 'true');
  (main ?? document.body).append(frame);
  const viewer = frame.querySelector<HTMLElement>('.sheet-view')!;
  const size = { w: viewer.clientWidth, h: viewer.clientHeight };
  frame.remove();
  return size.w > 0 && size.h > 0 ? size : null;
}

function box(tag: string, className: string, ...children: HTMLElement[]): HTMLElement {
  const el = document.createElement(tag);
  el.className = className;
  el.append(...children);
  return el;
}

/** The workspace's boxes with nothing in them, in the layout the app's styles give them. */
function workspaceFrame(s: AppState): HTMLElement {
  const narrow = isNarrow(s);
  const row = box(
    'div',
    'workspace-row',
    ...(s.rail && !narrow ? [box('aside', 'rail')] : []),
    box('div', 'centre', box('div', 'viewing', box('div', 'sheet-view'))),
    ...(s.panel && !narrow ? [box('aside', 'review-panel')] : []),
  );
  const bars = [box('div', 'toolbar main-toolbar'), ...(s.mode === 'markup' || s.mode === 'measure' ? [box('div', 'tool-bar')] : [])];
  return box('div', 'workspace', ...bars, row);
}

/**
 * The longest the workspace's first render waits for the first picture. The
 * page's main thread takes the picture's reply only between tasks, and a
 * render of the workspace into the window already shown, with its layout, is
 * one long task: started first, it would hold back a picture the engine had
 * long finished.
 */
export const FIRST_PICTURE_WAIT_MS = 120;

/**
 * Asks for the first picture of `doc`'s sheet, as it will be placed in a
 * viewer of size `v`. Answers that place (the sheet's start view), and
 * `shown`, which resolves once the picture is in, or after
 * `FIRST_PICTURE_WAIT_MS` at the latest.
 */
export function askFirstPicture(doc: DocState, v: Size): { view: ViewTransform; shown: Promise<void> } {
  const page = doc.pages[doc.page];
  const view = startView(page, v, doc.restore);
  const scale = mainScale(page, view.zoom * ratio());
  const picture = engine.render(doc.id, doc.page, mainRegion(page, scale), 'main');
  early = { key: sheetPictureKey(doc), viewer: v, restore: doc.restore, scale, picture };
  const shown = new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, FIRST_PICTURE_WAIT_MS);
    void picture.finally(() => {
      clearTimeout(timer);
      resolve();
    });
  });
  return { view, shown };
}

/**
 * The first picture of a drawing just opened, where its viewer's size can be
 * known; see askFirstPicture. Answers the sheet's place for that size, for the
 * document to show with. The window's very first render yields while it runs
 * (main.tsx), so it need not wait: only a render into a window already shown
 * is one long task.
 */
export async function askFirstPictureOf(doc: DocState): Promise<Partial<DocState>> {
  const viewer = viewerSizeFor(getState(), doc);
  if (!viewer) return {};
  const asked = askFirstPicture(doc, viewer);
  const windowShown = document.querySelector('.app-main') !== null;
  if (windowShown) await asked.shown;
  return { view: asked.view, restore: null };
}

/** The viewer's size the first picture of the sheet `key` was asked for, while that picture waits to be taken. */
export function firstViewerSize(key: string): Size | null {
  return early?.key === key ? early.viewer : null;
}

/** What was asked for ahead of the sheet `key`, taken once. */
export function takeFirstPicture(key: string): Early | null {
  const found = early;
  early = null;
  return found?.key === key ? found : null;
}
