// Usage: node bench/editor_palette.mjs   — the editor's palette, key to updated results.
//
// The editor's built page in Debian's Chromium (its browser stand-in answers
// the five documents it opens), the palette open: each query is typed a key
// at a time and the time from the key press to the frame that shows the new
// results is measured in the page's clock. The target is one frame, 16 ms,
// at the 95th percentile; the ratio printed is p95 against it.
import path from 'node:path';
import { startBuiltPage } from '../tests/e2e/support.mjs';

const TARGET_MS = 16;
const root = path.resolve(import.meta.dirname, '..');
const session = await startBuiltPage({
  dist: path.join(root, 'ostrane/ui/web/dist'),
  storageKey: 'ostrane.settings',
  appGlobal: '__ostrane',
  settings: { onboarded: 1 },
});
try {
  for (const n of [1, 2, 3, 4, 5]) await session.act((p) => window.__ostrane.actions.openPath(p), `/bench/doc-${n}-${n * 40}p.pdf`);
  await session.page.keyboard.press('Control+k');
  const box = session.page.getByLabel('Type a command or a page number');
  await box.waitFor();
  // Marks each key press; the next frame after the list changed closes the measurement.
  await session.act(() => {
    window.__paletteTimes = [];
    const list = document.querySelector('.palette-list');
    let pressed = null;
    document.addEventListener('keydown', () => (pressed = performance.now()), true);
    new MutationObserver(() => {
      if (pressed === null) return;
      const from = pressed;
      pressed = null;
      requestAnimationFrame(() => window.__paletteTimes.push(performance.now() - from));
    }).observe(list, { childList: true, subtree: true, characterData: true });
  });
  const queries = ['rotate pages', 'page 12', 'zoom', 'rdo', 'save a copy', 'go to 120', 'theme: dark'];
  for (let round = 0; round < 5; round++) {
    for (const q of queries) {
      for (const ch of q) await box.press(ch === ' ' ? 'Space' : ch);
      await box.fill('');
    }
  }
  const times = (await session.act(() => window.__paletteTimes)).sort((a, b) => a - b);
  const p = (f) => times[Math.min(times.length - 1, Math.floor(times.length * f))];
  console.log(`${times.length} keys with 5 documents open: p50 ${p(0.5).toFixed(1)} ms, p95 ${p(0.95).toFixed(1)} ms`);
  console.log(`ratio p95 / ${TARGET_MS} ms frame: ${(p(0.95) / TARGET_MS).toFixed(2)}`);
} finally {
  await session.close();
}
