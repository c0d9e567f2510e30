import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshDoc } from './base/actions';
import { copyPages } from './pages/pageTools';
import { handlePaste, PASTE_WAIT_MS, pastePagesSoon } from './paste';
import { activeDoc, docById, getState, resetStore, setState, type AppState } from './base/store';
import { docState } from './testing/docs';
import { fakeShell } from './testing/fakeShell';
import { resetTools, setTool, toolState } from './base/toolState';

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};
const edits = () => fakeShell.called('edit_doc').map((a) => [a.doc, a.edit]);

/** A paste event as the web view hands it over: its plain text, its files and where it happened. */
function pasted({ text = '', files = [] as File[], target = document.body as Element } = {}) {
  const e = {
    target,
    prevented: false,
    clipboardData: { getData: (type: string) => (type === 'text/plain' ? text : ''), files },
    preventDefault() {
      e.prevented = true;
    },
  };
  handlePaste(e as unknown as ClipboardEvent);
  return e;
}

/** Two open documents, the first active on its third page. */
function withDocs(patch: Partial<AppState> = {}) {
  setState({ ready: true, docs: [{ ...freshDoc(docState(1, '/d/plan.pdf', 5)), page: 2 }, freshDoc(docState(2, '/d/other.pdf', 2))], active: 1, ...patch });
}

