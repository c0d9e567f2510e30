// Usage: node bench/reply_memory.mjs [build-dir]   — the back end's memory under big replies and thumbnails.
//
// Drives velmo-test's test host (which runs as velmo-test-host, without GTK
// and WebKit, when that program is beside it) with the commands a page sends
// and reads the host's resident (VmRSS) and peak (VmHWM) memory from /proc:
//  1. 40 renders of a 6.8 MB region of the 36 × 24 in site plan, then close_pdf:
//     what stays after the replies were sent;
//  2. three passes of every thumbnail of a 300-sheet A1 set at the rail's
//     width (136 px), each pass in a fresh document: resident after each pass;
//  3. `mutool draw` of the same 300 thumbnails, its peak as the kernel counts
//     it (GNU time's maximum resident set), against our peak of pass 1
//     measured in a fresh host of its own.
// Target: our peak ≤ 2 × mutool's.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startTestHost, stopChild } from '../tests/e2e/support.mjs';
import { hostCall } from './host_call.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');
const RAIL_WIDTH = 136;
const work = mkdtempSync(path.join(tmpdir(), 'velmo-reply-memory-'));
const MiB = 1 << 20;

function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kib = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'))[1]);
  return { rss: kib('VmRSS') * 1024, peak: kib('VmHWM') * 1024 };
}
const mib = (bytes) => (bytes / MiB).toFixed(1);


async function withHost(run) {
  const { host, base } = await startTestHost({ dir: mkdtempSync(path.join(work, 'host-')), buildDir: build });
  try {
    return await run(base, host.pid);
  } finally {
    await stopChild(host);
  }
}

// Every page's thumbnail at the rail's width, four asked at a time like the rail.
async function thumbnailPass(base, file) {
  const opened = await hostCall(base, 'open_pdf', { path: file, password: null, markups: false });
  let next = 0;
  const worker = async () => {
    for (let i = next++; i < opened.pages.length; i = next++) {
      const p = opened.pages[i];
      const scale = RAIL_WIDTH / p.w;
      const region = { scale, x: 0, y: 0, w: RAIL_WIDTH, h: Math.ceil((p.h * RAIL_WIDTH) / p.w) };
      await hostCall(base, 'render', { doc: opened.id, page: i, region, kind: 'thumb' });
    }
  };
  await Promise.all([worker(), worker(), worker(), worker()]);
  await hostCall(base, 'close_pdf', { doc: opened.id });
  return opened.pages.length;
}

function mutoolPeak(file) {
  const done = spawnSync('/usr/bin/time', ['-f', '%M', 'mutool', 'draw', '-q', '-w', String(RAIL_WIDTH), '-F', 'pam', '-o', '/dev/null', file], {
    encoding: 'utf8',
  });
  if (done.status !== 0) throw new Error(`mutool draw: ${done.stderr}`);
  return Number(done.stderr.trim().split('\n').pop()) * 1024;
}

try {
  const plan = path.join(work, 'site-plan.pdf');
  const set = path.join(work, 'set-300-a1.pdf');
  execFileSync(path.join(build, 'make_fixture'), ['site-plan', plan]);
  execFileSync(path.join(build, 'make_fixture'), ['drawing-set', set, '300']);

  console.log('1. 40 renders of 6.8 MB (1700 × 1000 px) of the site plan');
  await withHost(async (base, pid) => {
    const opened = await hostCall(base, 'open_pdf', { path: plan, password: null, markups: false });
    const region = (i) => ({ scale: 150 / 72, x: (i % 3) * 1700, y: 0, w: 1700, h: 1000 });
    await hostCall(base, 'render', { doc: opened.id, page: 0, region: region(0), kind: 'main' });
    const before = memory(pid);
    for (let i = 1; i <= 40; i++) await hostCall(base, 'render', { doc: opened.id, page: 0, region: region(i), kind: 'main' });
    const after = memory(pid);
    await hostCall(base, 'close_pdf', { doc: opened.id });
    const closed = memory(pid);
    console.log(`   resident: ${mib(before.rss)} MiB after one, ${mib(after.rss)} after 40, ${mib(closed.rss)} after close_pdf`);
    console.log(`   grown by ${mib(closed.rss - before.rss)} MiB (40 replies: ${mib(40 * 1700 * 1000 * 4)} MiB)`);
  });

  console.log('2. three passes of 300 thumbnails, a fresh document each');
  await withHost(async (base, pid) => {
    const start = memory(pid);
    const line = [`start ${mib(start.rss)}`];
    for (let pass = 1; pass <= 3; pass++) {
      await thumbnailPass(base, set);
      line.push(`pass ${pass} ${mib(memory(pid).rss)}`);
    }
    console.log(`   resident (MiB): ${line.join(', ')}`);
  });

  console.log('3. peak for the 300 thumbnails, ours against mutool draw in the same run');
  const ours = await withHost(async (base, pid) => {
    const pages = await thumbnailPass(base, set);
    return { pages, ...memory(pid) };
  });
  const theirs = mutoolPeak(set);
  const ratio = ours.peak / theirs;
  console.log(`   ours: peak ${mib(ours.peak)} MiB for ${ours.pages} thumbnails; mutool draw: peak ${mib(theirs)} MiB`);
  console.log(`   ratio ours / mutool: ${ratio.toFixed(2)} (target ≤ 2.00: ${ratio <= 2 ? 'yes' : 'NO'})`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
