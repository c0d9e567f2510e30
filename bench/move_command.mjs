// Usage: node bench/move_command.mjs [build-dir] [rounds]   — one move of 5,000 markups, end to end, without drawing.
//
// The real page in Debian's Chromium against the test host (velmo-test). An A1
// sheet gets 5,000 markups in one command (rectangles as in markup_page.mjs,
// then the mix of a marked-up floor plan); each round moves all of them in one
// command and takes the move back. For the move it prints the median and the
// spread over the rounds of:
// - the command alone: the page's send to the parsed reply (`engine.markupCmd`);
// - of that, the back end's answer (request sent to the first reply byte) and
//   the reply's transfer, from the browser's resource timing;
// - the merge of the reply into the page's document (`applyDelta`);
// - the whole: send, answer, parse and merge (target: well under 40 ms).
import path from 'node:path';
import { startSheetBench } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');
const rounds = Number(process.argv[3] ?? 9);
// The page's own view, as a page opened without a test view shows it.
const bench = await startSheetBench({ buildDir: build, prefix: 'velmo-move-bench-', view: null });
try {
  const { page } = bench;

  const mixes = {
    rectangles: (i) => ({ kind: 'rect', page: 0, geom: { t: 'rect', r: [60 + (i % 100) * 22, 60 + Math.floor(i / 100) * 30, 16, 20] }, style: {} }),
    'floor-plan mix': (i) => {
      const x = 80 + ((i * 37) % 2150), y = 80 + ((i * 53) % 1450);
      const poly = (pts) => ({ t: 'poly', pts });
      switch (i % 10) {
        case 0: case 1: return { kind: 'length', page: 0, geom: poly([[x, y], [x + 140, y + 35]]) };
        case 2: return { kind: 'area', page: 0, geom: poly([[x, y], [x + 90, y], [x + 90, y + 60], [x, y + 60]]) };
        case 3: return { kind: 'cloud', page: 0, geom: poly([[x, y], [x + 120, y], [x + 120, y + 70], [x, y + 70]]) };
        case 4: return { kind: 'rect', page: 0, geom: { t: 'rect', r: [x, y, 100, 50] } };
        case 5: return { kind: 'arrow', page: 0, geom: poly([[x, y], [x + 80, y + 40]]) };
        case 6: return { kind: 'text', page: 0, geom: { t: 'box', r: [x, y, 120, 30], tip: null, knee: null }, text: 'Check this opening against the door schedule' };
        case 7: return { kind: 'callout', page: 0, geom: { t: 'box', r: [x, y, 110, 30], tip: [x - 40, y + 60], knee: null }, text: 'Check this opening against the door schedule' };
        case 8: return { kind: 'note', page: 0, geom: { t: 'point', p: [x, y] }, comment: 'Fire rating missing' };
        default: return { kind: 'count', page: 0, geom: poly([[x, y], [x + 20, y + 10], [x + 40, y]]) };
      }
    },
  };

  for (const [name, make] of Object.entries(mixes)) {
    const result = await page.evaluate(
      async ({ source, rounds }) => {
        const { getState, engine, actions } = window.__velmo;
        const make = new Function(`return ${source}`)();
        const doc = getState().docs[0].id;
        const old = getState().docs[0].markups.map((m) => m.id);
        if (old.length) actions.applyDelta(doc, await engine.markupCmd(doc, { kind: 'delete', ids: old }));
        const drafts = Array.from({ length: 5000 }, (_, i) => make(i));
        actions.applyDelta(doc, await engine.markupCmd(doc, { kind: 'add', drafts }));
        const ids = getState().docs[0].markups.map((m) => m.id);
        const lastCommand = () => performance.getEntriesByType('resource').filter((e) => e.name.includes('/ipc/markup_cmd')).at(-1);
        const figures = { alone: [], answer: [], transfer: [], page: [], merge: [], whole: [] };
        let bytes = 0;
        for (let i = 0; i < rounds; i++) {
          performance.clearResourceTimings();
          const t0 = performance.now();
          const change = await engine.markupCmd(doc, { kind: 'move', ids, dx: 1, dy: 0 });
          const t1 = performance.now();
          actions.applyDelta(doc, change);
          const t2 = performance.now();
          const timing = lastCommand();
          figures.alone.push(t1 - t0);
          figures.merge.push(t2 - t1);
          figures.whole.push(t2 - t0);
          if (timing) {
            figures.answer.push(timing.responseStart - timing.requestStart);
            figures.transfer.push(timing.responseEnd - timing.responseStart);
            // Before the request and after the last byte: sending, decoding and parsing in the page.
            figures.page.push(t1 - t0 - (timing.responseEnd - timing.requestStart));
          }
          if (i === 0) bytes = JSON.stringify(change).length;
          actions.applyDelta(doc, await engine.markupCmd(doc, { kind: 'undo' }));
          await new Promise((r) => setTimeout(r, 50));
        }
        return { figures, bytes };
      },
      { source: make.toString(), rounds },
    );
    const stat = (list) => {
      if (!list.length) return 'n/a';
      const s = [...list].sort((a, b) => a - b);
      return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms (${s[0].toFixed(1)}–${s.at(-1).toFixed(1)})`;
    };
    const f = result.figures;
    console.log(`${name}, 5,000 moved in one command, a reply of ${(result.bytes / 1e6).toFixed(2)} MB, ${rounds} rounds:`);
    console.log(`  the move command alone: ${stat(f.alone)}`);
    console.log(`    of which the back end's answer: ${stat(f.answer)}; the reply's transfer: ${stat(f.transfer)}`);
    console.log(`    and the page's own part (sending, decoding, parsing): ${stat(f.page)}`);
    console.log(`  merging the reply (applyDelta): ${stat(f.merge)}`);
    console.log(`  send to merged: ${stat(f.whole)}`);
  }
} finally {
  await bench.close();
}
