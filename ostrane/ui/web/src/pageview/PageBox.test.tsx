import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { mainCache, requestBitmap } from '../base/bridge';
import { EXACT_WAIT_MS, PageBox } from './PageBox';
import { fakeShell } from '../testing/fakeShell';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

beforeAll(() => {
  vi.stubGlobal('ImageData', class {
    constructor(readonly data: Uint8ClampedArray, readonly width: number, readonly height: number) {}
  });
  vi.stubGlobal('createImageBitmap', async (d: { width: number; height: number }) => ({ width: d.width, height: d.height, close() {} }));
});

function reply(w: number, h: number): ArrayBuffer {
  const out = new Uint8Array(8 + w * h * 4);
  new DataView(out.buffer).setUint32(0, w, true);
  new DataView(out.buffer).setUint32(4, h, true);
  return out.buffer;
}

let host: HTMLDivElement;
let root: Root;
const A4 = { uid: 3, rev: 0, w: 595, h: 842 };
const widthsAsked = () => fakeShell.called('render_page').map((a) => a.width);

beforeEach(() => {
  fakeShell.reset();
  mainCache.dropDoc(9);
  fakeShell.answer('render_page', (a) => reply(a.width as number, 2));
  host = document.body.appendChild(document.createElement('div'));
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.useRealTimers();
});

const show = (zoom: number, paint = true) =>
  act(async () => root.render(<PageBox doc={9} page={A4} index={0} zoom={zoom} left={0} top={0} night={false} paint={paint} hits={[]} focused={null} />));

describe('drawing a page', () => {
  it('asks for the exact width at once when nothing is held, in steps of 64 device pixels', async () => {
    await show(1);
    expect(widthsAsked()).toEqual([640]);
    expect(host.querySelector('.page-number')).toBeNull();
  });

  it('shows the best held bitmap first and asks for the exact one 90 ms later', async () => {
    vi.useFakeTimers();
    await requestBitmap(9, A4, 640, false);
    fakeShell.reset();
    fakeShell.answer('render_page', (a) => reply(a.width as number, 2));
    await show(2);
    expect(host.querySelector('canvas')!.width).toBe(640);
    await act(async () => vi.advanceTimersByTime(EXACT_WAIT_MS - 1));
    expect(widthsAsked()).toEqual([]);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(widthsAsked()).toEqual([1216]);
    await act(async () => vi.advanceTimersByTimeAsync(10));
    expect(host.querySelector('canvas')!.width).toBe(1216);
  });

  it('asks nothing while the zoom is still settling, and shows the page number until a picture comes', async () => {
    await show(1, false);
    expect(widthsAsked()).toEqual([]);
    expect(host.querySelector('.page-number')?.textContent).toBe('1');
  });

  it('keeps the page number when the render fails, and asks again once while still shown', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    fakeShell.answer('render_page', () => {
      throw 'render_page is not available yet';
    });
    await show(1);
    await act(async () => vi.advanceTimersByTimeAsync(500));
    expect(widthsAsked()).toEqual([640, 640]);
    expect(host.querySelector('.page-number')?.textContent).toBe('1');
  });
});

describe('a large sheet zoomed in', () => {
  const SHEET = { uid: 4, rev: 0, w: 2592, h: 1728 }; // 36 x 24 in
  const view = { left: 3000, top: 2000, width: 1600, height: 1000 };
  const showSheet = (zoom: number, at = view) =>
    act(async () => root.render(<PageBox doc={9} page={SHEET} index={0} zoom={zoom} left={24} top={24} night={false} paint view={at} hits={[]} focused={null} />));
  const rectsAsked = () => fakeShell.called('render_page').map((a) => a.rect ?? null);
  const closeUp = () => host.querySelector<HTMLCanvasElement>('canvas.page-close-up')!;

  beforeEach(() => fakeShell.answer('render_page', (a) => (a.rect ? reply((a.rect as number[])[2], (a.rect as number[])[3]) : reply(a.width as number, 2))));

  it('keeps the fitted picture under a sharp close-up of the view, asked 90 ms later', async () => {
    vi.useFakeTimers();
    await requestBitmap(9, SHEET, 1600, false);
    fakeShell.reset();
    fakeShell.answer('render_page', (a) => reply((a.rect as number[])[2], (a.rect as number[])[3]));
    await showSheet(4);
    expect(host.querySelector<HTMLCanvasElement>('canvas.page-canvas')!.width).toBe(1600);
    expect(closeUp().style.display).toBe('none');
    await act(async () => vi.advanceTimersByTimeAsync(EXACT_WAIT_MS));
    // No whole page of 10368 pixels: the fitted one is wide enough under the close-up.
    expect(fakeShell.called('render_page')).toEqual([{ doc: 9, uid: 4, width: 10368, thumb: false, rect: [2816, 1792, 2048, 1536] }]);
    await act(async () => vi.advanceTimersByTimeAsync(10));
    expect(closeUp().style.display).not.toBe('none');
    expect([closeUp().style.left, closeUp().style.top, closeUp().style.width, closeUp().width]).toEqual(['2816px', '1792px', '2048px', 2048]);

    // A small scroll inside the close-up asks nothing more; the way back to the fit hides it.
    await showSheet(4, { ...view, left: 3100 });
    await act(async () => vi.advanceTimersByTimeAsync(200));
    expect(fakeShell.called('render_page')).toHaveLength(1);
    await showSheet(0.6);
    expect(host.querySelector('canvas.page-close-up')).toBeNull();
  });

  it('asks for a whole picture of bounded size when nothing of the page is held', async () => {
    await showSheet(4);
    expect(widthsAsked()).toEqual([1728]);
    expect(rectsAsked()).toEqual([null]);
  });

  it('never asks for close-ups without a view, and keeps a page at a modest zoom whole', async () => {
    vi.useFakeTimers();
    await act(async () => root.render(<PageBox doc={9} page={SHEET} index={0} zoom={4} left={0} top={0} night={false} paint hits={[]} focused={null} />));
    await act(async () => vi.advanceTimersByTimeAsync(500));
    expect(rectsAsked().every((r) => r === null)).toBe(true);
    fakeShell.reset();
    fakeShell.answer('render_page', (a) => reply(a.width as number, 2));
    await show(1.5);
    await act(async () => vi.advanceTimersByTimeAsync(500));
    expect(rectsAsked().every((r) => r === null)).toBe(true);
  });
});
