import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OpenedDoc, PageInfo, SearchHit } from './engine';

type Store = typeof import('./store');
type Find = typeof import('./find');
type Ocr = typeof import('./ocr');
type Speech = typeof import('./speech');

let store: Store;
let find: Find;
let ocr: Ocr;
let speech: Speech;

/** Every command the scripted back end received, in order. */
let calls: { cmd: string; args: Record<string, unknown> }[];
/** The scripted back end: answers a command or throws its refusal. */
let backEnd: (cmd: string, args: Record<string, unknown>) => unknown;

const page = (uid: number, label: string | null = null): PageInfo => ({ uid, w: 2384, h: 1684, label, rev: 0 });

/** A search back end with one hit on each listed page. */
function searchOver(pageCount: number, hitPages: number[]) {
  return (cmd: string, args: Record<string, unknown>) => {
    if (cmd !== 'search') throw new Error(`unexpected command ${cmd}`);
    const from = args.from as number;
    const next = Math.min(pageCount, from + (args.count as number));
    const hits: SearchHit[] = hitPages
      .filter((p) => p >= from && p < next)
      .map((p) => ({ page: p, rects: [[10, 20, 30, 8]], before: 'door ', text: String(args.query), after: ' east' }));
    return { hits, next, total: pageCount };
  };
}

async function load() {
  const { vi } = await import('vitest');
  vi.resetModules();
  calls = [];
  backEnd = () => {
    throw new Error('no back end');
  };
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd, args = {}) => {
      calls.push({ cmd, args });
      return backEnd(cmd, args);
    },
    listen: async () => () => {},
  };
  store = await import('./store');
  find = await import('./find');
  ocr = await import('./ocr');
  speech = await import('./speech');
}

function openDoc(id: number, count: number, current = 0) {
  const pages = Array.from({ length: count }, (_, i) => page(100 + i, `A-${101 + i}`));
  const opened: OpenedDoc = { id, path: `/d/${id}.pdf`, name: `${id}.pdf`, pages, openMs: 1, encrypted: false, guard: null };
  store.setState((s) => ({ docs: [...s.docs, { ...store.newDocState(opened), page: current }], active: id }));
}

const findOf = (id: number) => find.findState(store.docById(id));
const toasts = () => store.getState().toasts.map((t) => [t.kind, t.title, t.body ?? null]);
const searchCalls = () => calls.filter((c) => c.cmd === 'search').map((c) => [c.args.from, c.args.count]);

beforeEach(load);
afterEach(() => {
  delete window.__SHELL__;
});

describe('runSearch', () => {
  it('reads a 45-sheet set in three calls of 20 pages and jumps to the first hit from the current sheet', async () => {
    openDoc(1, 45, 10);
    backEnd = searchOver(45, [3, 12, 41]);
    await find.runSearch('  A-101 ');
    expect(searchCalls()).toEqual([
      [0, 20],
      [20, 20],
      [40, 20],
    ]);
    const f = findOf(1)!;
    expect(f.query).toBe('A-101');
    expect(f.hits.map((h) => h.page)).toEqual([3, 12, 41]);
    expect([f.done, f.scanned, f.total]).toEqual([true, 45, 45]);
    // The jump came with the first chunk: page 12 is the first hit on or after sheet 10.
    expect(f.index).toBe(1);
    expect(store.docById(1)!.page).toBe(12);
  });

  it('sends the toggles as they were when the search started', async () => {
    openDoc(1, 5);
    store.setState({ findCase: true, findWord: true });
    backEnd = searchOver(5, []);
    await find.runSearch('Door');
    expect(calls[0].args).toMatchObject({ query: 'Door', matchCase: true, wholeWord: true });
    expect(findOf(1)!.opts).toEqual({ matchCase: true, wholeWord: true });
    expect(find.findStatus(findOf(1))).toBe('No matches');
  });

  it('a blank query clears the search without asking the back end', async () => {
    openDoc(1, 5);
    await find.runSearch('   ');
    expect(calls).toEqual([]);
    expect(findOf(1)).toBeNull();
  });

  it('a newer search ends the older one quietly', async () => {
    openDoc(1, 60);
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const plain = searchOver(60, [1, 30, 50]);
    backEnd = (cmd, args) => (args.query === 'old' && args.from === 20 ? gate.then(() => plain(cmd, args)) : plain(cmd, args));
    const old = find.runSearch('old');
    await new Promise((r) => setTimeout(r, 0));
    await find.runSearch('new');
    release();
    await old;
    expect(calls.filter((c) => c.args.query === 'old').map((c) => c.args.from)).toEqual([0, 20]);
    expect(findOf(1)!.query).toBe('new');
    expect(findOf(1)!.hits.map((h) => h.text)).toEqual(['new', 'new', 'new']);
  });

  it('a failed call shows "Search stopped" and marks the search done', async () => {
    openDoc(1, 30);
    backEnd = (cmd, args) => {
      if (args.from === 20) throw 'engine stopped';
      return searchOver(30, [2])(cmd, args);
    };
    await find.runSearch('x');
    expect(toasts()).toEqual([['error', 'Search stopped', 'engine stopped']]);
    expect(findOf(1)!.done).toBe(true);
    expect(findOf(1)!.hits).toHaveLength(1);
  });
});

