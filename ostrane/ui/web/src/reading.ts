// Reading the active document aloud, page after page, with a voice of this
// computer: the web view's own where it has one, else the system's through
// the back end. A newer reading or a stop abandons the old loop.
import { chooseVoice, chunks, offlineVoices, synth, systemReader, webReader, type Reader } from '@velmo/voices';
import { errText, invoke } from './bridge';
import { pageText } from './pageText';
import { activeDoc, docById, getState, jumpTo, setState, showToast } from './store';

let generation = 0;
let reader: Reader | null = null;

const systemVoice = {
  speak: (text: string, lang: string) => invoke('speak_text', { text, lang }),
  stop: () => void invoke('stop_speaking').catch(() => {}),
};

/** The web view's voice for the interface language, else the system's; null when there is none. */
async function chooseReader(): Promise<Reader | null> {
  const s = synth()!;
  const voice = chooseVoice(await offlineVoices(s), navigator.language || 'en');
  if (voice) return webReader(s, voice);
  const system = await invoke<boolean>('speech_available').catch(() => false);
  return system ? systemReader(navigator.language || 'en', systemVoice) : null;
}

export async function startReading(docId: number, first: number): Promise<void> {
  if (!synth()) {
    showToast('info', 'Read aloud is not available on this computer');
    return;
  }
  stopReading();
  const gen = ++generation;
  const chosen = await chooseReader();
  if (gen !== generation) return;
  if (!chosen) {
    showToast('info', 'No offline voice installed', 'Add one in your system settings, then try again.');
    return;
  }
  reader = chosen;
  const going = () => gen === generation && !!docById(docId);
  try {
    for (let page = first; going() && page < (docById(docId)?.pages.length ?? 0); page++) {
      setState({ reading: { doc: docId, page, paused: false } });
      jumpTo(docId, page);
      const info = docById(docId)!.pages[page];
      const text = (await pageText(docId, info).then((t) => t.chars, () => '')).replace(/\s+/g, ' ').trim();
      for (const piece of chunks(text)) {
        if (!going()) break;
        await chosen.speak(piece);
      }
    }
  } catch (e) {
    if (gen === generation) showToast('error', "Couldn't read aloud", errText(e));
  }
  if (gen === generation) {
    reader = null;
    setState({ reading: null });
  }
}

export function stopReading(): void {
  generation += 1;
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
  const doc = activeDoc();
  if (doc) void startReading(doc.id, doc.page);
}
