import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshDoc } from '../base/actions';
import { startReading, stopReading } from './reading';
import { getState, resetStore, setState } from '../base/store';
import { docState } from '../testing/docs';
import { fakeShell } from '../testing/fakeShell';

const flush = async () => {
  for (let i = 0; i < 100; i++) await Promise.resolve();
};

/** The web view's speech service with the given voices; spoken texts are recorded and end at once. */
function fakeSynth(voices: { name: string; lang: string; default: boolean; localService: boolean }[]) {
  const spoken: string[] = [];
  const synth = {
    getVoices: () => voices,
    addEventListener: () => {},
    speak: (u: { text: string; voice: { name: string }; onend: () => void }) => {
      spoken.push(`${u.voice.name}: ${u.text}`);
      setTimeout(() => u.onend(), 0);
    },
    cancel: vi.fn(),
    pause: vi.fn(),
    resume: vi.fn(),
  };
  vi.stubGlobal('speechSynthesis', synth);
  vi.stubGlobal('SpeechSynthesisUtterance', class {
    voice: unknown = null;
    lang = '';
    onend: (() => void) | null = null;
    onerror: (() => void) | null = null;
    constructor(readonly text: string) {}
  });
  return spoken;
}

beforeEach(() => {
  resetStore();
  fakeShell.reset();
  setState({ docs: [freshDoc(docState(1, '/d/a.pdf', 3))], active: 1 });
  const texts: Record<number, string> = {
    100: 'First   page.\n It has two sentences!',
    101: '   ',
    102: `${'word '.repeat(60)}end; ${'x'.repeat(300)}`,
  };
  fakeShell.answer('page_text', (a) => ({ chars: texts[a.uid as number], boxes: [] }));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('reading aloud', () => {
  it('reads page after page in sentence pieces with a local voice of the interface language, skipping blank pages', async () => {
    const spoken = fakeSynth([
      { name: 'Remote', lang: 'en-US', default: true, localService: false },
      { name: 'Anna', lang: 'de-DE', default: true, localService: true },
      { name: 'Mary', lang: 'en-GB', default: false, localService: true },
    ]);
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-US');
    const pages: number[] = [];
    const unsubscribe = (await import('../base/store')).subscribe((s) => s.reading && pages.push(s.reading.page));
    await startReading(1, 0);
    unsubscribe();
    const long = 'word '.repeat(60).trim() + ' end;';
    expect(spoken).toEqual([
      'Mary: First page.',
      'Mary: It has two sentences!',
      `Mary: ${long.slice(0, 240).trim()}`,
      `Mary: ${long.slice(240).trim()}`,
      `Mary: ${'x'.repeat(240)}`,
      `Mary: ${'x'.repeat(60)}`,
    ]);
    expect([...new Set(pages)]).toEqual([0, 1, 2]);
    expect(getState().reading).toBeNull();
    expect(fakeShell.called('page_text').map((a) => a.uid)).toEqual([100, 101, 102]);
  });

  it('says so when neither the web view nor the system can speak', async () => {
    vi.stubGlobal('speechSynthesis', undefined);
    delete (window as { speechSynthesis?: unknown }).speechSynthesis;
    fakeShell.answer('speech_available', () => false);
    await startReading(1, 0);
    expect(getState().toasts.map((t) => t.title)).toEqual(['Read aloud is not available on this computer']);
    expect(fakeShell.called('speak_text')).toHaveLength(0);
  });

  it('reads with the system voice when the web view has no speech at all', async () => {
    vi.stubGlobal('speechSynthesis', undefined);
    delete (window as { speechSynthesis?: unknown }).speechSynthesis;
    vi.spyOn(navigator, 'language', 'get').mockReturnValue('de-CH');
    fakeShell.answer('speech_available', () => true);
    fakeShell.answer('speak_text', () => null);
    await startReading(1, 0);
    expect(getState().toasts).toEqual([]);
    expect(fakeShell.called('speak_text').slice(0, 2)).toEqual([
      { text: 'First page.', lang: 'de-CH' },
      { text: 'It has two sentences!', lang: 'de-CH' },
    ]);
    expect(fakeShell.called('speak_text')).toHaveLength(6);
    expect(getState().reading).toBeNull();
  });

  it('falls back to the system voice when the web view has none, and names the missing voice when neither has one', async () => {
    vi.useFakeTimers();
    fakeSynth([]);
    fakeShell.answer('speech_available', () => false);
    const none = startReading(1, 0);
    await vi.advanceTimersByTimeAsync(1000);
    await none;
    expect(getState().toasts.map((t) => [t.title, t.body])).toEqual([
      ['No offline voice installed', 'Add one in your system settings, then try again.'],
    ]);
    fakeShell.answer('speech_available', () => true);
    fakeShell.answer('speak_text', () => null);
    const system = startReading(1, 0);
    await vi.advanceTimersByTimeAsync(1000);
    await system;
    expect(fakeShell.called('speak_text')[0]).toEqual({ text: 'First page.', lang: expect.any(String) });
    expect(fakeShell.called('speak_text')).toHaveLength(6);
  });

  it('stops between pieces when asked, and a document closed meanwhile ends the reading', async () => {
    const spoken = fakeSynth([{ name: 'Mary', lang: 'en-GB', default: true, localService: true }]);
    const reading = startReading(1, 0);
    await flush();
    stopReading();
    await reading;
    expect(getState().reading).toBeNull();
    expect(spoken).toEqual(['Mary: First page.']);
    const closing = startReading(1, 1);
    await flush();
    setState({ docs: [], active: null });
    await closing;
    expect(getState().reading).toBeNull();
    // one piece of the third page went out before the close; its other three did not
    expect(spoken).toHaveLength(2);
  });
});