describe('stepping through hits', () => {
  const state = (index: number, pages: number[]) => ({
    query: 'q',
    hits: pages.map((p) => ({ page: p, rects: [], before: '', text: 'q', after: '' })),
    done: true,
    scanned: 9,
    total: 9,
    index,
    opts: { matchCase: false, wholeWord: false },
  });
  it.each([
    [-1, 1, 4, [1, 4, 7], 1],
    [-1, 1, 8, [1, 4, 7], 0],
    [-1, -1, 0, [1, 4, 7], 0],
    [2, 1, 0, [1, 4, 7], 0],
    [0, -1, 0, [1, 4, 7], 2],
    [1, 1, 0, [1, 4, 7], 2],
  ])('from index %i by %i on sheet %i over %j goes to %i', (index, by, current, pages, want) => {
    expect(find.jumpTarget(state(index, pages), by as 1 | -1, current)).toBe(want);
  });

  it('without hits nothing happens', () => {
    expect(find.jumpTarget(state(-1, []), 1, 0)).toBeNull();
  });

  it('steps across sheets, wrapping at the end', async () => {
    openDoc(1, 9);
    backEnd = searchOver(9, [2, 5]);
    await find.runSearch('A-101');
    expect(store.docById(1)!.page).toBe(2);
    find.searchJump(1);
    expect(store.docById(1)!.page).toBe(5);
    find.searchJump(1);
    expect([findOf(1)!.index, store.docById(1)!.page]).toEqual([0, 2]);
    find.searchJump(-1);
    expect([findOf(1)!.index, store.docById(1)!.page]).toEqual([1, 5]);
  });
});

describe('find panel texts', () => {
  const base = { query: 'q', opts: { matchCase: false, wholeWord: false } };
  const hit = { page: 0, rects: [], before: '', text: 'q', after: '' };
  it.each([
    [{ hits: [], done: false, scanned: 20, total: 45, index: -1 }, 'Searching… 44%'],
    [{ hits: [hit, hit], done: false, scanned: 20, total: 45, index: -1 }, '– of 2+'],
    [{ hits: [hit, hit, hit], done: true, scanned: 45, total: 45, index: 1 }, '2 of 3'],
    [{ hits: [], done: true, scanned: 45, total: 45, index: -1 }, 'No matches'],
  ])('%j reads %j', (f, text) => {
    expect(find.findStatus({ ...base, ...f })).toBe(text);
  });

  it('Enter on the same query steps while it has hits, waits while it runs without, else searches', () => {
    const running = { ...base, hits: [], done: false, scanned: 0, total: 9, index: -1 };
    expect(find.enterAction(running, ' q ')).toBe('wait');
    expect(find.enterAction({ ...running, hits: [hit] }, 'q')).toBe('next');
    expect(find.enterAction({ ...running, done: true }, 'q')).toBe('run');
    expect(find.enterAction(running, 'other')).toBe('run');
    expect(find.enterAction(null, 'q')).toBe('run');
  });
});

