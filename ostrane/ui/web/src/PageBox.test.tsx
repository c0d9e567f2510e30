import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { mainCache, requestBitmap } from './bridge';
import { EXACT_WAIT_MS, PageBox } from './PageBox';
import { fakeShell } from './testing/fakeShell';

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
