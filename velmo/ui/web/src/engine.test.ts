import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Engine = typeof import('./engine');

// The bridge flag is fixed when the module loads, so every test loads a fresh
// copy after setting up (or removing) the shell bridge.
async function loadEngine(shell?: Window['__SHELL__']): Promise<Engine> {
  vi.resetModules();
  if (shell) window.__SHELL__ = shell;
  else delete window.__SHELL__;
  return import('./engine');
}

interface Call {
  cmd: string;
  args: Record<string, unknown> | undefined;
}

function fakeShell(answer: (cmd: string, args?: Record<string, unknown>) => unknown = () => null) {
  const calls: Call[] = [];
  const listened: string[] = [];
  const shell = {
    label: 'main',
    invoke(cmd: string, args?: Record<string, unknown>) {
      calls.push({ cmd, args });
      try {
        return Promise.resolve(answer(cmd, args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(event: string) {
      listened.push(event);
      return Promise.resolve(() => {});
    },
  };
  return { shell, calls, listened };
}

/** A raw render answer: the 8-byte size header, then w × h RGBA pixels. */
function rendered(w: number, h: number, fill = 0x7f): ArrayBuffer {
  const buf = new ArrayBuffer(8 + w * h * 4);
  const head = new DataView(buf);
  head.setUint32(0, w, true);
  head.setUint32(4, h, true);
  new Uint8Array(buf, 8).fill(fill);
  return buf;
}

const region = { scale: 1, x: 0, y: 0, w: 10, h: 10 };

afterEach(() => {
  delete window.__SHELL__;
  vi.restoreAllMocks();
});

describe('without the desktop app', () => {
  let engine: Engine;
  beforeEach(async () => {
    localStorage.clear();
    engine = await loadEngine();
  });

  it('opens six A1 sheets with ids counting from 1', async () => {
    expect(engine.isDesktop).toBe(false);
    const first = await engine.openPdf('/plans/Tower B.pdf');
    const second = await engine.openPdf('C:\\drawings\\site.pdf', 'secret');
    expect([first.id, second.id]).toEqual([1, 2]);
    expect(first).toMatchObject({ path: '/plans/Tower B.pdf', name: 'Tower B.pdf', openMs: 3, encrypted: false, guard: null });
    expect(second.name).toBe('site.pdf');
    expect(first.pages).toEqual(
      ['A-101', 'A-102', 'A-103', 'A-104', 'A-105', 'A-106'].map((label, i) => ({
        uid: i + 1,
        w: 2384,
        h: 1684,
        label,
        rev: 0,
      })),
    );
  });

  it.each([
    ['saveDoc', (e: Engine) => e.saveDoc(1, null, false), 'Saving needs the desktop app'],
    ['markupCmd', (e: Engine) => e.markupCmd(1, { kind: 'delete', ids: [1] }), 'Markups need the desktop app'],
    ['editPages', (e: Engine) => e.editPages(1, { kind: 'delete', uids: [1] }), 'Page changes need the desktop app'],
    ['exportMarkups', (e: Engine) => e.exportMarkups(1, '/tmp/m.csv', null, []), 'Exporting needs the desktop app'],
  ])('%s refuses with its own text', async (_name, run, text) => {
    const err = await run(engine).then(
      () => null,
      (e: unknown) => e,
    );
    expect(engine.errText(err)).toBe(text);
  });

  it('answers the stand-in values', async () => {
    expect(await engine.pathsExist(['/a.pdf', '/b.pdf', '/c.pdf'])).toEqual([false, false, false]);
    expect(await engine.search(1, 'door', 4, 10)).toEqual({ hits: [], next: 14, total: 14 });
    expect(await engine.buildInfo()).toEqual({ flavour: 'direct', version: '0.1.0', updates: false });
    expect(await engine.markupsState(1)).toEqual({ markups: [], meta: engine.emptyMeta(), scales: [], viewports: [] });
    expect(engine.emptyMeta()).toEqual({
      load: { state: 'ready' },
      readonly: null,
      dirty: false,
      canUndo: false,
      canRedo: false,
      undoLabel: null,
      redoLabel: null,
      history: [],
      future: [],
    });
    const words = await engine.pageWords(1, 0);
    expect(words).toBeInstanceOf(Float32Array);
    expect(words.length).toBe(0);
    await expect(engine.docProperties(1)).rejects.toBeDefined();
  });

  it('keeps settings in local storage, merging each patch', async () => {
    localStorage.setItem('velmo.settings', '{not json');
    expect(await engine.getSettings()).toEqual({});
    localStorage.setItem('velmo.settings', '[1,2]');
    expect(await engine.getSettings()).toEqual({});
    localStorage.removeItem('velmo.settings');
    await engine.setSettings({ lengthUnit: 'ft', snap: false });
    expect(await engine.setSettings({ lengthUnit: 'm' })).toEqual({ lengthUnit: 'm', snap: false });
    expect(JSON.parse(localStorage.getItem('velmo.settings')!)).toEqual({ lengthUnit: 'm', snap: false });
  });
});

describe('render decoding', () => {
  it('views the pixels behind the header without copying and counts them', async () => {
    const buf = rendered(3, 2);
    const engine = await loadEngine(fakeShell(() => buf).shell);
    const pic = await engine.render(1, 0, region, 'main');
    expect(pic).not.toBeNull();
    expect([pic!.width, pic!.height]).toEqual([3, 2]);
    expect(pic!.data.buffer).toBe(buf);
    expect(pic!.data.byteOffset).toBe(8);
    expect(pic!.data.length).toBe(24);
    expect(window.__vqstats).toBe(engine.stats);
    expect(engine.stats).toEqual({ renders: 1, skipped: 0, bytes: 32 });
  });

  it('turns a 0 × 0 answer into an empty picture', async () => {
    const engine = await loadEngine(fakeShell(() => rendered(0, 0)).shell);
    const pic = await engine.render(1, 0, region, 'thumb');
    expect(pic).not.toBeNull();
    expect([pic!.width, pic!.height, pic!.data.length]).toEqual([0, 0, 0]);
    expect(engine.stats).toEqual({ renders: 1, skipped: 0, bytes: 8 });
  });

  it("sends a document's thumbnails after its first sheet picture, and after any sheet picture on its way", async () => {
    const answers: (() => void)[] = [];
    const { shell, calls } = fakeShell(
      () => new Promise((resolve) => answers.push(() => resolve(rendered(1, 1)))),
    );
    const engine = await loadEngine(shell);
    const kinds = () => calls.map((c) => `${c.args?.kind}${c.args?.doc}`);
    const thumb = engine.render(1, 3, region, 'thumb');
    await new Promise((r) => setTimeout(r, 20));
    expect(kinds()).toEqual([]);
    const main = engine.render(1, 0, region, 'main');
    expect(kinds()).toEqual(['main1']);
    answers.shift()!();
    await main;
    await vi.waitFor(() => expect(kinds()).toEqual(['main1', 'thumb1']));
    answers.shift()!();
    expect((await thumb)?.width).toBe(1);
    // A document without a sheet picture gets its thumbnails after the wait;
    // a detail picture on its way still goes first.
    const detail = engine.render(1, 0, region, 'detail');
    const other = engine.render(2, 0, region, 'thumb');
    await new Promise((r) => setTimeout(r, 600));
    expect(kinds()).toEqual(['main1', 'thumb1', 'detail1']);
    answers.shift()!();
    await detail;
    await vi.waitFor(() => expect(kinds()).toEqual(['main1', 'thumb1', 'detail1', 'thumb2']));
    answers.shift()!();
    await other;
  });

  it('counts superseded renders and warns about other failures', async () => {
    let reply = 'skipped';
    const engine = await loadEngine(
      fakeShell(() => {
        throw reply;
      }).shell,
    );
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await engine.render(4, 2, region, 'detail')).toBeNull();
    expect(engine.stats.skipped).toBe(1);
    expect(warn).not.toHaveBeenCalled();

    reply = 'page not found';
    expect(await engine.render(4, 7, region, 'main')).toBeNull();
    expect(engine.stats).toEqual({ renders: 0, skipped: 1, bytes: 0 });
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0][0])).toMatch(/document 4 page 7.*page not found/);
  });

  it('never counts a refused overlay as skipped', async () => {
    const engine = await loadEngine(
      fakeShell(() => {
        throw 'skipped';
      }).shell,
    );
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(await engine.renderOverlay(2, 0, 1, 0, region)).toBeNull();
    expect(engine.stats.skipped).toBe(0);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});

describe('raw answers', () => {
  it('hands packed floats on as a float array and pictures as typed blobs', async () => {
    const floats = new Float32Array([1.5, 2, 30.25, 4]);
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47]).buffer;
    const engine = await loadEngine(fakeShell((cmd) => (cmd === 'page_picture' ? png : floats.buffer)).shell);
    expect(Array.from(await engine.pageVectors(1, 0))).toEqual([1.5, 2, 30.25, 4]);
    const asPng = await engine.pagePicture(1, 0, 2, null, [], 'png');
    const asJpg = await engine.pagePicture(1, 0, 2, [0, 0, 10, 10], [], 'jpg');
    expect([asPng.type, asJpg.type]).toEqual(['image/png', 'image/jpeg']);
    expect(asPng.size).toBe(4);
  });
});