describe('OCR runs', () => {
  const words = (uid: number) => [{ text: `W${uid}`, rect: [1, 2, 3, 4] }];

  it('stopped after two of five sheets sends nothing more, and tells so', async () => {
    openDoc(1, 5);
    let read = 0;
    backEnd = (cmd, args) => {
      if (cmd !== 'ocr_page') throw new Error(`unexpected ${cmd}`);
      read++;
      return words(args.uid as number);
    };
    const seen: [number, number][] = [];
    const outcome = await ocr.readSheets(1, [100, 101, 102, 103, 104], 'en', true, () => read >= 2, (p) => seen.push([p.done, p.total]), 1);
    await ocr.finishOcr(1, outcome);
    expect(calls.map((c) => [c.cmd, c.args.uid])).toEqual([
      ['ocr_page', 100],
      ['ocr_page', 101],
    ]);
    expect(calls[0].args).toMatchObject({ doc: 1, lang: 'en', skipIfText: true });
    expect(seen).toEqual([
      [0, 5],
      [1, 5],
    ]);
    expect(toasts()).toEqual([['info', 'Text recognition stopped', 'Nothing was changed.']]);
  });

  it('reads ahead several sheets, keeps their order, and starts none once stopped', async () => {
    openDoc(1, 5);
    const pending: (() => void)[] = [];
    // Replies come back last sheet first, each when the test lets it.
    backEnd = (_cmd, args) => new Promise((resolve) => pending.unshift(() => resolve(words(args.uid as number))));
    const seen: number[] = [];
    const run = ocr.readSheets(1, [100, 101, 102, 103, 104], null, false, () => seen.length >= 2, (p) => seen.push(p.done), 3);
    await Promise.resolve();
    expect(calls.map((c) => c.args.uid)).toEqual([100, 101, 102]);
    while (pending.length) pending.shift()!();
    const outcome = await run;
    expect(outcome).toEqual({ kind: 'stopped' });
    // Sheet 103 was started while sheet 101 was taken; 104 never was.
    expect(calls.map((c) => c.args.uid)).toEqual([100, 101, 102, 103]);
    expect(seen).toEqual([0, 1]);
  });

  it('readings taken out of turn still give the sheets in order, and a failure is the first in order', async () => {
    openDoc(1, 4);
    const replies: Record<number, unknown> = { 100: [], 101: words(101), 102: null, 103: words(103) };
    let delay = 40;
    backEnd = (_cmd, args) => new Promise((resolve) => setTimeout(() => resolve(replies[args.uid as number]), (delay -= 10)));
    const outcome = await ocr.readSheets(1, [100, 101, 102, 103], null, true, () => false, () => {}, 4);
    expect(outcome).toEqual({ kind: 'found', pages: [{ uid: 101, words: words(101) }, { uid: 103, words: words(103) }] });
    calls.length = 0;
    delay = 40;
    backEnd = (_cmd, args) =>
      new Promise((resolve, reject) => setTimeout(() => (args.uid === 103 ? reject('late sheet') : args.uid === 101 ? reject('early sheet') : resolve([])), (delay -= 10)));
    expect(await ocr.readSheets(1, [100, 101, 102, 103], null, true, () => false, () => {}, 4)).toEqual({ kind: 'failed', text: 'early sheet' });
  });

  it('sends the sheets that gave words as one text layer', async () => {
    openDoc(1, 3);
    const edits: unknown[] = [];
    backEnd = (cmd, args) => {
      if (cmd === 'ocr_page') return args.uid === 101 ? null : args.uid === 102 ? [] : words(args.uid as number);
      if (cmd === 'edit_pages') {
        edits.push(args.edit);
        return { meta: store.docById(1)!.meta, changed: [], removed: [], created: [], scales: [null, null, null] };
      }
      throw new Error(`unexpected ${cmd}`);
    };
    await ocr.finishOcr(1, await ocr.readSheets(1, [100, 101, 102], null, true, () => false, () => {}));
    expect(edits).toEqual([{ kind: 'addOcrText', pages: [{ uid: 100, words: words(100) }] }]);
    expect(toasts()).toEqual([
      ['success', 'Text recognised on 1 sheet', '1 words. Find them, copy them, and highlight, strike or underline them.'],
    ]);
  });

  it('a refused text layer is told with the back end\'s text', async () => {
    openDoc(1, 1);
    backEnd = (cmd) => {
      if (cmd === 'ocr_page') return words(100);
      throw 'unknown edit kind: addOcrText';
    };
    await ocr.finishOcr(1, await ocr.readSheets(1, [100], null, false, () => false, () => {}));
    expect(toasts()).toEqual([['error', 'Text recognition stopped', 'unknown edit kind: addOcrText']]);
  });

  it.each([
    [[null, null], 'Those sheets already have text', 'Untick "Skip sheets that already have text" to read them anyway.'],
    [[[], []], 'No text found', 'The sheets may be blank, or the writing too small or faint to read.'],
  ])('answers %j with %j', async (answers, title, body) => {
    openDoc(1, 2);
    let i = 0;
    backEnd = () => answers[i++];
    await ocr.finishOcr(1, await ocr.readSheets(1, [100, 101], null, true, () => false, () => {}));
    expect(toasts()).toEqual([['info', title, body]]);
  });

  it('a failed sheet stops the run with its text', async () => {
    openDoc(1, 2);
    backEnd = () => {
      throw 'Windows has no text recognition for that language. Add it in Settings > Time & language > Language.';
    };
    const outcome = await ocr.readSheets(1, [100, 101], 'xx', true, () => false, () => {}, 1);
    expect(outcome).toEqual({ kind: 'failed', text: 'Windows has no text recognition for that language. Add it in Settings > Time & language > Language.' });
    expect(calls).toHaveLength(1);
  });

  it.each([
    [['deu', 'eng'], 'en-GB', 'eng'],
    [['deu', 'eng'], 'de', 'deu'],
    [['fra', 'deu'], 'en', 'fra'],
    [[], 'en', null],
  ])('over %j with interface %j defaults to %j', (tags, ui, want) => {
    expect(ocr.defaultLanguage(tags.map((tag) => ({ tag, name: tag })), ui)).toBe(want);
  });

  it('the progress line counts from the sheet being read', () => {
    expect(ocr.progressText({ done: 0, total: 5 })).toBe('Reading sheet 1 of 5…');
    expect(ocr.progressText({ done: 5, total: 5 })).toBe('Reading sheet 5 of 5…');
  });
});

