import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshDoc } from './base/actions';
import { cliBatcher, dropIndex, handleDrop, resetOnSwitch, settingsState, startPage } from './startup';
import { getState, resetStore, setState, subscribe } from './base/store';
import { setTool, toolState } from './base/toolState';
import { docState } from './testing/docs';
import { fakeShell } from './testing/fakeShell';

const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

let stop: (() => void) | undefined;

beforeEach(() => {
  resetStore();
  fakeShell.reset();
  let next = 1;
  fakeShell.answer('open_pdf', (a) => docState(next++, a.path as string));
});
afterEach(() => {
  stop?.();
  stop = undefined;
  vi.useRealTimers();
});

describe('settings at start', () => {
  it.each([
    [{}, false, { theme: 'system', reopenTabs: false, rail: true, recent: [], lockSignatures: true, layout: 'single', night: false, onboarding: true }],
    [{}, true, { onboarding: false }],
    [{ onboarded: 1, theme: 'sepia', rail: false, reopenTabs: 'yes', viewLayout: 'cover', night: true, lockSignatures: false }, false,
      { theme: 'sepia', rail: false, reopenTabs: false, layout: 'cover', night: true, lockSignatures: false, onboarding: false }],
    [{ theme: 'purple', viewLayout: 'grid', recent: ['/a.pdf', 3], rail: 0 }, false, { theme: 'system', layout: 'single', recent: ['/a.pdf'], rail: true }],
  ])('%j with files %s', (settings, files, want) => {
    expect(settingsState(settings, files)).toMatchObject({ ready: true, ...want });
  });
});

describe('command-line batches', () => {
  it('folds launches within 900 ms into one action over their distinct paths, named by the last launch', () => {
    vi.useFakeTimers();
    const run = vi.fn();
    const batch = cliBatcher(run);
    batch.add('compress', ['/a.pdf']);
    vi.advanceTimersByTime(899);
    batch.add('compress', ['/b.pdf', '/a.pdf']);
    vi.advanceTimersByTime(899);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledExactlyOnceWith('compress', ['/a.pdf', '/b.pdf']);

    batch.add('compress', ['/c.pdf']);
    batch.add('combine', ['/d.pdf']);
    vi.advanceTimersByTime(900);
    expect(run).toHaveBeenLastCalledWith('combine', ['/c.pdf', '/d.pdf']);
    batch.add('compress', ['/e.pdf']);
    vi.advanceTimersByTime(901);
    batch.add('compress', ['/f.pdf']);
    vi.advanceTimersByTime(900);
    expect(run).toHaveBeenCalledTimes(4);
  });

  it('opens the compress dialog once for two compress launches', async () => {
    vi.useFakeTimers();
    fakeShell.answer('startup_files', () => ['/one.pdf']);
    fakeShell.answer('startup_action', () => 'compress');
    fakeShell.answer('take_cli_files', () => [['compress', ['/two.pdf', '/one.pdf']]]);
    const started = startPage();
    await vi.advanceTimersByTimeAsync(10);
    stop = await started;
    fakeShell.answer('take_cli_files', () => []);
    await vi.advanceTimersByTimeAsync(1200);
    expect(fakeShell.called('open_pdf').map((a) => a.path)).toEqual(['/one.pdf']);
    expect(getState().dialog).toBe('optimize');
    expect(getState().onboarding).toBe(false);
  });
});

describe('first start', () => {
  it('with a PDF named on the command line skips onboarding and opens it', async () => {
    fakeShell.answer('get_settings', () => ({}));
    fakeShell.answer('startup_files', () => ['/plan.pdf']);
    stop = await startPage();
    expect(getState().onboarding).toBe(false);
    expect(getState().docs.map((d) => d.path)).toEqual(['/plan.pdf']);
  });

  it('without files shows onboarding until it was finished once', async () => {
    fakeShell.answer('get_settings', () => ({}));
    stop = await startPage();
    expect(getState().onboarding).toBe(true);
    stop();
    resetStore();
    fakeShell.answer('get_settings', () => ({ onboarded: 1 }));
    stop = await startPage();
    expect(getState().onboarding).toBe(false);
  });

  it('reopens the remembered tabs that still exist, or all of them when the check fails', async () => {
    fakeShell.answer('get_settings', () => ({ onboarded: 1, reopenTabs: true, lastTabs: ['/a.pdf', '/gone.pdf', 7, '/b.pdf'] }));
    fakeShell.answer('paths_exist', (a) => (a.paths as string[]).map((p) => p !== '/gone.pdf'));
    stop = await startPage();
    expect(getState().docs.map((d) => d.path)).toEqual(['/a.pdf', '/b.pdf']);
    stop();
    resetStore();
    fakeShell.answer('paths_exist', () => {
      throw 'no';
    });
    stop = await startPage();
    expect(getState().docs.map((d) => d.path)).toEqual(['/a.pdf', '/gone.pdf', '/b.pdf']);
  });

  it('takes the queued jobs again when a later launch says so, and opens handed-over files', async () => {
    vi.useFakeTimers();
    fakeShell.answer('combine_files', (a) => docState(50, '', (a.paths as string[]).length, { untitled: true, dirty: true }));
    stop = await startPage();
    fakeShell.answer('take_cli_files', () => [['combine', ['/x.pdf', '/y.pdf']]]);
    fakeShell.emit('cli-files');
    await vi.advanceTimersByTimeAsync(950);
    expect(fakeShell.called('combine_files')).toEqual([{ paths: ['/x.pdf', '/y.pdf'] }]);
    fakeShell.emit('open-files', ['/z.pdf']);
    await vi.advanceTimersByTimeAsync(10);
    expect(getState().docs.map((d) => d.path)).toContain('/z.pdf');
  });
});

