// One sheet on an unbounded canvas with free zoom and pan. The whole page is
// rendered at stepped scales (so ordinary zooming reuses the picture, scaled on
// screen) and one detail picture of the visible part sharpens a close view.
import { showSheetMenu } from './menus/sheetMenu';
import { isDrawing } from './drawingNow';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import * as engine from './engine';
import { notePagePainted, notePlace } from './actions';
import { firstViewerSize, sheetPictureKey, takeFirstPicture } from './firstPicture';
import { cancelPicking, canvasReader, pickColorAt } from './markup/eyedropper';
import { MarkupLayer } from './markup/MarkupLayer';
import { comparePicture } from './compare';
import { CompareMarks } from './CompareView';
import { TextMarks } from './TextMarks';
import { StampLayer } from './stamps/StampLayer';
import { placeAt, placeReviewStamp, toolStamp } from './stamps/signing';
import { FormLayer } from './forms/FormLayer';
import { TextEditLayer } from './textedit/TextEditLayer';
import { clearTextSel, dragRect, onWord, pageWords, selectText, SELECT_MIN_PX } from './textSelection';
import { paintPicture } from './paint';
import { sheetPictures } from './docview/pictureCache';
import { getState, onFocusRect, setState, stillShows, updateDoc, useStore, type DocState, type ViewTransform } from './store';
import {
  bestHeldPicture,
  clampPan,
  detailRegion,
  detailWanted,
  fitView,
  focusView,
  followLink,
  heldPicturesOf,
  keepFit,
  linkTitle,
  mainPictureDue,
  mainRegion,
  mainScale,
  refitView,
  setViewerSize,
  startView,
  wheelView,
  whenThumbnailHeld,
  type Size,
} from './view';

const MAIN_WAIT = 140;
/** Tools whose click places a stamp at once. */
const STAMP_TOOLS = new Set(['stamp', 'tick', 'cross', 'date']);
const DETAIL_WAIT = 160;

interface Shown {
  /** The picture key of what it was drawn from: document, page uid, revision and source. */
  key: string;
  /** The sheet it shows: document, page uid and page size. */
  sheet: string;
  /** The scale it was asked for; its own scale may be a little larger (whole pixels). */
  asked: number;
  scale: number;
  /** Region origin in pixels at that scale (0 for the whole page). */
  x: number;
  y: number;
  width: number;
  height: number;
}

const ratio = () => window.devicePixelRatio || 1;

/** True while the focus is somewhere typing or pressing keys means something else. */
function keysBelongElsewhere(): boolean {
  const el = document.activeElement as HTMLElement | null;
  if (!el || el === document.body) return !!document.querySelector('[role="dialog"], [role="alertdialog"]');
  if (el.matches('input, textarea, select, [contenteditable="true"]')) return true;
  if (el.matches('button, a') && el.matches(':focus-visible')) return true;
  return !!document.querySelector('[role="dialog"], [role="alertdialog"]');
}

