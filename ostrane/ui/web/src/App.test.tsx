import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { App, mainView } from './App';
import { closeDoc, freshDoc, openPath, requestQuit } from './base/actions';
import { moreRows } from './Shortcuts';
import { DETAILS_WAIT_MS } from './chrome/StatusBar';
import { getState, setState, showToast, START_STATE } from './base/store';
import { docState } from './testing/docs';
import { fakeShell } from './testing/fakeShell';
import { type Mounted, renderFresh, settle } from './testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;

const flush = () => settle(10);
const buttons = () => Array.from(host.querySelectorAll('button'));
const button = (text: string) => {
  const found = buttons().find((b) => b.textContent === text);
  if (!found) throw new Error(`no "${text}" button among ${buttons().map((b) => b.textContent).join(' | ')}`);
  return found;
};
const click = (text: string) => act(async () => button(text).click());
const dialog = () => host.querySelector('[aria-modal="true"]');

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  setter.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

beforeEach(async () => {
  ({ host } = mounted = await renderFresh(<App />, () => {
    setState({ ready: true });
  }));
});
afterEach(async () => {
  await mounted.unmount();
  vi.useRealTimers();
});

describe('the main area', () => {
  it('shows the home screen without a PDF, the organiser in Pages mode and the comparison first', () => {
    const doc = freshDoc(docState(1, '/a.pdf'));
    expect(mainView(START_STATE)).toBe('home');
    expect(mainView({ ...START_STATE, docs: [doc], active: 1 })).toBe('workspace');
    expect(mainView({ ...START_STATE, docs: [doc], active: 1, mode: 'pages' })).toBe('organiser');
    expect(mainView({ ...START_STATE, docs: [doc], active: 1, view: 'doc' })).toBe('home');
    expect(mainView({ ...START_STATE, docs: [doc], active: 1, compare: {} })).toBe('compare');
    expect(host.textContent).toContain('A little easier.');
    expect(host.querySelector('.status')?.textContent).toContain('No PDF open');
  });
});

describe('the password question', () => {
  it('asks again after a wrong password and leaves no tab when cancelled', async () => {
    fakeShell.answer('open_pdf', () => {
      throw 'password';
    });
    await act(() => openPath('/secret.pdf'));
    expect(dialog()?.getAttribute('aria-label')).toBe('This PDF is protected');
    expect(host.textContent).toContain('Enter the password for secret.pdf.');
    expect(button('Open').disabled).toBe(true);
    const field = host.querySelector<HTMLInputElement>('input[type=password]')!;
    expect(document.activeElement).toBe(field);
    await act(async () => type(field, 'wrong'));
    await click('Open');
    await flush();
    expect(fakeShell.called('open_pdf').at(-1)).toEqual({ path: '/secret.pdf', password: 'wrong' });
    expect(host.textContent).toContain("That password didn't work. Try again.");
    expect(host.querySelector<HTMLInputElement>('input[type=password]')!.value).toBe('');
    await click('Cancel');
    expect(getState().password).toBe(null);
    expect(getState().docs).toEqual([]);
    expect(dialog()).toBe(null);
  });
});

describe('the questions before closing', () => {
  const dirty = (id: number, path: string, extra = {}) => freshDoc(docState(id, path, 2, { dirty: true, ...extra }));

  it('asks about an unsaved document, keeps it when saving fails and closes it on Don\'t save', async () => {
    setState({ docs: [dirty(1, '/a.pdf')], active: 1 });
    fakeShell.answer('save_doc', () => {
      throw 'disk full';
    });
    await act(async () => closeDoc(1));
    expect(dialog()?.getAttribute('aria-label')).toBe('Save changes to a.pdf?');
    expect(document.activeElement?.textContent).toBe('Save');
    await click('Save');
    await flush();
    expect(getState().closing).toEqual({ doc: 1, quit: false });
    expect(getState().toasts.at(-1)).toMatchObject({ title: 'Could not save', body: 'disk full' });
    await click("Don't save");
    expect(getState().docs).toEqual([]);
    expect(fakeShell.called('close_pdf')).toEqual([{ doc: 1 }]);
  });

  it('says an untitled document was never saved', async () => {
    setState({ docs: [dirty(3, '', { untitled: true, name: 'Combined.pdf' })], active: 3 });
    await act(async () => closeDoc(3));
    expect(host.textContent).toContain("This document hasn't been saved yet.");
  });

  it('asks about each dirty document in tab order when quitting, and closes the window after the last answer', async () => {
    fakeShell.answer('plugin:window|destroy', () => null);
    setState({ docs: [dirty(1, '/a.pdf'), freshDoc(docState(2, '/b.pdf')), dirty(3, '/c.pdf')], active: 2 });
    let answer = true;
    await act(async () => {
      answer = requestQuit();
    });
    expect(answer).toBe(false);
    expect(getState().closing).toEqual({ doc: 1, quit: true });
    await click("Don't save");
    expect(getState().closing).toEqual({ doc: 3, quit: true });
    expect(fakeShell.called('plugin:window|destroy')).toEqual([]);
    await click("Don't save");
    expect(fakeShell.called('plugin:window|destroy')).toEqual([{}]);
  });

  it('asks about queued closes one after another, and Cancel forgets the rest', async () => {
    setState({ docs: [dirty(1, '/a.pdf'), dirty(2, '/b.pdf'), dirty(3, '/c.pdf')], active: 1 });
    await act(async () => [1, 2, 3].forEach((id) => closeDoc(id)));
    expect(getState().closing?.doc).toBe(1);
    await click("Don't save");
    expect(getState().closing?.doc).toBe(2);
    await click('Cancel');
    expect(getState().closing).toBe(null);
    expect(getState().docs.map((d) => d.id)).toEqual([2, 3]);
  });
});