describe('command calls', () => {
  it.each<[string, (e: Engine) => unknown, string, Record<string, unknown>]>([
    ['open with defaults', (e) => e.openPdf('/a.pdf'), 'open_pdf', { path: '/a.pdf', password: null, markups: true }],
    ['open with password', (e) => e.openPdf('/a.pdf', 'pw', false), 'open_pdf', { path: '/a.pdf', password: 'pw', markups: false }],
    ['save in place', (e) => e.saveDoc(3), 'save_doc', { doc: 3, dest: null, copy: false }],
    ['markup preview', (e) => e.markupPreview(3, { kind: 'cloud' }), 'markup_preview', { doc: 3, draft: { kind: 'cloud' }, of: null }],
    ['search', (e) => e.search(3, 'door', 0, 20), 'search', { doc: 3, query: 'door', from: 0, count: 20, matchCase: false, wholeWord: false }],
    ['export markups', (e) => e.exportMarkups(3, '/m.xlsx', null, ['A-101']), 'export_markups', { doc: 3, dest: '/m.xlsx', ids: null, sheets: ['A-101'] }],
    ['overlay', (e) => e.renderOverlay(3, 1, 2, 0, region), 'render_overlay', { doc: 3, page: 1, prevDoc: 2, prevPage: 0, region }],
    ['ocr', (e) => e.ocrPage(3, 7, null, true), 'ocr_page', { doc: 3, uid: 7, lang: null, skipIfText: true }],
    ['repair', (e) => e.repairPdf('/broken.pdf'), 'repair_pdf', { path: '/broken.pdf', dest: null }],
    ['perf', (e) => e.perfReport('first-paint'), 'perf_report', { label: 'first-paint', detail: null }],
    ['settings', (e) => e.setSettings({ snap: false }), 'set_settings', { patch: { snap: false } }],
    ['close', (e) => e.closePdf(3), 'close_pdf', { doc: 3 }],
    ['wanted', (e) => e.setWanted(3, true, [0, 1]), 'set_wanted', { doc: 3, thumb: true, pages: [0, 1] }],
    ['move window', (e) => e.startDragging(), 'plugin:window|start_dragging', {}],
    ['full screen', (e) => e.setFullscreen(true), 'plugin:window|set_fullscreen', { fullscreen: true }],
  ])('%s', async (_name, run, cmd, args) => {
    const { shell, calls } = fakeShell(() => rendered(1, 1));
    const engine = await loadEngine(shell);
    expect(engine.isDesktop).toBe(true);
    await run(engine);
    expect(calls).toEqual([{ cmd, args }]);
  });

  it('passes back-end error texts through unchanged', async () => {
    const engine = await loadEngine(
      fakeShell(() => {
        throw 'SAVEAS: A redacted document is always saved as a new file';
      }).shell,
    );
    const err = await engine.saveDoc(1).catch((e: unknown) => e);
    expect(engine.errText(err)).toBe('SAVEAS: A redacted document is always saved as a new file');
  });

  it('subscribes to the shell drag events', async () => {
    const { shell, listened } = fakeShell();
    const engine = await loadEngine(shell);
    const off = await engine.onDragDrop(() => {});
    off();
    expect(listened.sort()).toEqual(['shell:drag-drop', 'shell:drag-enter', 'shell:drag-leave', 'shell:drag-over']);
  });
});

describe('errText', () => {
  it.each([
    [new Error('engine stopped'), 'engine stopped'],
    ['document is closed', 'document is closed'],
    [42, '42'],
  ])('%s', async (value, text) => {
    const engine = await loadEngine();
    expect(engine.errText(value)).toBe(text);
  });
});

describe('picture scale', () => {
  it('caps an A0 sheet at 600 dpi by area, keeping the long side in bounds', async () => {
    const { pictureScale } = await loadEngine();
    const r = pictureScale(3370, 2384, 600);
    expect(r).toBeLessThan(600 / 72);
    expect(3370 * r * 2384 * r).toBeCloseTo(40_000_000, -1);
    expect(3370 * r).toBeLessThanOrEqual(14_000);
  });

  it.each([
    ['long strip: side cap', 20_000, 100, 72, 0.7],
    ['tiny resolution clamps low', 600, 400, 1, 0.05],
    ['huge resolution clamps high', 10, 10, 10_000, 20],
    ['ordinary page untouched', 612, 792, 144, 2],
  ])('%s', async (_name, w, h, dpi, want) => {
    const { pictureScale } = await loadEngine();
    expect(pictureScale(w, h, dpi)).toBeCloseTo(want, 9);
  });
});
