// Reading a document aloud with the web view's own voices, page after page,
// a sentence-sized chunk at a time so that pausing and stopping act at once.
// Where the web view has no voices, the system's espeak-ng reads instead.
import * as engine from './engine';
import { errText } from './engine';
import { docById, getState, setState, toast } from './store';
import { gotoPage } from './view';

/** Longest piece of text handed to the voice in one go. */
export const CHUNK_MAX = 240;
const SPOKEN_KEPT = 50;

/** The last chunks spoken, newest last. */
export const spoken: string[] = [];

let generation = 0;

/**
 * Sentence-sized pieces of a text: up to 240 characters that are no sentence
 * marks followed by any marks and white space, or a run of up to 240
 * characters without white space when nothing else fits.
 */
export function chunks(text: string): string[] {
  const pattern = /[^.!?;:]{1,240}[.!?;:]*\s*|\S{1,240}/gy;
  const out: string[] = [];
  let at = 0;
  while (at < text.length) {
    pattern.lastIndex = at;
    const m = pattern.exec(text);
    if (!m || !m[0]) {
      at++;
      continue;
    }
    const piece = m[0].trim();
    if (piece) out.push(piece);
    at = pattern.lastIndex;
  }
  return out;
}

const synth = (): SpeechSynthesis | null =>
  typeof window !== 'undefined' && 'speechSynthesis' in window ? window.speechSynthesis : null;

/** The voices of this computer, waiting up to a second for the list to arrive. */
async function offlineVoices(s: SpeechSynthesis): Promise<SpeechSynthesisVoice[]> {
  const local = () => s.getVoices().filter((v) => v.localService);
  if (local().length) return local();
  await new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, 1000);
    s.addEventListener(
      'voiceschanged',
      () => {
        clearTimeout(timer);
        resolve();
      },
      { once: true },
    );
  });
  return local();
}

export function chooseVoice<V extends { lang: string; default: boolean }>(voices: V[], uiLanguage: string): V | null {
  const prefix = (uiLanguage || 'en').slice(0, 2).toLowerCase();
  const fits = (v: V) => v.lang.toLowerCase().startsWith(prefix);
  return voices.find((v) => v.default && fits(v)) ?? voices.find(fits) ?? voices[0] ?? null;
}

/** What reads the chunks: the web view's voice or the system's. */
interface Reader {
  speak(text: string): Promise<void>;
  cancel(): void;
  pause(): void;
  resume(): void;
}

function webReader(s: SpeechSynthesis, voice: SpeechSynthesisVoice): Reader {
  return {
    speak: (text) =>
      new Promise((resolve) => {
        const u = new SpeechSynthesisUtterance(text);
        u.voice = voice;
        u.lang = voice.lang;
        u.onend = () => resolve();
        u.onerror = () => resolve();
        s.speak(u);
      }),
    cancel: () => s.cancel(),
    pause: () => s.pause(),
    resume: () => s.resume(),
  };
}

/**
 * espeak-ng cannot pause: pausing stops the chunk, and resuming reads that
 * chunk again from its start.
 */
export function systemReader(lang: string): Reader {
  let paused = false;
  let interrupted = false; // paused at some moment while the chunk was read
  let cancelled = false;
  let wake: (() => void) | null = null;
  const untilResumed = () => new Promise<void>((resolve) => (wake = resolve));
  return {
    async speak(text) {
      for (;;) {
        if (paused) await untilResumed();
        if (cancelled) return;
        interrupted = false;
        const failed = await engine.speakText(text, lang).then(
          () => null,
          (e) => e,
        );
        if (cancelled) return;
        if (failed !== null) throw failed;
        if (!interrupted) return;
      }
    },
    cancel() {
      cancelled = true;
      paused = false;
      engine.stopSpeaking();
      wake?.();
    },
    pause() {
      paused = true;
      interrupted = true;
      engine.stopSpeaking();
    },
    resume() {
      paused = false;
      const w = wake;
      wake = null;
      w?.();
    },
  };
}

let reader: Reader | null = null;

/** The web view's voice for the page's language, else the system's, else null (the note is shown). */
async function chooseReader(gen: number): Promise<Reader | null | 'stale'> {
  const s = synth();
  const voices = s ? await offlineVoices(s) : [];
  if (gen !== generation) return 'stale';
  const voice = chooseVoice(voices, navigator.language);
  if (s && voice) return webReader(s, voice);
  const system = await engine.speechAvailable().catch(() => false);
  if (gen !== generation) return 'stale';
  return system ? systemReader(navigator.language || 'en') : null;
}

export async function readAloud(docId: number, first: number): Promise<void> {
  stopReading();
  const gen = ++generation;
  const chosen = await chooseReader(gen);
  if (chosen === 'stale') return;
  if (!chosen) {
    if (!synth()) toast('info', 'Read aloud is not available on this computer');
    else toast('info', 'No offline voice installed', 'Add one in your system settings, then try again.');
    return;
  }
  reader = chosen;
  const going = () => gen === generation && !!docById(docId);
  try {
    for (let page = first; going() && page < (docById(docId)?.pages.length ?? 0); page++) {
      setState({ reading: { doc: docId, page, paused: false } });
      if (getState().active === docId) gotoPage(page);
      const text = (await engine.pageText(docId, page).catch(() => '')).replace(/\s+/g, ' ').trim();
      for (const chunk of chunks(text)) {
        if (!going()) break;
        spoken.push(chunk);
        if (spoken.length > SPOKEN_KEPT) spoken.splice(0, spoken.length - SPOKEN_KEPT);
        await chosen.speak(chunk);
      }
    }
  } catch (e) {
    if (gen === generation) toast('error', "Couldn't read aloud", errText(e));
  }
  if (gen === generation) {
    reader = null;
    setState({ reading: null });
  }
}

export function stopReading(): void {
  generation++;
  reader?.cancel();
  reader = null;
  synth()?.cancel();
  if (getState().reading) setState({ reading: null });
}

export function togglePause(): void {
  const r = getState().reading;
  if (!r || !reader) return;
  if (r.paused) reader.resume();
  else reader.pause();
  setState({ reading: { ...r, paused: !r.paused } });
}

export function readFromHere(): void {
  const s = getState();
  const d = docById(s.active, s);
  if (d) void readAloud(d.id, d.page);
}

