// Runs inside the ostrane window for ostrane_speech_window.test.mjs: opens the
// file, says what speech the web view has, reads the page aloud from the View
// menu and reports "speech-done" with the toasts once the reading has ended
// (or, when it never began, once a note says why), and "speech-reading" when
// it begins.
const button = (text) => Array.from(document.querySelectorAll("button, [role=menuitem]")).find((b) => b.textContent.includes(text));
async function run() {
  const app = await poll(() => window.__ostrane && window.__ostrane.getState().ready && window.__ostrane);
  await app.actions.openPath(@FILE@);
  await poll(() => app.getState().active !== null);
  const synth = window.speechSynthesis;
  report("speech-web", { synthesis: !!synth, voices: synth ? synth.getVoices().filter((v) => v.localService).length : 0 });
  (await poll(() => document.querySelector('button[title="View options"]'))).click();
  // A short page can be read between two polls, so the store is watched.
  // Without a voice the reading never starts: a note ends the wait instead.
  let started = false;
  const ended = new Promise((resolve) => {
    app.subscribe((s, prev) => {
      if (s.reading && !started) {
        started = true;
        report("speech-reading", { page: s.reading.page });
      }
      if ((prev.reading && !s.reading) || (!started && s.toasts.length > prev.toasts.length)) resolve();
    });
  });
  (await poll(() => button("Read aloud from this page"))).click();
  await ended;
  report("speech-done", app.getState().toasts.map((t) => [t.title, t.body || null]));
}
