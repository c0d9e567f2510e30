import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { expect, it, vi } from 'vitest';
import { later, loadDeferredParts } from './later';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

it('fetches a deferred part only once asked, then shows it with the props it was given', async () => {
  const load = vi.fn(async () => ({ Dialog: ({ title }: { title: string }) => <p role="dialog">{title}</p> }));
  const Dialog = later(load, (m) => m.Dialog);
  const host = document.createElement('div');
  const root = createRoot(host);
  await act(async () => root.render(<Dialog title="Settings" />));
  expect(load).not.toHaveBeenCalled();
  expect(host.innerHTML).toBe('');

  await act(async () => loadDeferredParts());
  await vi.waitFor(() => expect(host.querySelector('[role="dialog"]')?.textContent).toBe('Settings'));
  expect(load).toHaveBeenCalledTimes(1);
  act(() => root.unmount());
});

it('keeps a stand-in in place of a part until the deferred parts load', async () => {
  vi.resetModules();
  const fresh = await import('./later');
  const host = document.createElement('div');
  const root = createRoot(host);
  await act(async () =>
    root.render(
      <fresh.WhenDeferred standIn={<aside className="rail" />}>
        <aside className="rail">
          <p>Sheets</p>
        </aside>
      </fresh.WhenDeferred>,
    ),
  );
  expect(host.innerHTML).toBe('<aside class="rail"></aside>');
  await act(async () => fresh.loadDeferredParts());
  expect(host.querySelector('.rail p')?.textContent).toBe('Sheets');
  act(() => root.unmount());
});