describe('dropped files', () => {
  it('ignore what is neither a PDF nor a picture, and make a new PDF of a picture', async () => {
    fakeShell.answer('combine_files', () => docState(9, '', 1, { untitled: true }));
    handleDrop({ type: 'enter', paths: ['/notes.docx'], position: { x: 5, y: 5 } });
    expect(getState().dragging).toBe(true);
    handleDrop({ type: 'drop', paths: ['/notes.docx'], position: { x: 5, y: 5 } });
    await flush();
    expect(getState().dragging).toBe(false);
    expect(fakeShell.calls.filter(([c]) => c !== 'set_settings')).toEqual([]);
    handleDrop({ type: 'drop', paths: ['/scan.TIF', '/notes.docx'], position: { x: 5, y: 5 } });
    await flush();
    expect(fakeShell.called('combine_files')).toEqual([{ paths: ['/scan.TIF'] }]);
    expect(getState().docs[0]).toMatchObject({ id: 9, untitled: true });
  });

  it('on a drop tile run its action, with the point scaled by the pixel ratio', async () => {
    fakeShell.answer('combine_files', () => docState(11, '', 2, { untitled: true }));
    const tile = document.body.appendChild(document.createElement('button'));
    tile.dataset.drop = 'combine';
    const seen: number[][] = [];
    document.elementFromPoint = (x: number, y: number) => (seen.push([x, y]), tile);
    Object.defineProperty(window, 'devicePixelRatio', { value: 2, configurable: true });
    handleDrop({ type: 'drop', paths: ['/a.pdf', '/b.png'], position: { x: 200, y: 100 } });
    await flush();
    expect(seen).toEqual([[100, 50]]);
    expect(fakeShell.called('combine_files')).toEqual([{ paths: ['/a.pdf', '/b.png'] }]);
    expect(fakeShell.called('open_pdf')).toEqual([]);
    tile.remove();
  });

  it('land in the page grid before the first cell the pointer is above or left of', () => {
    const cell = (left: number, top: number) => ({ left, top, width: 100, height: 140, right: left + 100, bottom: top + 140 }) as DOMRect;
    const cells = [cell(0, 0), cell(120, 0), cell(0, 160), cell(120, 160)];
    expect(dropIndex(cells, 30, 100, 4)).toBe(0);
    expect(dropIndex(cells, 90, 100, 4)).toBe(1);
    expect(dropIndex(cells, 200, 100, 4)).toBe(2);
    expect(dropIndex(cells, 200, 290, 4)).toBe(4);
  });

  it('count from the first cell the scrolled grid has built', async () => {
    setState({ docs: [freshDoc(docState(1, '/a.pdf', 60))], active: 1, mode: 'pages' });
    fakeShell.answer('edit_doc', () => docState(1, '/a.pdf', 61));
    const grid = document.body.appendChild(document.createElement('div'));
    grid.setAttribute('data-page-grid', '');
    [40, 41].forEach((index, i) => {
      const c = grid.appendChild(document.createElement('div'));
      c.setAttribute('data-page-cell', '');
      c.dataset.index = String(index);
      c.getBoundingClientRect = () => ({ left: i * 120, top: 0, width: 100, height: 140, right: i * 120 + 100, bottom: 140 }) as DOMRect;
    });
    document.elementFromPoint = () => null;
    Object.defineProperty(window, 'devicePixelRatio', { value: 1, configurable: true });
    handleDrop({ type: 'drop', paths: ['/in.pdf'], position: { x: 150, y: 100 } });
    await flush();
    expect(fakeShell.called('edit_doc').map((a) => a.edit)).toEqual([{ kind: 'insertFiles', paths: ['/in.pdf'], at: 41 }]);
    grid.remove();
  });
});

describe('switching documents and modes', () => {
  it('drops the annotation selection, page selections when leaving Pages, and find when entering it', () => {
    const off = subscribe(resetOnSwitch);
    const select = () => setTool({ selected: { uid: 1, id: 'a', info: { id: 'a', kind: 'note', rect: [0, 0, 1, 1], movable: true } } });
    setState({ docs: [{ ...freshDoc(docState(1, '/a.pdf')), sel: [100] }, { ...freshDoc(docState(2, '/b.pdf')), sel: [200] }], active: 1, mode: 'pages' });
    select();
    setState({ active: 2 });
    expect(toolState().selected).toBe(null);
    expect(getState().docs.map((d) => d.sel)).toEqual([[100], [200]]);
    select();
    setState({ mode: 'read', find: true });
    expect(toolState().selected).toBe(null);
    expect(getState().docs.map((d) => d.sel)).toEqual([[], []]);
    setState({ mode: 'pages' });
    expect(getState().find).toBe(false);
    off();
  });
});
