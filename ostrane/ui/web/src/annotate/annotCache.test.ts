import { beforeEach, describe, expect, it } from 'vitest';
import { ANNOT_PAGES_KEPT, forgetAnnots, pageAnnots } from './annotCache';
import { fakeShell } from '../testing/fakeShell';

// The engine's answer describes the page as it is when asked: `state` stands
// for the page's content, changed by the "edits" below.
let state = 'first';
let failNext = false;

beforeEach(() => {
  fakeShell.reset();
  forgetAnnots();
  state = 'first';
  failNext = false;
  fakeShell.answer('list_annots', (a) => {
    if (failNext) {
      failNext = false;
      throw 'engine stopped';
    }
    return [{ id: `${a.uid}:${state}`, kind: 'square', rect: [0, 0, 1, 1] }];
  });
});

const page = (rev: number, uid = 7) => ({ uid, rev, w: 595, h: 842 });
const ids = async (rev: number, uid = 7) => (await pageAnnots(1, page(rev, uid))).map((a) => a.id);

describe('the annotation lists kept per page revision', () => {
  it('asks once per revision and never answers a new revision with an older list', async () => {
    expect(await ids(1)).toEqual(['7:first']);
    expect(await ids(1)).toEqual(['7:first']);
    expect(fakeShell.called('list_annots')).toHaveLength(1);
    // An edit gives the page a new revision; the list kept for the old one is not used for it.
    state = 'moved';
    expect(await ids(2)).toEqual(['7:moved']);
    expect(fakeShell.called('list_annots')).toHaveLength(2);
    // Another document with the same page uid and revision is its own page.
    expect((await pageAnnots(2, page(2))).map((a) => a.id)).toEqual(['7:moved']);
    expect(fakeShell.called('list_annots')).toHaveLength(3);
  });

  it('forgets a failed listing, so the next view asks again', async () => {
    failNext = true;
    await expect(pageAnnots(1, page(1))).rejects.toBe('engine stopped');
    expect(await ids(1)).toEqual(['7:first']);
    expect(fakeShell.called('list_annots')).toHaveLength(2);
  });

  it(`keeps at most ${ANNOT_PAGES_KEPT} pages, dropping the oldest`, async () => {
    for (let uid = 0; uid <= ANNOT_PAGES_KEPT; uid++) await ids(1, uid);
    const asked = fakeShell.called('list_annots').length;
    await ids(1, ANNOT_PAGES_KEPT);
    expect(fakeShell.called('list_annots')).toHaveLength(asked);
    await ids(1, 0);
    expect(fakeShell.called('list_annots')).toHaveLength(asked + 1);
  });
});