export function SheetView({ doc }: { doc: DocState }) {
  const boxRef = useRef<HTMLDivElement>(null);
  const mainRef = useRef<HTMLCanvasElement>(null);
  const detailRef = useRef<HTMLCanvasElement>(null);
  const standInRef = useRef<HTMLCanvasElement>(null);
  // A sheet just opened starts at the size its view was placed for ahead.
  const [size, setSize] = useState<Size>(() => firstViewerSize(sheetPictureKey(doc)) ?? { w: 0, h: 0 });
  const [main, setMain] = useState<Shown | null>(null);
  const [detail, setDetail] = useState<Shown | null>(null);
  const [painted, setPainted] = useState<string | null>(null);
  const [standIn, setStandIn] = useState<Shown | null>(null);
  const [space, setSpace] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [links, setLinks] = useState<engine.PageLink[]>([]);
  const tool = useStore((s) => s.tool);
  const picking = useStore((s) => s.picking !== null);
  const wheel = useStore((s) => s.settings.wheel);
  const placing = useStore((s) => s.placing !== null);

  const mode = useStore((s) => s.mode);
  const page = doc.pages[doc.page];
  // While comparing, the pictures may be the overlay or the previous sheet.
  const comparing = comparePicture(doc, mode);
  const fetchPicture = (region: engine.RenderRegion, kind: engine.RenderKind) =>
    comparing ? comparing.fetch(region, kind) : engine.render(doc.id, doc.page, region, kind);
  // Pictures are asked for by index, so a sheet that moved is drawn again.
  const key = `${doc.id}:${page.uid}:${page.rev}:${doc.page}:${comparing?.source ?? 'plain'}`;
  const sheetId = `${doc.id}:${page.uid}:${page.w}x${page.h}`;
  const view: ViewTransform = doc.view ?? fitView(page, size);
  const g = view.zoom * ratio();
  const wanted = mainScale(page, g);
  // Fits the sheet to a viewer of size `at`, or puts it back where the user last was.
  const placeSheet = (at: { w: number; h: number }, restore = doc.restore): ViewTransform => {
    const placed = startView(page, at, restore);
    updateDoc(doc.id, { view: placed, restore: null });
    return placed;
  };
  // The first main picture, asked for as soon as the viewer has been measured.
  const firstMain = useRef<{ key: string; wanted: number; picture: Promise<engine.Picture | null> } | null>(null);

  // The viewer's size, for fits and for zoom actions about the centre.
  useLayoutEffect(() => {
    const el = boxRef.current;
    if (!el) return;
    const measure = () => {
      const next = { w: el.clientWidth, h: el.clientHeight };
      setViewerSize(next);
      setSize((old) => (old.w === next.w && old.h === next.h ? old : next));
      return next;
    };
    // The engine draws the first picture while the page renders again for
    // the measured size, instead of after it.
    const measured = measure();
    if (measured.w > 0) {
      // Placed here rather than by the effect below: that would render the
      // whole workspace once more before the first frame. A sheet just opened
      // was placed for the size the viewer was to have, and keeps that place
      // if the viewer has that size.
      const ahead = takeFirstPicture(sheetPictureKey(doc));
      const keptAhead = ahead && ahead.viewer.w === measured.w && ahead.viewer.h === measured.h ? doc.view : null;
      const placed = keptAhead ?? (ahead ? placeSheet(measured, ahead.restore) : (doc.view ?? placeSheet(measured)));
      const first = mainScale(page, placed.zoom * ratio());
      const early = ahead && ahead.scale === first && !comparing ? ahead.picture : null;
      firstMain.current = { key, wanted: first, picture: early ?? fetchPicture(mainRegion(page, first), 'main') };
    }
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // A sheet without a view is fitted, or put back where the user last was.
  useEffect(() => {
    if (doc.view || size.w <= 0) return;
    placeSheet(size);
  }, [doc.id, doc.view, doc.restore, page, size]);

  // A fitted sheet fits again when the window resizes; a zoom the user chose
  // stays. Rows that come and go inside the window (the tool row) leave the
  // sheet where it is on screen.
  const windowSize = useRef({ w: window.innerWidth, h: window.innerHeight });
  useEffect(() => {
    const d = getState().docs.find((x) => x.id === doc.id);
    if (!d?.view || size.w <= 0) return;
    const now = { w: window.innerWidth, h: window.innerHeight };
    if (now.w === windowSize.current.w && now.h === windowSize.current.h) return;
    windowSize.current = now;
    const next = refitView(d.view, d.pages[d.page], size);
    if (next && (next.zoom !== d.view.zoom || next.x !== d.view.x || next.y !== d.view.y))
      updateDoc(doc.id, { view: next });
  }, [doc.id, size]);

  useEffect(() => {
    if (doc.view) notePlace(doc.id, false);
  }, [doc.id, doc.view, doc.page]);

  useEffect(() => {
    engine.setWanted(doc.id, false, [doc.page]);
  }, [doc.id, doc.page]);

  // Link areas follow the page's content.
  useEffect(() => {
    let live = true;
    setLinks([]);
    engine
      .pageLinks(doc.id, doc.page)
      .then((found) => live && setLinks(found))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [doc.id, doc.page, page.uid, page.rev]);

  // The page's words, so that a press on text starts selecting it instead of panning.
  const words = useRef<Float32Array>(new Float32Array());
  useEffect(() => {
    let live = true;
    words.current = new Float32Array();
    void pageWords(doc.id, doc.page).then((w) => {
      if (live) words.current = w;
    });
    return () => {
      live = false;
    };
  }, [doc.id, doc.page, page.uid, page.rev]);

  // A new picture key makes the detail picture and the painted mark stale.
  useEffect(() => {
    setDetail(null);
    setPainted(null);
  }, [key]);

  // Main picture: at once when there is none of this key, else after the wait.
  const hasMain = main?.key === key;
  const mainDue = size.w > 0 && mainPictureDue(hasMain ? main : null, wanted);
  useEffect(() => {
    if (!mainDue) return;
    let live = true;
    const request = async () => {
      const region = mainRegion(page, wanted);
      const first = firstMain.current;
      firstMain.current = null;
      const asked = first?.key === key && first.wanted === wanted ? first.picture : fetchPicture(region, 'main');
      const picture = await asked;
      if (!live || !picture || !stillShows(doc.id, doc.page, page.uid, page.rev)) return;
      // The new placement and the new pixels reach the screen in the same frame.
      flushSync(() =>
        setMain({ key, sheet: sheetId, asked: region.scale, scale: picture.width / page.w, x: 0, y: 0, width: picture.width, height: picture.height }),
      );
      paintPicture(mainRef.current, picture);
      if (!comparing) sheetPictures.set({ doc: doc.id, uid: page.uid, rev: page.rev, width: picture.width }, { bitmap: picture, w: picture.width, h: picture.height });
      setPainted(key);
      notePagePainted(doc.id);
    };
    // The first picture is asked for at once: a timer would wait behind the
    // browser's first paint of the whole window, the engine meanwhile idle.
    const timer = hasMain ? setTimeout(request, MAIN_WAIT) : (void request(), undefined);
    return () => {
      live = false;
      clearTimeout(timer);
    };
    // Only a change of the key, the wanted scale or the width asks again.
  }, [mainDue, key, wanted, size.w]);

  // Until this sheet has a main picture, the best picture of the page held
  // elsewhere (the document view's, an earlier sheet view's, the rail's
  // thumbnail) stands in, scaled over the sheet, so the sheet never shows
  // blank while its own picture renders. Painted before the frame is shown.
  const needsStandIn = main?.sheet !== sheetId && !comparing;
  useLayoutEffect(() => {
    const canvas = standInRef.current;
    const show = (): boolean => {
      const held = bestHeldPicture(heldPicturesOf(doc.id, page.uid, { docView: true, sheet: true }), page, page.w * g);
      if (!held) return false;
      paintPicture(canvas, held.picture);
      setStandIn({ key: `${doc.id}:${page.uid}:${held.rev}:${held.width}`, sheet: sheetId, asked: 0, scale: held.width / page.w, x: 0, y: 0, width: held.width, height: held.height });
      return true;
    };
    if (needsStandIn && show()) return;
    // Its pixels go once the sheet's own picture is there.
    if (canvas && canvas.width > 0) canvas.width = canvas.height = 0;
    setStandIn(null);
    // With nothing held yet, the rail's thumbnail stands in as soon as it arrives.
    if (!needsStandIn) return;
    const stop = whenThumbnailHeld(doc.id, page.uid, () => show() && stop());
    return stop;
  }, [needsStandIn, sheetId, page.rev]);

  // Detail picture of the visible part while the main picture is too coarse.
  const showDetail = hasMain && detailWanted(g, main.scale);
  useEffect(() => {
    if (!showDetail || !doc.view) return;
    let live = true;
    const timer = setTimeout(async () => {
      const region = detailRegion(doc.view!, page, size, g);
      if (!region) return;
      const picture = await fetchPicture(region, 'detail');
      if (!live || !picture || !stillShows(doc.id, doc.page, page.uid, page.rev)) return;
      flushSync(() =>
        setDetail({ key, sheet: sheetId, asked: region.scale, scale: region.scale, x: region.x, y: region.y, width: picture.width, height: picture.height }),
      );
      paintPicture(detailRef.current, picture);
    }, DETAIL_WAIT);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [showDetail, view.zoom, view.x, view.y, size.w, size.h, key]);

  // Focus requests for this page.
  useEffect(
    () =>
      onFocusRect((r) => {
        const d = getState().docs.find((x) => x.id === doc.id);
        if (r.doc !== doc.id || !d || r.page !== d.page || size.w <= 0) return;
        const current = d.view ?? fitView(d.pages[d.page], size);
        updateDoc(doc.id, { view: focusView(current, r.rect, size, r.zoom) });
      }),
    [doc.id, size],
  );

  // Pan drags: the view follows the pointer from where the press started.
  const drag = useRef<{
    id: number;
    sx: number;
    sy: number;
    view: ViewTransform;
    moved: boolean;
    link?: engine.PageLink;
    /** Page point where a text selection started; null for a pan. */
    text: engine.Point | null;
  } | null>(null);

  const currentView = (): { d: DocState; v: ViewTransform } | null => {
    const d = getState().docs.find((x) => x.id === doc.id);
    if (!d) return null;
    return { d, v: d.view ?? fitView(d.pages[d.page], size) };
  };

  // The wheel never scrolls anything else, so it is handled without passive listening.
  useEffect(() => {
    const el = boxRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const now = currentView();
      if (!now) return;
      const rect = el.getBoundingClientRect();
      const input = {
        deltaX: e.deltaX,
        deltaY: e.deltaY,
        deltaMode: e.deltaMode,
        ctrlKey: e.ctrlKey,
        shiftKey: e.shiftKey,
        px: e.clientX - rect.left,
        py: e.clientY - rect.top,
      };
      const next = wheelView(now.v, input, getState().settings.wheel, now.d.pages[now.d.page], size);
      updateDoc(doc.id, { view: next });
      if (drag.current) drag.current = { ...drag.current, sx: e.clientX, sy: e.clientY, view: next, moved: true };
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, [doc.id, size, wheel]);

  // Space switches left drags to panning.
  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (e.code === 'Space' && !e.repeat && !keysBelongElsewhere()) {
        e.preventDefault();
        setSpace(true);
      }
    };
    const up = (e: KeyboardEvent) => e.code === 'Space' && setSpace(false);
    const blur = () => setSpace(false);
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', blur);
    };
  }, []);

  // Escape gives up a waiting colour pick before any other key handler sees it.
  useEffect(() => {
    if (!picking) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      cancelPicking();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [picking]);

  /** While a colour pick waits, a left press takes the main picture's pixel and goes no further. */
  const onPointerDownCapture = (e: React.PointerEvent) => {
    // A picture waiting to be placed goes where the next click is.
    if (placing && e.button === 0 && !picking) {
      e.preventDefault();
      e.stopPropagation();
      const now = currentView();
      if (now) void placeAt(now.d, pagePoint(e, now.v));
      return;
    }
    if (!picking || e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const box = boxRef.current?.getBoundingClientRect();
    const shown = main?.sheet === sheetId ? main : null;
    const read = shown && mainRef.current ? canvasReader(mainRef.current) : null;
    pickColorAt(read, view, shown?.scale ?? 1, e.clientX - (box?.left ?? 0), e.clientY - (box?.top ?? 0));
  };

  const onPointerDown = (e: React.PointerEvent) => {
    if (e.button === 0 && !space && STAMP_TOOLS.has(tool)) {
      const now = currentView();
      if (!now) return;
      e.preventDefault();
      const at = pagePoint(e, now.v);
      void (tool === 'stamp' ? placeReviewStamp(now.d, at) : toolStamp(tool, now.d, at));
      return;
    }
    const panning = e.button === 1 || (e.button === 0 && (space || tool === 'pan' || tool === 'select'));
    if (!panning) return;
    const now = currentView();
    if (!now) return;
    e.preventDefault();
    (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
    const onLink = (e.target as HTMLElement).closest<HTMLElement>('[data-link]')?.dataset.link;
    const link = onLink === undefined ? undefined : links[Number(onLink)];
    const at = pagePoint(e, now.v);
    const text = e.button === 0 && tool === 'select' && !space && !link && onWord(words.current, at) ? at : null;
    if (e.button === 0 && tool === 'select' && !space && !link) clearTextSel();
    if (text) {
      updateDoc(doc.id, { sel: [] });
      setState({ stampSel: null });
    }
    drag.current = { id: e.pointerId, sx: e.clientX, sy: e.clientY, view: now.v, moved: false, link, text };
    setDragging(true);
  };

  const onPointerMove = (e: React.PointerEvent) => {
    const dr = drag.current;
    if (!dr || dr.id !== e.pointerId) return;
    const dx = e.clientX - dr.sx;
    const dy = e.clientY - dr.sy;
    if (Math.abs(dx) + Math.abs(dy) > 3) dr.moved = true;
    const now = currentView();
    if (!now) return;
    if (dr.text) {
      if (Math.abs(dx) < SELECT_MIN_PX && Math.abs(dy) < SELECT_MIN_PX) return;
      void selectText(doc.id, now.d.page, dragRect(dr.text, pagePoint(e, dr.view)));
      return;
    }
    const panned = clampPan({ ...dr.view, x: dr.view.x + dx, y: dr.view.y + dy }, now.d.pages[now.d.page], size);
    updateDoc(doc.id, { view: keepFit(dr.view, panned) });
  };

  const onPointerUp = (e: React.PointerEvent) => {
    const dr = drag.current;
    if (!dr || dr.id !== e.pointerId) return;
    drag.current = null;
    setDragging(false);
    // A press on empty sheet that did not move clears the selection.
    if (!dr.moved && e.button === 0 && tool === 'select' && !space) {
      if (dr.link) {
        followLink(dr.link);
        return;
      }
      updateDoc(doc.id, { sel: [] });
      setState({ stampSel: null });
    }
  };

  /** The page point under the pointer in a given view. */
  function pagePoint(e: React.PointerEvent, v: ViewTransform): engine.Point {
    const box = boxRef.current?.getBoundingClientRect();
    return [(e.clientX - (box?.left ?? 0) - v.x) / v.zoom, (e.clientY - (box?.top ?? 0) - v.y) / v.zoom];
  }

  const cursor = placing ? 'copy' : picking ? 'crosshair' : dragging ? 'grabbing' : space || tool === 'pan' ? 'grab' : tool === 'select' ? 'default' : 'crosshair';
  const sheet = { left: view.x, top: view.y, width: page.w * view.zoom, height: page.h * view.zoom };
  // A picture shows only over the sheet it was drawn from: never another
  // document's or another page's. A stale one of this sheet (an older revision
  // of the same size) stays until its replacement arrives.
  const shownMain = main?.sheet === sheetId ? main : null;
  const shownDetail = showDetail && detail?.key === key ? detail : null;
  const shownStandIn = !shownMain && standIn?.sheet === sheetId ? standIn : null;

  return (
    <div
      ref={boxRef}
      className="sheet-view"
      data-testid="sheet-view"
      style={{ cursor }}
      onPointerDownCapture={onPointerDownCapture}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onContextMenu={(e) => {
        e.preventDefault();
        // A right click in the middle of a drawing or of typing a markup's words leaves them be.
        if (isDrawing() || getState().editing !== null) return;
        showSheetMenu(doc.id, doc.page, e.clientX, e.clientY);
      }}
    >
      <div className="sheet sheet-shadow-slices" style={sheet} />
      <canvas
        ref={standInRef}
        className="sheet-picture"
        data-kind="standin"
        data-picture={shownStandIn?.key}
        data-scale={shownStandIn?.scale}
        hidden={!shownStandIn}
        style={pictureStyle(view, shownStandIn)}
      />
      <canvas
        ref={mainRef}
        className="sheet-picture"
        data-kind="main"
        data-picture={main?.key}
        data-scale={shownMain?.scale}
        hidden={!shownMain}
        style={pictureStyle(view, shownMain)}
      />
      <canvas
        ref={detailRef}
        className="sheet-picture"
        data-kind="detail"
        data-picture={detail?.key}
        data-scale={shownDetail?.scale}
        hidden={!shownDetail}
        style={pictureStyle(view, shownDetail, true)}
      />
      <CompareMarks doc={doc} view={view} />
      <TextMarks doc={doc} view={view} />
      <MarkupLayer doc={doc} view={view} space={space} />
      <StampLayer doc={doc} view={view} interactive={tool === 'select' && !space} />
      <FormLayer doc={doc} view={view} live={tool === 'select' && !space && !placing} />
      {tool === 'edittext' && <TextEditLayer doc={doc} view={view} space={space} />}
      {tool === 'select' &&
        !space &&
        links.map((link, i) => (
          <div
            key={i}
            className="link-area"
            data-link={i}
            title={linkTitle(link, doc.pages, 'sheet')}
            style={{
              left: view.x + link.rect[0] * view.zoom,
              top: view.y + link.rect[1] * view.zoom,
              width: link.rect[2] * view.zoom,
              height: link.rect[3] * view.zoom,
            }}
          />
        ))}
      {picking && (
        <div className="calibrate-hint" data-testid="pick-hint" role="status">
          Click the sheet to pick its colour · Esc to cancel
        </div>
      )}
      {painted !== key && (
        <div className="sheet-opening" style={sheet} role="status">
          <span className="m-spin spinner" aria-hidden />
          Opening sheet…
        </div>
      )}
    </div>
  );
}

/** Places a picture so that it covers its part of the sheet exactly. */
function pictureStyle(view: ViewTransform, shown: Shown | null, snap = false): React.CSSProperties | undefined {
  if (!shown) return undefined;
  const k = view.zoom / shown.scale;
  let left = view.x + shown.x * k;
  let top = view.y + shown.y * k;
  if (snap) {
    // A detail picture drawn one to one stays sharp on whole device pixels.
    const r = ratio();
    left = Math.round(left * r) / r;
    top = Math.round(top * r) / r;
  }
  return { transform: `translate(${left}px, ${top}px) scale(${k})` };
}
