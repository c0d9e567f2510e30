// Usage: node bench/snap_search.mjs   — one snap search on a sheet near the segment limit.
//
// Builds the page's snap index for an A1 sheet (2384 × 1684 points) holding
// 599,000 segments — a dense grid of short lines, long lines across the sheet
// and diagonal hatching — then times searches at random points with the
// 12-pixel radius at zoom 1 and at the fitted zoom. The target is under 2 ms a
// search at the 95th percentile.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const root = path.resolve(import.meta.dirname, '..');
const web = path.join(root, 'velmo/ui/web');
const esbuild = createRequire(path.join(web, 'package.json'))('esbuild');

const out = mkdtempSync(path.join(tmpdir(), 'velmo-snap-bench-'));
const file = path.join(out, 'snap.mjs');
await esbuild.build({ entryPoints: [path.join(web, 'src/markup/snap.ts')], outfile: file, format: 'esm', bundle: true });
const { SnapIndex } = await import(pathToFileURL(file));
rmSync(out, { recursive: true, force: true });

const W = 2384;
const H = 1684;
const SEGMENTS = 599_000;

// A seeded generator, so every run measures the same sheet.
let seed = 7;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);

function sheet() {
  const segs = new Float32Array(SEGMENTS * 4);
  for (let k = 0; k < SEGMENTS; k++) {
    const x = random() * W;
    const y = random() * H;
    const kind = k % 10;
    let x2 = x + (random() - 0.5) * 12;
    let y2 = y + (random() - 0.5) * 12;
    if (kind === 0) [x2, y2] = [x + (random() - 0.5) * 800, y];
    else if (kind === 1) [x2, y2] = [x, y + (random() - 0.5) * 800];
    else if (kind === 2) [x2, y2] = [x + 30, y + 30];
    segs.set([x, y, x2, y2], k * 4);
  }
  return segs;
}

const segs = sheet();
let t = performance.now();
const index = new SnapIndex(segs, W, H);
const buildMs = performance.now() - t;

function percentiles(zoom, runs = 2000) {
  const times = [];
  let hits = 0;
  for (let i = 0; i < runs; i++) {
    const q = [random() * W, random() * H];
    t = performance.now();
    if (index.find(q, 12 / zoom)) hits++;
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  const at = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))].toFixed(3);
  return `zoom ${zoom}: median ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${at(1)} ms, ${hits}/${runs} caught`;
}

console.log(`index of ${index.size} segments built in ${buildMs.toFixed(0)} ms`);
// Warm the search up once before measuring.
percentiles(1, 200);
console.log(percentiles(1));
console.log(percentiles(0.5));