let marker = '';
beforeEach(() => {
  resetStore();
  resetTools();
  fakeShell.reset();
  fakeShell.answer('edit_doc', (a) => ({ ...docById(a.doc as number)!, canUndo: true }));
  document.body.innerHTML = '';
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: {
      writeText: async (text: string) => {
        marker = text;
      },
    },
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** Copies pages 2 and 3 of the first document; resolves once the marker is on the clipboard. */
async function copyTwo(): Promise<void> {
  const doc = docById(1)!;
  copyPages(doc, [doc.pages[1].uid, doc.pages[2].uid], false);
  await flush();
  expect(marker).toMatch(/^Ostrane: pages 2-3 of plan\.pdf/);
}

describe('pasting copied pages', () => {
  it.each<[string, Partial<AppState>, number, number]>([
    ['after the current page of the same document', {}, 1, 3],
    ['after the current page of another document', { active: 2 }, 2, 1],
    ['after the last selected page in the Pages mode', { mode: 'pages' }, 1, 2],
  ])('pastes them %s when the paste brings the marker', async (_, patch, target, at) => {
    withDocs();
    await copyTwo();
    withDocs(patch);
    if (patch.mode === 'pages') setState({ docs: getState().docs.map((d) => (d.id === 1 ? { ...d, sel: [100, 101] } : d)) });
    const e = pasted({ text: marker });
    await flush();
    expect(e.prevented).toBe(true);
    expect(edits()).toEqual([[target, { kind: 'pastePages', from: 1, uids: [101, 102], at }]]);
  });

  it('pastes what the paste brings instead when it is not the marker, and the waiting pages never come', async () => {
    vi.useFakeTimers();
    withDocs({ mode: 'annotate' });
    await copyTwo();
    pastePagesSoon(activeDoc()!);
    const e = pasted({ text: 'Copied elsewhere' });
    await vi.advanceTimersByTimeAsync(PASTE_WAIT_MS * 2);
    expect(e.prevented).toBe(true);
    expect(edits()).toEqual([[1, { kind: 'addAnnot', uid: 102, spec: expect.objectContaining({ kind: 'text', text: 'Copied elsewhere' }) }]]);
  });

  it('pastes the pages once when the marker comes after Ctrl V waited for it', async () => {
    vi.useFakeTimers();
    withDocs();
    await copyTwo();
    pastePagesSoon(activeDoc()!);
    pasted({ text: marker });
    await vi.advanceTimersByTimeAsync(PASTE_WAIT_MS * 2);
    expect(edits()).toEqual([[1, { kind: 'pastePages', from: 1, uids: [101, 102], at: 3 }]]);
  });

  it('pastes the pages after the wait when no paste event comes', async () => {
    vi.useFakeTimers();
    withDocs();
    await copyTwo();
    pastePagesSoon(activeDoc()!);
    await vi.advanceTimersByTimeAsync(PASTE_WAIT_MS - 50);
    expect(edits()).toEqual([]);
    await vi.advanceTimersByTimeAsync(100);
    expect(edits()).toEqual([[1, { kind: 'pastePages', from: 1, uids: [101, 102], at: 3 }]]);
  });
});

const PNG = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);
const pictureFile = () => new File([PNG], 'image.png', { type: 'image/png' });

describe('pasting a picture', () => {
  it('makes it a new page after the selection in the Pages mode', async () => {
    withDocs({ mode: 'pages' });
    setState({ docs: getState().docs.map((d) => (d.id === 1 ? { ...d, sel: [103] } : d)) });
    const e = pasted({ files: [new File(['notes'], 'notes.txt', { type: 'text/plain' }), pictureFile()], text: 'image.png' });
    await vi.waitFor(() => expect(getState().toasts.at(-1)?.title).toBe('Pasted the picture as page 5'));
    expect(e.prevented).toBe(true);
    expect(edits()).toEqual([[1, { kind: 'insertImageData', data: `data:image/png;base64,${btoa(String.fromCharCode(...PNG))}`, at: 4 }]]);
  });

  it('elsewhere it waits to be placed, sized in points, in the Annotate mode', async () => {
    // The page has no picture decoder: a 4000 × 3000 picture loads, and the canvas it is
    // kept on gives back a PNG of what it was sized to.
    vi.stubGlobal('Image', class {
      naturalWidth = 4000;
      naturalHeight = 3000;
      onload: () => void = () => {};
      set src(_: string) {
        queueMicrotask(() => this.onload());
      }
    });
    Object.assign(URL, { createObjectURL: () => 'blob:picture', revokeObjectURL: () => {} });
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue({ drawImage() {} } as unknown as CanvasRenderingContext2D);
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockImplementation(function (this: HTMLCanvasElement) {
      return `data:image/png;base64,${this.width}x${this.height}`;
    });
    withDocs();
    setTool({ tool: 'draw' });
    const e = pasted({ files: [pictureFile()], text: 'a caption' });
    await vi.waitFor(() => expect(toolState().pending).not.toBeNull());
    expect(e.prevented).toBe(true);
    expect(toolState()).toMatchObject({ pending: { png: '2000x1500', w: 240, h: 180, label: 'Image' }, tool: 'select', selected: null });
    expect(getState().mode).toBe('annotate');
    expect(getState().toasts.at(-1)).toMatchObject({ title: 'Click where the image should go', body: 'Esc cancels.' });
    expect(edits()).toEqual([]);
  });
});

describe('pasting text', () => {
  it.each([
    ['line ends made plain and blanks trimmed', '  Site visit\r\nTuesday\rbring keys \n', 'Site visit\nTuesday\nbring keys'],
    ['at most 4,000 characters', `${'a'.repeat(3999)}bc`, `${'a'.repeat(3999)}b`],
  ])('makes a text comment on the current page in the Annotate mode, %s', async (_, text, want) => {
    withDocs({ mode: 'annotate' });
    setTool({ fontSize: 18, color: [20, 90, 200], opacity: 0.6 });
    const e = pasted({ text });
    await flush();
    expect(e.prevented).toBe(true);
    expect(edits()).toEqual([[1, { kind: 'addAnnot', uid: 102, spec: { kind: 'text', x: 48, y: 72, text: want, size: 18, color: [20, 90, 200], opacity: 0.6 } }]]);
  });

  it.each<[string, Partial<AppState>, string, () => Element]>([
    ['outside the Annotate mode', { mode: 'read' }, 'Site visit', () => document.body],
    ['when it is only blanks', { mode: 'annotate' }, ' \r\n\t ', () => document.body],
    ['without an open PDF', { mode: 'annotate', active: null }, 'Site visit', () => document.body],
    ['while a dialog is open', { mode: 'annotate', dialog: 'print' }, 'Site visit', () => document.body],
    ['while the palette is open', { mode: 'annotate', palette: true }, 'Site visit', () => document.body],
    ['in a text field', { mode: 'annotate' }, 'Site visit', () => document.body.appendChild(document.createElement('textarea'))],
  ])('leaves the paste alone %s', async (_, patch, text, target) => {
    withDocs(patch);
    const e = pasted({ text, target: target() });
    await flush();
    expect(e.prevented).toBe(false);
    expect(edits()).toEqual([]);
  });
});
