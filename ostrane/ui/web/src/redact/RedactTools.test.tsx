import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { freshDoc } from '../base/actions';
import { RedactDialogs, RedactToolbar, startRedacting } from './RedactTools';
import { getState, setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';
import { resetTools, toolState } from '../base/toolState';
import { type Mounted, renderFresh, settle } from '../testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;
const flush = () => settle();
const button = (text: string) => {
  const found = Array.from(host.querySelectorAll('button')).find((b) => b.textContent === text);
  if (!found) throw new Error(`no "${text}" button`);
  return found;
};
const click = async (text: string) => {
  await act(async () => button(text).click());
  await flush();
};

const MARKS = [
  { uid: 100, page: 0, id: 'qz-1', rect: [10, 10, 40, 12], label: '[name]' },
  { uid: 101, page: 1, id: '#3', rect: [20, 30, 40, 12] },
];

beforeEach(async () => {
  const tools = (
    <>
      <RedactToolbar />
      <RedactDialogs />
    </>
  );
  ({ host } = mounted = await renderFresh(tools, () => {
    resetTools();
    const doc = freshDoc(docState(1, '/d/report.pdf', 2));
    setState({ ready: true, docs: [doc], active: 1, mode: 'annotate' });
    fakeShell.answer('redaction_marks', () => MARKS);
  }));
  await flush();
});
afterEach(async () => {
  await mounted.unmount();
});

describe('the redaction toolbar', () => {
  it('counts the marks, steps round them and takes them all off in one edit', async () => {
    expect(host.textContent).toContain('2 marked');
    await click('Previous mark');
    expect(host.textContent).toContain('2 of 2');
    expect(toolState().selected?.id).toBe('#3');
    await click('Next mark');
    expect(host.textContent).toContain('1 of 2');
    fakeShell.answer('edit_doc', () => docState(1, '/d/report.pdf', 2, { canUndo: true, undoLabel: 'Unmark 2' }));
    await click('Unmark all');
    expect(fakeShell.called('edit_doc').map((a) => (a.edit as { kind: string }).kind)).toEqual(['removeRedactions']);
    expect(getState().toasts.at(-1)?.title).toBe('2 marks removed');
  });

  it('starts with the redact tool even without marks', async () => {
    fakeShell.answer('redaction_marks', () => []);
    setState({ docs: [freshDoc(docState(2, '/d/empty.pdf', 1))], active: 2 });
    await flush();
    expect(host.textContent).toBe('');
    await act(async () => startRedacting());
    await flush();
    expect(host.textContent).toContain('Drag over text or an area to mark it');
  });
});

describe('applying', () => {
  it('saves nothing and offers undo when the redaction still shows traces', async () => {
    fakeShell.answer('edit_doc', () =>
      docState(1, '/d/report.pdf', 2, {
        canUndo: true,
        redaction: { marks: 2, traces: 1, notes: [], original: '/d/report.pdf', file: null },
      }),
    );
    await click('Apply…');
    expect(host.textContent).toContain('Apply 2 redactions');
    expect(host.textContent).toContain('1 label printed in white');
    await click('Apply and save');
    expect(fakeShell.called('edit_doc')[0].edit).toEqual({ kind: 'applyRedactions', color: [0, 0, 0], clean: true });
    expect(fakeShell.called('save_doc')).toEqual([]);
    const toast = getState().toasts.at(-1)!;
    expect(toast.title).toBe('Check failed: 1 trace of marked content still found');
    expect(toast.action?.label).toBe('Undo');
    expect(getState().busy).toBeNull();
  });
});
