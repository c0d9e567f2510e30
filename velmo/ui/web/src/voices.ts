// Reading text aloud, shared by both apps: sentence-sized pieces, the choice
// of a voice, and the two readers: the web view's own voice, or the system's
// espeak-ng through the back end where the web view has none.

/** Longest piece of text handed to the voice in one go. */
export const CHUNK_MAX = 240;

/** The back end's speech commands. */
export interface SystemVoice {
  speak(text: string, lang: string): Promise<unknown>;
  stop(): void;
}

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

export const synth = (): SpeechSynthesis | null =>
  typeof window !== 'undefined' && 'speechSynthesis' in window ? window.speechSynthesis : null;

/** The voices of this computer, waiting up to a second for the list to arrive. */
export async function offlineVoices(s: SpeechSynthesis): Promise<SpeechSynthesisVoice[]> {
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
export interface Reader {
  speak(text: string): Promise<void>;
  cancel(): void;
  pause(): void;
  resume(): void;
}

export function webReader(s: SpeechSynthesis, voice: SpeechSynthesisVoice): Reader {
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
export function systemReader(lang: string, system: SystemVoice): Reader {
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
        const failed = await system.speak(text, lang).then(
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
      system.stop();
      wake?.();
    },
    pause() {
      paused = true;
      interrupted = true;
      system.stop();
    },
    resume() {
      paused = false;
      const w = wake;
      wake = null;
      w?.();
    },
  };
}

