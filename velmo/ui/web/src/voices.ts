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

/** The back end's speech commands with the question whether the system has a voice at all. */
export interface SystemSpeech extends SystemVoice {
  available(): Promise<boolean>;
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


/**
 * The web view's voice for the interface language, else the system's (also
 * where the web view has no speech at all, as WebKitGTK often has not); null
 * when neither has one, 'stale' when `stale()` turned true while asking.
 */
export async function chooseReader(system: SystemSpeech, stale: () => boolean): Promise<Reader | null | 'stale'> {
  const s = synth();
  const voices = s ? await offlineVoices(s) : [];
  if (stale()) return 'stale';
  const voice = chooseVoice(voices, navigator.language);
  if (s && voice) return webReader(s, voice);
  const available = await system.available().catch(() => false);
  if (stale()) return 'stale';
  return available ? systemReader(navigator.language || 'en', system) : null;
}

/** What the note says when `chooseReader` found no voice. */
export function noVoiceNote(): { title: string; body?: string } {
  if (!synth()) return { title: 'Read aloud is not available on this computer' };
  return { title: 'No offline voice installed', body: 'Add one in your system settings, then try again.' };
}

/** Where a reading stands, as the app's state holds it. */
export interface Reading {
  doc: number;
  page: number;
  paused: boolean;
}

/** What the reading loop needs of the app it reads in. */
export interface ReadingHost {
  system: SystemSpeech;
  /** The document's page count, or null once it is closed. */
  pageCount(doc: number): number | null;
  /** The page's text; a page that cannot be read is read as empty. */
  pageText(doc: number, page: number): Promise<string>;
  showPage(doc: number, page: number): void;
  reading(): Reading | null;
  setReading(reading: Reading | null): void;
  toast(kind: 'info' | 'error', title: string, body?: string): void;
  errText(e: unknown): string;
  /** Told each piece as it is handed to the voice. */
  spoke?(piece: string): void;
}

/**
 * Reading a document aloud, page after page, a sentence-sized piece at a time
 * so that pausing and stopping act at once. A newer reading or a stop
 * abandons the old loop.
 */
export function readingAloud(host: ReadingHost) {
  let generation = 0;
  let reader: Reader | null = null;

  function stop(): void {
    generation += 1;
    reader?.cancel();
    reader = null;
    synth()?.cancel();
    if (host.reading()) host.setReading(null);
  }

  async function start(doc: number, first: number): Promise<void> {
    stop();
    const gen = ++generation;
    const chosen = await chooseReader(host.system, () => gen !== generation);
    if (chosen === 'stale') return;
    if (!chosen) {
      const note = noVoiceNote();
      host.toast('info', note.title, note.body);
      return;
    }
    reader = chosen;
    const going = () => gen === generation && host.pageCount(doc) !== null;
    try {
      for (let page = first; going() && page < (host.pageCount(doc) ?? 0); page++) {
        host.setReading({ doc, page, paused: false });
        host.showPage(doc, page);
        const text = (await host.pageText(doc, page).catch(() => '')).replace(/\s+/g, ' ').trim();
        for (const piece of chunks(text)) {
          if (!going()) break;
          host.spoke?.(piece);
          await chosen.speak(piece);
        }
      }
    } catch (e) {
      if (gen === generation) host.toast('error', "Couldn't read aloud", host.errText(e));
    }
    if (gen === generation) {
      reader = null;
      host.setReading(null);
    }
  }

  function togglePause(): void {
    const r = host.reading();
    if (!r || !reader) return;
    if (r.paused) reader.resume();
    else reader.pause();
    host.setReading({ ...r, paused: !r.paused });
  }

  return { start, stop, togglePause };
}
