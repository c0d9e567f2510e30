// Reading a drawing aloud with the web view's own voices, page after page;
// where the web view has no voices, the system's espeak-ng reads instead.
import * as engine from './engine';
import { errText } from './engine';
import { docById, getState, setState, toast } from './store';
import { gotoPage } from './view';
import { readingAloud } from './voices';

export { CHUNK_MAX, chooseVoice, chunks } from './voices';

const SPOKEN_KEPT = 50;

/** The last chunks spoken, newest last. */
export const spoken: string[] = [];

const aloud = readingAloud({
  system: { available: engine.speechAvailable, speak: engine.speakText, stop: engine.stopSpeaking },
  pageCount: (doc) => docById(doc)?.pages.length ?? null,
  pageText: (doc, page) => engine.pageText(doc, page),
  showPage: (doc, page) => {
    if (getState().active === doc) gotoPage(page);
  },
  reading: () => getState().reading,
  setReading: (reading) => setState({ reading }),
  toast: (kind, title, body) => toast(kind, title, body),
  errText,
  spoke: (chunk) => {
    spoken.push(chunk);
    if (spoken.length > SPOKEN_KEPT) spoken.splice(0, spoken.length - SPOKEN_KEPT);
  },
});

export const readAloud = aloud.start;
export const stopReading = aloud.stop;
export const togglePause = aloud.togglePause;

export function readFromHere(): void {
  const s = getState();
  const d = docById(s.active, s);
  if (d) void readAloud(d.id, d.page);
}
