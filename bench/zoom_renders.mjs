// Usage: node bench/zoom_renders.mjs [build-dir]   — render commands per settled wheel-zoom gesture.
//
// The real page in Debian's Chromium against the test host (velmo-test): opens
// a sheet, makes wheel-zoom gestures of several steps, waits until nothing is
// asked for a while, and counts the render commands the page sent during each
// gesture by kind, with their answers (drawn: a picture came back; skipped: the
// engine dropped it for a newer wanted set). A settled gesture should cost at
// most one main and one detail picture.
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { firstLine, launchChromium } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');

// Nothing asked or answered for this long after the last wheel step: settled.
// Well past the page's waits before a main (140 ms) and a detail (160 ms) picture.
const QUIET_MS = 1200;

// [label, wheel deltaY per step, steps, ms between steps]. A mouse wheel sends
// ±100 per notch; a quick spin is ~30 ms a notch, a slow one ~100 ms.
const GESTURES = [
  ['in, quick', -100, 5, 30],
  ['in, quick', -100, 5, 30],
  ['in, slow', -100, 4, 100],
  ['out, quick', 100, 5, 30],
  ['out, slow', 100, 4, 100],
  ['in, quick', -100, 8, 30],
  ['out, quick', 100, 12, 30],
];

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function run(cmd, args) {
  const done = spawnSync(cmd, args, { encoding: 'utf8' });
  if (done.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${done.stderr}`);
}

/** Every render command the page sends, with its kind and answer. */
function watchRenders(page) {
  const renders = [];
  const open = new Map();
  let last = Date.now();
  page.on('request', (req) => {
    if (!new URL(req.url()).pathname.endsWith('/ipc/render')) return;
    const { kind, region } = JSON.parse(req.postData() ?? '{}');
    const entry = { kind, px: region ? region.w * region.h : 0, answer: 'pending', at: Date.now() };
    renders.push(entry);
    open.set(req, entry);
    last = Date.now();
  });
  const settle = async (req, failed) => {
    const entry = open.get(req);
    if (!entry) return;
    open.delete(req);
    last = Date.now();
    if (failed) return void (entry.answer = 'failed');
    const res = await req.response();
    if (res?.ok()) entry.answer = 'drawn';
    else entry.answer = (await res?.json().catch(() => null)) === 'skipped' ? 'skipped' : 'failed';
    entry.ms = Date.now() - entry.at;
  };
  page.on('requestfinished', (req) => void settle(req, false));
  page.on('requestfailed', (req) => void settle(req, true));
  return {
    since: (n) => renders.slice(n),
    count: () => renders.length,
    /** Resolves once nothing has been in flight, started or answered for QUIET_MS since now. */
    async quiet() {
      const from = Date.now();
      while (open.size || Date.now() - Math.max(last, from) < QUIET_MS) await delay(50);
    },
  };
}

function tally(list) {
  const out = {};
  for (const r of list) {
    const k = (out[r.kind] ??= { asked: 0, drawn: 0, skipped: 0, failed: 0 });
    k.asked += 1;
    k[r.answer === 'pending' ? 'failed' : r.answer] += 1;
  }
  return out;
}

const show = (t, kind) => {
  const k = t[kind];
  return k ? `${k.asked} (${k.drawn} drawn, ${k.skipped} skip${k.failed ? `, ${k.failed} failed` : ''})` : '0';
};

async function measure(page, renders, file) {
  await page.evaluate((p) => window.__velmo.actions.openPath(p), file);
  await page.waitForFunction(() => {
    const c = document.querySelector('canvas[data-kind="main"]');
    return c && !c.hidden && !document.querySelector('.sheet-opening');
  });
  await renders.quiet();
  const box = await page.getByTestId('sheet-view').boundingBox();
  const [px, py] = [box.x + box.width * 0.4, box.y + box.height * 0.45];
  await page.mouse.move(px, py);

  console.log(`\n${path.basename(file)} (viewer ${Math.round(box.width)} × ${Math.round(box.height)})`);
  console.log(`  ${'gesture'.padEnd(24)} ${'zoom'.padEnd(15)} ${'main'.padEnd(26)} ${'detail'.padEnd(26)} ${'shown after'.padEnd(26)} other`);
  const shown = () =>
    page.evaluate(() => {
      const c = (kind) => document.querySelector(`canvas[data-kind="${kind}"]:not([hidden])`);
      return { main: Number(c('main')?.dataset.scale), detail: c('detail') ? Number(c('detail').dataset.scale) : null };
    });
  let over = 0;
  let unseen = 0;
  for (const [label, dy, steps, gap] of GESTURES) {
    const zoomOf = () => page.evaluate(() => window.__velmo.getState().docs.find((d) => d.id === window.__velmo.getState().active).view.zoom);
    const z0 = await zoomOf();
    const from = renders.count();
    for (let i = 0; i < steps; i++) {
      await page.mouse.wheel(0, dy);
      await delay(gap);
    }
    await renders.quiet();
    const z1 = await zoomOf();
    const t = tally(renders.since(from));
    const other = Object.keys(t).filter((k) => k !== 'main' && k !== 'detail');
    if ((t.main?.asked ?? 0) > 1 || (t.detail?.asked ?? 0) > 1) over += 1;
    const now = await shown();
    // A detail picture drawn in this gesture but hidden once it settled was work for nothing.
    const hidden = (t.detail?.drawn ?? 0) > 0 && now.detail === null;
    if (hidden) unseen += 1;
    const after = `main ×${now.main.toFixed(3)}, ${now.detail === null ? 'no detail' : `detail ×${now.detail.toFixed(3)}`}${hidden ? ' !' : ''}`;
    console.log(
      `  ${`${label}, ${steps} steps`.padEnd(24)} ${`${z0.toFixed(3)}→${z1.toFixed(3)}`.padEnd(15)} ` +
        `${show(t, 'main').padEnd(26)} ${show(t, 'detail').padEnd(26)} ${after.padEnd(26)} ${other.map((k) => `${k} ${show(t, k)}`).join(', ') || '-'}`,
    );
  }
  console.log(
    over
      ? `  ${over} of ${GESTURES.length} gestures asked for more than one main or one detail picture`
      : `  every gesture: at most one main and one detail picture`,
  );
  if (unseen) console.log(`  ! ${unseen} gesture(s) drew a detail picture that was hidden once settled (the new main picture was sharp enough)`);
}

async function main() {
  const dir = mkdtempSync(path.join(tmpdir(), 'velmo-zoom-renders-'));
  const children = [];
  let browser;
  try {
    const config = path.join(dir, 'config');
    mkdirSync(path.join(config, 'com.quennid.velmo.test'), { recursive: true });
    writeFileSync(path.join(config, 'com.quennid.velmo.test', 'settings.json'), JSON.stringify({ checkUpdates: false, onboarded: 1 }));
    const set = path.join(dir, 'set-300-a1.pdf');
    run(path.join(build, 'make_fixture'), ['drawing-set', set, '300']);
    const dense = path.join(dir, 'a1-dense.pdf');
    const pdfs = process.env.VELMO_BENCH_PDFS ?? path.join(build, 'bench-pdfs');
    if (existsSync(path.join(pdfs, 'a1-dense.pdf'))) copyFileSync(path.join(pdfs, 'a1-dense.pdf'), dense);
    else run(path.join(build, 'make_bench_pdfs'), [dir]);

    const host = spawn(path.join(build, 'velmo-test'), [], {
      env: { ...process.env, VELMO_TEST_HOST: '127.0.0.1:0', XDG_CONFIG_HOME: config, VELMO_TEST_VIEW: 'sheet' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    children.push(host);
    const base = await firstLine(host);
    browser = await launchChromium();
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    const renders = watchRenders(page);
    await page.goto(`${base}/`);
    await page.waitForFunction(() => window.__velmo?.getState().ready);
    console.log('render commands per wheel-zoom gesture, counted until nothing is asked for 1.2 s');
    for (const file of [set, dense]) {
      await measure(page, renders, file);
      await page.evaluate(() => {
        const { actions, getState } = window.__velmo;
        for (const d of getState().docs) actions.closeDoc(d.id, true);
      });
    }
  } finally {
    await browser?.close();
    for (const child of children) {
      if (child.exitCode !== null) continue;
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await gone;
    }
    rmSync(dir, { recursive: true, force: true });
  }
}

await main();
