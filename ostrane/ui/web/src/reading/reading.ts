// Reading the active document aloud, page after page, with a voice of this
// computer: the web view's own where it has one, else the system's through
// the back end (also when the web view has no speech at all).
import { readingAloud } from '@velmo/voices';
import { errText, invoke } from '../base/bridge';
import { pageText } from '../base/pageText';
import { activeDoc, docById, getState, jumpTo, setState, showToast } from '../base/store';

const aloud = readingAloud({
  system: {
    available: () => invoke<boolean>('speech_available'),
    speak: (text: string, lang: string) => invoke('speak_text', { text, lang }),
    stop: () => void invoke('stop_speaking').catch(() => {}),
  },
  pageCount: (doc) => docById(doc)?.pages.length ?? null,
  pageText: async (doc, page) => {
    const info = docById(doc)?.pages[page];
    return info ? (await pageText(doc, info)).chars : '';
  },
  showPage: jumpTo,
  reading: () => getState().reading,
  setReading: (reading) => setState({ reading }),
  toast: (kind, title, body) => showToast(kind, title, body),
  errText,
});

export const startReading = aloud.start;
export const stopReading = aloud.stop;
export const togglePause = aloud.togglePause;

export function readFromHere(): void {
  const doc = activeDoc();
  if (doc) void startReading(doc.id, doc.page);
}
