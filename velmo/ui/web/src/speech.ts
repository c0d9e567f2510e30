// Reading a document aloud with the web view's own voices, page after page,
// a sentence-sized chunk at a time so that pausing and stopping act at once.
// Where the web view has no voices, the system's espeak-ng reads instead.
import * as engine from './engine';
import { errText } from './engine';
import { docById, getState, setState, toast } from './store';
import { gotoPage } from './view';
import { chooseVoice, chunks, offlineVoices, synth, systemReader, webReader, type Reader } from './voices';

export { CHUNK_MAX, chooseVoice, chunks } from './voices';

const SPOKEN_KEPT = 50;

/** The last chunks spoken, newest last. */
export const spoken: string[] = [];

let generation = 0;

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
  return system ? systemReader(navigator.language || 'en', { speak: engine.speakText, stop: engine.stopSpeaking }) : null;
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

