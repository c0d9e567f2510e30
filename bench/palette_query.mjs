// Usage: node bench/palette_query.mjs   — palette queries on a 300-sheet set.
//
// Ranks the whole command list and looks for sheet jumps in a set of 300
// sheets labelled A-101 … for every prefix of a few typed queries (as the
// palette does on each keystroke), then a 10,000-character query and one of
// blanks. The target is one frame (16 ms) a keystroke; the list's own work is
// a small part of that.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const root = path.resolve(import.meta.dirname, '..');
const web = path.join(root, 'velmo/ui/web');
const esbuild = createRequire(path.join(web, 'package.json'))('esbuild');

// The real command list needs a page to load into; its titles are what is ranked.
const out = mkdtempSync(path.join(tmpdir(), 'velmo-palette-bench-'));
const entry = path.join(out, 'entry.ts');
const file = path.join(out, 'palette.mjs');
const { writeFileSync } = await import('node:fs');
writeFileSync(
  entry,
  `export { paletteResults } from ${JSON.stringify(path.join(web, 'src/palette/rank.ts'))};\n` +
    `import { readFileSync } from 'node:fs';\n`,
);
await esbuild.build({ entryPoints: [entry], outfile: file, format: 'esm', bundle: true, platform: 'node' });
const { paletteResults } = await import(pathToFileURL(file));
rmSync(out, { recursive: true, force: true });

// The titles of the command list, read from its source so the bench needs no page.
const { readFileSync } = await import('node:fs');
const source = readFileSync(path.join(web, 'src/palette/commands.ts'), 'utf8');
const titles = [...source.matchAll(/title: '((?:[^'\\]|\\.)*)'|toolCommand\('[a-z]+', '((?:[^'\\]|\\.)*)'|dialog\('[a-z-]+', '((?:[^'\\]|\\.)*)'/g)].map(
  (m) => (m[1] ?? m[2] ?? m[3]).replace(/\\'/g, "'"),
);
const commands = titles.map((title, i) => ({ id: String(i), title }));
const pages = Array.from({ length: 300 }, (_, i) => ({ label: `${'ABCDEFGHIJ'[Math.floor(i / 30)]}-${101 + (i % 30)}` }));

function time(query, runs = 200) {
  const times = [];
  let shown = 0;
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    const r = paletteResults(query, commands, pages);
    times.push(performance.now() - t);
    shown = r.jumps.length + r.commands.length;
  }
  times.sort((a, b) => a - b);
  return { p50: times[runs >> 1], p99: times[Math.floor(runs * 0.99)], shown };
}

console.log(`${commands.length} commands, ${pages.length} sheets`);
for (const typed of ['sheet a-1', 'zoom to 200', 'rdo', 'export markups']) {
  let worst = 0;
  for (let n = 1; n <= typed.length; n++) worst = Math.max(worst, time(typed.slice(0, n)).p99);
  const last = time(typed);
  console.log(`${JSON.stringify(typed).padEnd(18)} worst keystroke p99 ${worst.toFixed(3)} ms, p50 ${last.p50.toFixed(3)} ms, ${last.shown} shown`);
}
for (const [what, query] of [['10,000 characters', 'x'.repeat(10_000)], ['blanks only', ' '.repeat(40)]]) {
  const r = time(query);
  console.log(`${what.padEnd(18)} p50 ${r.p50.toFixed(3)} ms, p99 ${r.p99.toFixed(3)} ms, ${r.shown} shown`);
}