describe('reading aloud', () => {
  it('splits a 500-character page into chunks of at most 240, after sentence marks', () => {
    const sentence = 'Fire door D-12 is rated sixty minutes. ';
    const text = sentence.repeat(13).slice(0, 500);
    const out = speech.chunks(text);
    expect(out.every((c) => c.length >= 1 && c.length <= 240)).toBe(true);
    expect(out.slice(0, -1).every((c) => c.endsWith('.'))).toBe(true);
    expect(out.join(' ')).toBe(text.trim());
  });

  it('cuts a long text without marks at 240 characters', () => {
    const text = 'a'.repeat(250) + ' ' + 'b '.repeat(150);
    const out = speech.chunks(text.trim());
    expect(out[0]).toBe('a'.repeat(240));
    expect(out.every((c) => c.length <= 240)).toBe(true);
    expect(out.join('').replace(/\s/g, '')).toBe(text.replace(/\s/g, ''));
  });

  it.each([
    [[['en-US', false], ['de-DE', true], ['en-GB', true]], 'en', 2],
    [[['en-US', false], ['de-DE', true]], 'en', 0],
    [[['fr-FR', false], ['de-DE', true]], 'en', 0],
  ])('picks the voice of %j for %j', (list, ui, want) => {
    const voices = list.map(([lang, d]) => ({ lang: lang as string, default: d as boolean }));
    expect(speech.chooseVoice(voices, ui)).toBe(voices[want]);
  });

  it('without speech synthesis says read aloud is not available', async () => {
    openDoc(1, 1);
    const had = 'speechSynthesis' in window;
    expect(had).toBe(false);
    await speech.readAloud(1, 0);
    expect(toasts()).toEqual([['info', 'Read aloud is not available on this computer', null]]);
  });

  describe('without voices in the web view', () => {
    it("reads each chunk through the system's espeak-ng in the page's language", async () => {
      openDoc(1, 2);
      backEnd = (cmd, args) => {
        if (cmd === 'speech_available') return true;
        if (cmd === 'page_text') return ['First sheet.', 'Second: notes'][args.page as number];
        if (cmd === 'speak_text') return null;
        throw new Error(`unexpected ${cmd}`);
      };
      await speech.readAloud(1, 0);
      expect(calls.filter((c) => c.cmd === 'speak_text').map((c) => c.args)).toEqual(
        ['First sheet.', 'Second:', 'notes'].map((text) => ({ text, lang: navigator.language })),
      );
      expect(toasts()).toEqual([]);
      expect(store.getState().reading).toBeNull();
    });

    it('pausing stops the voice and resuming reads the same chunk again; stopping sends nothing more', async () => {
      openDoc(1, 1);
      const waiting: (() => void)[] = [];
      backEnd = (cmd) => {
        if (cmd === 'speech_available') return true;
        if (cmd === 'page_text') return 'One. Two.';
        if (cmd === 'speak_text') return new Promise((resolve) => waiting.push(() => resolve(null)));
        if (cmd === 'stop_speaking') return null;
        throw new Error(`unexpected ${cmd}`);
      };
      const reading = speech.readAloud(1, 0);
      await vi.waitFor(() => expect(waiting.length).toBe(1));
      speech.togglePause();
      expect(calls.at(-1)?.cmd).toBe('stop_speaking');
      waiting.shift()!(); // the stopped voice ends
      await Promise.resolve();
      expect(calls.filter((c) => c.cmd === 'speak_text').length).toBe(1);
      speech.togglePause();
      await vi.waitFor(() => expect(waiting.length).toBe(1));
      expect(calls.filter((c) => c.cmd === 'speak_text').map((c) => c.args.text)).toEqual(['One.', 'One.']);
      speech.stopReading();
      waiting.shift()!();
      await reading;
      expect(calls.filter((c) => c.cmd === 'speak_text').map((c) => c.args.text)).toEqual(['One.', 'One.']);
      expect(store.getState().reading).toBeNull();
    });

    it('a voice that fails says so once and ends the reading', async () => {
      openDoc(1, 1);
      backEnd = (cmd) => {
        if (cmd === 'speech_available') return true;
        if (cmd === 'page_text') return 'One. Two.';
        if (cmd === 'speak_text') throw 'espeak-ng could not read that aloud';
        throw new Error(`unexpected ${cmd}`);
      };
      await speech.readAloud(1, 0);
      expect(toasts()).toEqual([['error', "Couldn't read aloud", 'espeak-ng could not read that aloud']]);
      expect(store.getState().reading).toBeNull();
    });
  });

  describe('with the web view\'s voices', () => {
    const spokenNow: { text: string; lang: string }[] = [];
    let voices: { lang: string; default: boolean; localService: boolean; name: string }[] = [];
    beforeEach(() => {
      spokenNow.length = 0;
      class Utterance {
        voice: unknown = null;
        lang = '';
        onend: (() => void) | null = null;
        onerror: (() => void) | null = null;
        constructor(public text: string) {}
      }
      Object.assign(window, {
        SpeechSynthesisUtterance: Utterance,
        speechSynthesis: {
          getVoices: () => voices,
          addEventListener: () => {},
          speak: (u: Utterance) => {
            spokenNow.push({ text: u.text, lang: u.lang });
            queueMicrotask(() => u.onend?.());
          },
          cancel: () => {},
          pause: () => {},
          resume: () => {},
        },
      });
    });
    afterEach(() => {
      delete (window as { speechSynthesis?: unknown }).speechSynthesis;
      delete (window as { SpeechSynthesisUtterance?: unknown }).SpeechSynthesisUtterance;
    });

    it('without an offline voice tells how to add one', async () => {
      voices = [{ lang: 'en-US', default: true, localService: false, name: 'net' }];
      openDoc(1, 1);
      await speech.readAloud(1, 0);
      expect(toasts()).toEqual([
        ['info', 'No offline voice installed', 'Add one in your system settings, then try again.'],
      ]);
      expect(spokenNow).toEqual([]);
    });

    it('speaks every page from the first one asked, then ends', async () => {
      voices = [{ lang: 'en-GB', default: true, localService: true, name: 'local' }];
      openDoc(1, 3);
      backEnd = (cmd, args) => {
        if (cmd !== 'page_text') throw new Error(`unexpected ${cmd}`);
        return ['unused', 'Sheet  two.\n Doors: all', '  '][args.page as number];
      };
      await speech.readAloud(1, 1);
      expect(calls.map((c) => c.args.page)).toEqual([1, 2]);
      expect(spokenNow).toEqual([
        { text: 'Sheet two.', lang: 'en-GB' },
        { text: 'Doors:', lang: 'en-GB' },
        { text: 'all', lang: 'en-GB' },
      ]);
      expect(speech.spoken.slice(-3)).toEqual(['Sheet two.', 'Doors:', 'all']);
      expect(store.getState().reading).toBeNull();
    });
  });
});
