import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The guide, the settings dialog and the update notice against the page's real
// store and actions; the back end records the settings patches it is sent.
let patches: Record<string, unknown>[];
let answers: Record<string, (args: Record<string, unknown>) => unknown>;
let store: typeof import('../store');
let host: HTMLDivElement;
let root: Root;

beforeEach(async () => {
  patches = [];
  answers = {};
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      if (cmd === 'set_settings') patches.push(args.patch as Record<string, unknown>);
      if (answers[cmd]) return answers[cmd](args);
      return cmd === 'set_settings' ? {} : null;
    },
    listen: async () => () => {},
  };
  vi.resetModules();
  store = await import('../store');
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  delete window.__SHELL__;
});

const settle = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));
const button = (name: string) => [...host.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === name)!;
const click = async (name: string) => {
  act(() => button(name).click());
  await settle();
};
function type(input: HTMLInputElement, text: string) {
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  act(() => {
    set.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function showGuide() {
  const { OnboardingHost } = await import('./Onboarding');
  store.setState({ onboarding: true, settings: { ...store.getState().settings, author: 'Ana' } });
  act(() => root.render(<OnboardingHost />));
}

describe('first-start guide', () => {
  it('"Skip setup" on the first step closes the guide, writes onboarded 1 and keeps the name', async () => {
    await showGuide();
    expect(host.querySelector('h2')?.textContent).toBe('Welcome to Velmo');
    expect(document.activeElement?.textContent).toBe('Next');
    await click('Skip setup');
    expect(store.getState().onboarding).toBe(false);
    expect(patches).toEqual([{ onboarded: 1 }]);
  });

  it('keeps imperial units chosen on step 3 when skipped, and a typed name', async () => {
    await showGuide();
    await click('Next');
    await click('Next');
    expect(host.querySelector('h2')?.textContent).toBe('You and your units');
    await click('Imperialft-in and ft²');
    type(host.querySelector<HTMLInputElement>('input[aria-label="Your name"]')!, '  Bea  ');
    await click('Skip setup');
    expect(patches).toEqual([{ lengthUnit: 'ftIn' }, { areaUnit: 'ft2' }, { onboarded: 1 }, { author: 'Bea' }]);
    expect([store.getState().settings.lengthUnit, store.getState().settings.areaUnit]).toEqual(['ftIn', 'ft2']);
  });

  it('does not keep a name of blanks; "Start reviewing" ends the last step', async () => {
    await showGuide();
    await click('Next');
    await click('Next');
    type(host.querySelector<HTMLInputElement>('input[aria-label="Your name"]')!, '   ');
    await click('Next');
    expect(host.querySelector('h2')?.textContent).toBe('Choose a look');
    await click('Start reviewing');
    expect(patches).toEqual([{ onboarded: 1 }]);
    expect(store.getState().settings.author).toBe('Ana');
  });
});

describe('settings dialog', () => {
  async function showSettings(updates: boolean) {
    const { SettingsDialogHost } = await import('./SettingsDialog');
    store.setState({ dialog: 'settings', build: { flavour: 'direct', version: '1.4.0', updates } });
    act(() => root.render(<SettingsDialogHost />));
  }

  it('saves the wheel at once, the name when it closes, and shows no updates section without updates', async () => {
    await showSettings(false);
    expect(host.textContent).not.toContain('Check for updates');
    await click('Scrolls');
    type(host.querySelector<HTMLInputElement>('input.m-input')!, 'Cy');
    await click('Done');
    expect(patches).toEqual([{ wheel: 'scroll' }, { author: 'Cy' }]);
    expect(store.getState().dialog).toBeNull();
  });

  it('checks for updates on request and says when Velmo is up to date', async () => {
    answers.update_check = () => ({ checked: true, ready: null });
    await showSettings(true);
    await click('Check now');
    expect(store.getState().toasts.map((t) => [t.title, t.body])).toEqual([['Velmo is up to date', 'Version 1.4.0.']]);
  });
});

describe('update notice', () => {
  it('announces the first ready update once; a later one only replaces it', async () => {
    const { updateReady } = await import('./updates');
    updateReady({ version: '1.5.0', notes: '' });
    updateReady({ version: '1.5.0', notes: '' });
    updateReady({ version: '1.5.1', notes: '' });
    expect(store.getState().toasts.map((t) => [t.title, t.action?.label])).toEqual([['Velmo 1.5.0 is ready', 'Restart to update']]);
    expect(store.getState().update?.version).toBe('1.5.1');
  });

  it('reports an installer that does not start, and the window stays', async () => {
    answers.update_install = () => {
      throw 'No update is ready.';
    };
    const { restartToUpdate, updateReady } = await import('./updates');
    updateReady({ version: '1.5.0', notes: '' });
    await restartToUpdate();
    await settle();
    expect(store.getState().toasts.at(-1)).toMatchObject({
      title: "The update didn't start",
      body: 'No update is ready. Velmo will try again next time it starts.',
    });
  });
});
