import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MenuEntry, MenuItem } from '@velmo/ContextMenu';
import { freshDoc } from '../base/actions';
import { pageMenu } from './pageMenu';
import { copyImage, pagePictureWidth } from './pictureClipboard';
import { getState, resetStore, setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';

const lastToast = () => {
  const t = getState().toasts[getState().toasts.length - 1];
  return t && [t.kind, t.title, t.body];
};
const written: unknown[] = [];

beforeEach(() => {
  resetStore();
  fakeShell.reset();
  written.length = 0;
  setState({ ready: true, docs: [freshDoc(docState(1, '/d/plan.pdf', 3))], active: 1 });
  vi.stubGlobal('ClipboardItem', class {
    constructor(readonly items: Record<string, Blob>) {}
  });
});
afterEach(() => vi.unstubAllGlobals());

function clipboardThat(write: (items: unknown[]) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { write } });
}

describe('copying a picture', () => {
  it('puts the PNG on the clipboard and names what was copied', async () => {
    clipboardThat(async (items) => void written.push(...items));
    const png = new Blob([new Uint8Array([137, 80, 78, 71])], { type: 'image/png' });
    expect(await copyImage(png, 'page 2')).toBe(true);
    expect(written).toEqual([{ items: { 'image/png': png } }]);
    expect(lastToast()).toEqual(['success', 'Copied page 2 as a picture', 'Paste it into an email, a chat or a document.']);
  });

  it('says so when there is no picture or the clipboard refuses it', async () => {
    clipboardThat(async () => {
      throw new Error('Write permission denied.');
    });
    expect(await copyImage(null, 'the selection')).toBe(false);
    expect(lastToast()).toEqual(['error', "Couldn't copy the picture", undefined]);
    expect(await copyImage(new Blob(['x']), 'the selection')).toBe(false);
    expect(lastToast()).toEqual(['error', "That didn't work", 'Write permission denied.']);
  });

  it('draws a page at 150 dpi', () => {
    expect(pagePictureWidth({ w: 595 })).toBe(1240);
    expect(pagePictureWidth({ w: 612 })).toBe(1275);
  });
});

describe("the page menu's Copy page as a picture", () => {
  const item = (entries: MenuEntry[]) => entries.find((e): e is MenuItem => e !== 'separator' && e.id === 'copy-image')!;

  it('draws the one page at 150 dpi, and says so when it cannot be drawn', async () => {
    fakeShell.answer('render_page', () => {
      throw 'page not found';
    });
    const doc = getState().docs[0];
    expect(item(pageMenu(doc, [doc.pages[0].uid, doc.pages[1].uid])).disabled).toBe(true);
    const one = item(pageMenu(doc, [doc.pages[1].uid]));
    expect(one.disabled).toBe(false);
    one.run();
    await vi.waitFor(() => expect(lastToast()).toEqual(['error', "Couldn't draw the page", undefined]));
    expect(fakeShell.called('render_page')).toEqual([{ doc: 1, uid: doc.pages[1].uid, width: 1240, thumb: false }]);
  });
});
