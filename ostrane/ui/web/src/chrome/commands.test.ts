import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshDoc } from '../base/actions';
import { commands, matchScore, paletteEntries } from './commands';
import { getState, resetStore, setState } from '../base/store';
import { docState } from '../testing/docs';

it.each([
  ['Rotate pages right', '', 0],
  ['Rotate pages right', 'rot', 0],
  ['Rotate pages right', 'pages', 7],
  ['Rotate pages right', 'rpr', 100 + 11],
  ['Rotate pages right', 'xyz', -1],
])('%s scores %s as %d', (title, query, score) => expect(matchScore(title, query)).toBe(score));

// The palette's rows in the order the user sees them with an empty query.
const LISTED = `open save save-as save-copy combine compare undo redo mode-read mode-edit mode-pages rotate-cw rotate-ccw
delete-pages duplicate insert-blank insert-file extract split protect optimize marks watermark export print properties
flatten background crop labels bookmark-add ocr trim attach redact redact-find redact-apply sanitize make-fillable
fill-details profile layout-single layout-two layout-cover night present read-aloud stop-reading close next-tab prev-tab
find first next-page prev-page last zoom-in zoom-out fit-width fit-page actual rail theme-light theme-sepia theme-contrast
ruler split bookmark-here blank-pages upright extract-pictures two-up four-up booklet email history shortcuts
reopen-closed reopen-tabs theme-dark theme-system welcome`.split(/\s+/);

describe('palette commands', () => {
  beforeEach(() => {
    resetStore();
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => setTimeout(() => f(0), 0));
  });

  it('lists every command in order, and only those without a document when none is open', () => {
    expect(commands.map((c) => c.id)).toEqual(LISTED);
    expect(paletteEntries('').map((e) => e.id)).toEqual(commands.filter((c) => !c.needsDoc).map((c) => c.id));
    setState({ docs: [freshDoc(docState(1, '/a.pdf', 40))], active: 1 });
    expect(paletteEntries('')).toHaveLength(commands.length);
  });

  it.each([['p 12'], ['page 12'], ['go to 12'], ['12'], ['  Page   12 ']])('offers "Go to page 12" for %j', (q) => {
    setState({ docs: [freshDoc(docState(1, '/a.pdf', 40))], active: 1 });
    expect(paletteEntries(q)[0].title).toBe('Go to page 12');
  });

  it('changes and stores the view choices it names', () => {
    setState({ docs: [freshDoc(docState(1, '/a.pdf', 4))], active: 1 });
    const run = (id: string) => commands.find((c) => c.id === id)!.run();
    run('layout-cover');
    run('night');
    run('ruler');
    run('zoom-in');
    run('fit-page');
    expect(getState()).toMatchObject({ layout: 'cover', night: true, ruler: true });
    expect(getState().docs[0]).toMatchObject({ zoom: 1.1, fit: 'page' });
  });
});
