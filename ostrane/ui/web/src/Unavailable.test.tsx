import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { App } from './App';
import { BUILT_DIALOGS } from './builtDialogs';
import { PageSetupDialog } from './docs/PageSetupDialog';
import { newDocument } from './docs/records';
import { setState } from './base/store';
import { renderFresh, type Mounted } from './testing/mount';

let host: HTMLDivElement;
let mounted: Mounted;

const shownDialogs = () =>
  Array.from(document.body.querySelectorAll('[aria-modal="true"]')).map((d) => d.querySelector('.modal-title')?.textContent ?? d.textContent);

beforeEach(async () => {
  ({ host } = mounted = await renderFresh(<App />, () => {
    setState({ ready: true });
  }));
});
afterEach(async () => {
  await mounted.unmount();
});

/** Every dialog name a view of the page shows itself for, read from the sources. */
function namesWithAView(): Map<string, string> {
  const src = import.meta.dirname;
  const found = new Map<string, string>();
  const patterns = [/dialog\s*[!=]==\s*'(\w+)'/g, /useDialogDoc\('(\w+)'\)/g, /_DIALOGS?\s*=\s*(?:new Set\()?\[([^\]]*)\]/g];
  const constants = /export const \w+_DIALOG\s*=\s*'(\w+)'/g;
  for (const file of readdirSync(src, { recursive: true }) as string[]) {
    if (!/\.tsx?$/.test(file) || /\.test\.tsx?$/.test(file) || file.includes('testing')) continue;
    const text = readFileSync(path.join(src, file), 'utf8');
    for (const pattern of [...patterns, constants])
      for (const m of text.matchAll(pattern))
        for (const name of m[1].match(/\w+/g) ?? []) if (!found.has(name)) found.set(name, file);
  }
  return found;
}

describe('dialogs this build has', () => {
  it('the page set-up of a rich-text document opens alone, without the "Not available yet" note over it', async () => {
    // The document view, which holds this dialog, stands beside the app as the page's start-up puts it.
    const docHost = document.body.appendChild(document.createElement('div'));
    const docRoot = createRoot(docHost);
    await act(async () => {
      docRoot.render(<PageSetupDialog record={newDocument('<p>Hello</p>', 'Letter')} />);
    });
    await act(async () => setState({ dialog: 'pageSetup' }));
    expect(shownDialogs()).toEqual(['Page setup']);
    await act(async () => docRoot.unmount());
    docHost.remove();
  });

  it('a dialog name without a view gets the note', async () => {
    await act(async () => setState({ dialog: 'noSuchDialog' }));
    expect(shownDialogs()).toEqual(['Not available yet']);
    expect(host.textContent).toContain("This version of Ostrane can't do that yet (noSuchDialog).");
  });

  it('every dialog a view shows itself for is counted as built', () => {
    const names = namesWithAView();
    // The scan itself finds the dialogs it should, the page set-up among them.
    for (const name of ['pageSetup', 'ocr', 'labels', 'protect', 'watermark', 'redactFind']) expect(names.has(name), name).toBe(true);
    const missing = [...names].filter(([name]) => !BUILT_DIALOGS.has(name)).map(([name, file]) => `${name} (${file})`);
    expect(missing).toEqual([]);
  });
});