describe('onboarding', () => {
  it('walks four steps, applies the look at once and is remembered when finished', async () => {
    await act(async () => setState({ onboarding: true }));
    expect(host.textContent).toContain('STEP 1 OF 4');
    expect(host.textContent).toContain('Welcome to Ostrane');
    expect(() => button('Back')).toThrow();
    await click('Next');
    expect(host.textContent).toContain('No account, no tracking, no telemetry.');
    await click('Next');
    await click('Next');
    expect(host.textContent).toContain('STEP 4 OF 4');
    await click('Dark');
    expect(getState().theme).toBe('dark');
    expect(fakeShell.called('set_settings')).toContainEqual({ patch: { theme: 'dark' } });
    await click('Start using Ostrane');
    expect(getState().onboarding).toBe(false);
    expect(fakeShell.called('set_settings')).toContainEqual({ patch: { onboarded: 1 } });
  });

  it('can be skipped from any step', async () => {
    await act(async () => setState({ onboarding: true }));
    await click('Next');
    await click('Skip setup');
    expect(getState().onboarding).toBe(false);
    expect(fakeShell.called('set_settings')).toEqual([{ patch: { onboarded: 1 } }]);
  });
});

describe('the status bar', () => {
  it('shows place, words, title, size and save state of the active document', async () => {
    vi.useFakeTimers();
    fakeShell.answer('doc_properties', () => ({ title: 'Site plan' }));
    fakeShell.answer('word_count', () => 12345);
    fakeShell.answer('file_size', () => 12_000_000);
    await act(async () => setState({ docs: [{ ...freshDoc(docState(1, '/work/plan.pdf', 40, { dirty: true })), page: 4, zoom: 1.3, fit: null }], active: 1 }));
    await act(() => vi.advanceTimersByTimeAsync(DETAILS_WAIT_MS + 10));
    const text = host.querySelector('.status')!.textContent!;
    for (const part of ['Page 5 of 40', '12,345 words', 'Site plan', 'Unsaved changes', '11.4 MB', 'Reduce size', '/work/plan.pdf', 'Local only']) {
      expect(text).toContain(part);
    }
    expect(host.querySelector('.status .title')?.getAttribute('title')).toBe('Title: Site plan');
    expect(host.querySelector<HTMLSelectElement>('.status select')!.value).toBe('130');
    await click('Reduce size');
    expect(getState().dialog).toBe('optimize');
  });

  it('hides a word count the back end could not give, and says a new document is not saved yet', async () => {
    vi.useFakeTimers();
    fakeShell.answer('doc_properties', () => {
      throw 'not yet';
    });
    fakeShell.answer('word_count', () => {
      throw 'not yet';
    });
    await act(async () => setState({ docs: [freshDoc(docState(4, '', 1, { untitled: true, dirty: true }))], active: 4 }));
    await act(() => vi.advanceTimersByTimeAsync(DETAILS_WAIT_MS + 10));
    const text = host.querySelector('.status')!.textContent!;
    expect(text).toContain('Not saved yet');
    expect(text).toContain('New document');
    expect(text).not.toContain('word');
    expect(fakeShell.called('file_size')).toEqual([]);
  });
});

describe('toasts and the busy overlay', () => {
  it('shows the busy text above everything and a toast action that removes its toast', async () => {
    const run = vi.fn();
    await act(async () => setState({ busy: 'Repairing…' }));
    expect(host.querySelector('.busy')?.textContent).toBe('Repairing…');
    await act(async () => {
      setState({ busy: null });
      showToast('error', 'Could not open', 'a.pdf looks damaged.', { label: 'Try to repair', run });
    });
    expect(host.querySelector('.toast.error .toast-title')?.textContent).toBe('Could not open');
    await click('Try to repair');
    expect(run).toHaveBeenCalledOnce();
    expect(host.querySelector('.toast')).toBe(null);
  });
});

describe('the shortcuts list', () => {
  it('lists the palette keys that the first list does not name', () => {
    const more = moreRows();
    expect(more).toContainEqual(['Ctrl Shift S', 'Save a copy']);
    expect(more).toContainEqual(['F5', 'Present full screen']);
    expect(more.map(([k]) => k)).not.toContain('Ctrl Z');
    expect(more.map(([k]) => k)).not.toContain('Home');
  });
});

describe('the command palette', () => {
  it('offers a page jump for a number and lists matching commands', async () => {
    await act(async () => setState({ docs: [freshDoc(docState(1, '/a.pdf', 40))], active: 1, palette: true }));
    const field = host.querySelector<HTMLInputElement>('[aria-label="Type a command or a page number"]')!;
    expect(document.activeElement).toBe(field);
    const titles = () => Array.from(host.querySelectorAll('[role=option] .title')).map((e) => e.textContent);
    for (const [text, first] of [['p 12', 'Go to page 12'], ['go to 12', 'Go to page 12'], ['500', 'Go to page 40']]) {
      await act(async () => type(field, text));
      expect(titles()[0], text).toBe(first);
    }
    await act(async () => type(field, '0'));
    expect(titles()).not.toContain('Go to page 0');
    await act(async () => type(field, 'rot'));
    expect(titles().slice(0, 2)).toEqual(['Rotate pages right', 'Rotate pages left']);
    await act(async () => type(field, 'zzzz'));
    expect(host.textContent).toContain('No matching command');
    await act(async () => type(field, 'page 3'));
    await act(async () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(getState().palette).toBe(false);
    expect(getState().docs[0].page).toBe(2);
  });
});
