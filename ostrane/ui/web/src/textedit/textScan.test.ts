import { beforeEach, describe, expect, it } from 'vitest';
import { freshDoc } from '../base/actions';
import { getState, resetStore, setState, subscribe } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';
import { scanBox, scanFits } from './textScan';

const BOX: [number, number, number, number] = [60, 110, 300, 60];
const layout = { uid: 100, text: 'NORTH', lines: [], rect: [70, 120, 200, 30], font: 'Liberation Sans', substitute: null, fit: 0.9 };

beforeEach(() => {
  resetStore();
  fakeShell.reset();
  setState({ docs: [freshDoc(docState(1, '/d/scan.pdf', 1))], active: 1, mode: 'edit' });
});

/** Runs a scan of BOX and notes every busy message shown meanwhile. */
async function scanned(): Promise<string[]> {
  const busy: string[] = [];
  const stop = subscribe((s, prev) => s.busy && s.busy !== prev.busy && busy.push(s.busy));
  await scanBox(1, 100, BOX);
  stop();
  return busy;
}

describe('scanning a box of a scanned page', () => {
  it.each([
    ['7 × 20', [0, 0, 7, 20], false],
    ['8 × 5.9', [0, 0, 8, 5.9], false],
    ['8 × 6', [0, 0, 8, 6], true],
  ] as const)('a box of %s is read: %s', (_, box, fits) => {
    expect(scanFits([...box])).toBe(fits);
  });

  it.each([
    ['a failed read', () => Promise.reject('That box is outside the page.'), ['info', "Couldn't read text there", 'That box is outside the page.']],
    ['no lines', () => ({ lines: [] }), ['info', 'No text found in that box', 'Drag the box around the words, a little bigger than them.']],
  ])('%s says so and changes nothing', async (_, answer, toast) => {
    fakeShell.answer('scan_region', answer);
    expect(await scanned()).toEqual(['Reading the text…']);
    expect(getState().busy).toBeNull();
    expect(getState().toasts.map((t) => [t.kind, t.title, t.body])).toEqual([toast]);
    expect(fakeShell.called('edit_doc')).toEqual([]);
    expect(getState().textEdit).toBeNull();
  });

  it('adds the lines as text and opens the block the box overlaps at its right edge, halfway down', async () => {
    const scan = { uid: 100, lines: [{ text: 'NORTH' }, { text: 'SHEET' }] };
    fakeShell.answer('scan_region', () => scan);
    fakeShell.answer('edit_doc', () => docState(1, '/d/scan.pdf', 1, { dirty: true }));
    fakeShell.answer('text_blocks', () => [
      { objects: [1], rect: [400, 500, 50, 20] },
      { objects: [7, 8], rect: [70, 120, 200, 30] },
    ]);
    fakeShell.answer('text_edit_begin', () => layout);
    expect(await scanned()).toEqual(['Reading the text…']);
    expect(fakeShell.called('scan_region')).toEqual([{ doc: 1, uid: 100, area: BOX }]);
    expect(fakeShell.called('edit_doc')).toEqual([{ doc: 1, edit: { kind: 'scanText', scan } }]);
    expect(getState().toasts.map((t) => [t.kind, t.title, t.body])).toEqual([
      ['success', '2 lines ready to edit', 'Shown in Arial, as a scan has no font of its own. The scan under it is covered, not removed.'],
    ]);
    expect(fakeShell.called('text_edit_begin')).toEqual([{ doc: 1, uid: 100, objects: [7, 8] }]);
    expect(getState().textEdit).toMatchObject({ doc: 1, uid: 100, chars: [...'NORTH'] });
    expect(getState().docs[0].dirty).toBe(true);
  });

  it('one line is "1 line", and the open text edit ends before the box is read', async () => {
    fakeShell.answer('text_edit_begin', () => layout);
    fakeShell.answer('text_edit_end', () => docState(1, '/d/scan.pdf', 1));
    const { beginTextEdit } = await import('./textEdit');
    await beginTextEdit(1, 100, { objects: [3], rect: [0, 0, 10, 10] }, [0, 0]);
    fakeShell.answer('scan_region', () => ({ lines: [{ text: 'ONE' }] }));
    fakeShell.answer('edit_doc', () => docState(1, '/d/scan.pdf', 1));
    fakeShell.answer('text_blocks', () => []);
    await scanned();
    const order = fakeShell.calls.map(([c]) => c).filter((c) => c !== 'text_edit_begin');
    expect(order.indexOf('text_edit_end')).toBeLessThan(order.indexOf('scan_region'));
    expect(getState().toasts.at(-1)?.title).toBe('1 line ready to edit');
    expect(getState().textEdit).toBeNull();
  });
});
