import { beforeEach, describe, expect, it } from 'vitest';
import { freshDoc } from '../base/actions';
import { followLink, linkTitle } from './PageLinks';
import { getState, onJump, resetStore, setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';

const doc = () => getState().docs[0];
const lastToast = () => getState().toasts[getState().toasts.length - 1];

beforeEach(() => {
  resetStore();
  fakeShell.reset();
  setState({ ready: true, docs: [freshDoc(docState(1, '/d/plan.pdf', 3))], active: 1 });
});

describe('page links', () => {
  it.each([
    [{ rect: [0, 0, 1, 1], page: null, uri: 'https://example.com/a' }, 'https://example.com/a'],
    [{ rect: [0, 0, 1, 1], page: 2, uri: null }, 'Go to page 3'],
  ] as const)('a link is titled by where it goes', (link, title) => {
    expect(linkTitle({ ...link, rect: [...link.rect] })).toBe(title);
  });

  it('a link to a page shows that page', () => {
    const jumps: [number, number][] = [];
    const stop = onJump((d, p) => jumps.push([d, p]));
    followLink(doc(), { rect: [0, 0, 1, 1], page: 1, uri: null });
    stop();
    expect(jumps).toEqual([[1, 1]]);
  });

  it('an address is opened only from the toast, and a refusal says why', async () => {
    fakeShell.answer('open_link', () => {
      throw 'only web and email links can be opened';
    });
    followLink(doc(), { rect: [0, 0, 1, 1], page: null, uri: 'https://example.com' });
    expect(fakeShell.called('open_link')).toEqual([]);
    const asked = lastToast();
    expect([asked.kind, asked.title, asked.body, asked.action?.label]).toEqual(['info', 'Open this link in your browser?', 'https://example.com', 'Open']);
    asked.action!.run();
    await new Promise((r) => setTimeout(r, 0));
    expect(fakeShell.called('open_link')).toEqual([{ uri: 'https://example.com' }]);
    expect([lastToast().kind, lastToast().title, lastToast().body]).toEqual(['error', "Couldn't open the link", 'only web and email links can be opened']);
  });
});
