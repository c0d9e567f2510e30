// Reading a document aloud with the web view's own voices, page after page,
// a sentence-sized chunk at a time so that pausing and stopping act at once.
import * as engine from './engine';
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

function speak(s: SpeechSynthesis, text: string, voice: SpeechSynthesisVoice): Promise<void> {
  return new Promise((resolve) => {
    const u = new SpeechSynthesisUtterance(text);
    u.voice = voice;
    u.lang = voice.lang;
    u.onend = () => resolve();
    u.onerror = () => resolve();
    s.speak(u);
  });
}

export async function readAloud(docId: number, first: number): Promise<void> {
  const s = synth();
  if (!s) {
    toast('info', 'Read aloud is not available on this computer');
    return;
  }
  stopReading();
  const gen = ++generation;
  const voices = await offlineVoices(s);
  if (gen !== generation) return;
  const voice = chooseVoice(voices, navigator.language);
  if (!voice) {
    toast('info', 'No offline voice installed', 'Add one in Windows Settings › Time & language › Speech, then try again.');
    return;
  }
  const going = () => gen === generation && !!docById(docId);
  for (let page = first; going() && page < (docById(docId)?.pages.length ?? 0); page++) {
    setState({ reading: { doc: docId, page, paused: false } });
    if (getState().active === docId) gotoPage(page);
    const text = (await engine.pageText(docId, page).catch(() => '')).replace(/\s+/g, ' ').trim();
    for (const chunk of chunks(text)) {
      if (!going()) break;
      spoken.push(chunk);
      if (spoken.length > SPOKEN_KEPT) spoken.splice(0, spoken.length - SPOKEN_KEPT);
      await speak(s, chunk, voice);
    }
  }
  if (gen === generation) setState({ reading: null });
}

export function stopReading(): void {
  generation++;
  synth()?.cancel();
  if (getState().reading) setState({ reading: null });
}

export function togglePause(): void {
  const r = getState().reading;
  const s = synth();
  if (!r || !s) return;
  if (r.paused) s.resume();
  else s.pause();
  setState({ reading: { ...r, paused: !r.paused } });
}

export function readFromHere(): void {
  const s = getState();
  const d = docById(s.active, s);
  if (d) void readAloud(d.id, d.page);
}

