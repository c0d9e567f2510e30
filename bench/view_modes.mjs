// Usage: node bench/view_modes.mjs [build-dir] [rounds]   — pictures after switching view modes.
//
// The real page in Debian's Chromium against the test host (velmo-test) on a
// 300-sheet A1 set: switches between the sheet view, the document view in its
// three layouts, the split view and the pages view, and reports for each
// switch two times, in the page's own clock from the switch:
//   pictures — the first frame in which every page in view of the new mode
//              shows a picture of its own page (a stand-in or its own);
//   sharp    — the first frame in which every page in view shows its own
//              picture at the size the mode asks for.
// The target is pictures within 300 ms of the switch.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { firstLine, launchChromium } from '../tests/e2e/support.mjs';

const root = path.resolve(import.meta.dirname, '..');
const build = path.resolve(root, process.argv[2] ?? 'build');
const TARGET_MS = 300;
const ROUNDS = Number(process.argv[3] ?? 3);

// [label, store patch or action run in the page, what is in view]
const SWITCHES = [
  ['document, single', { docView: true, layout: 'single', split: false }, 'document'],
  ['sheet', { docView: false }, 'sheet'],
  ['document, two', { docView: true, layout: 'two', split: false }, 'document'],
  ['document, cover', { docView: true, layout: 'cover', split: false }, 'document'],
  ['split view', { docView: true, layout: 'single', split: true }, 'document'],
  ['pages view', { pagesView: true }, 'pages'],
  ['back to document', { docView: true, layout: 'single', split: false }, 'document'],
  ['sheet again', { docView: false }, 'sheet'],
];

function run(cmd, args) {
  const done = spawnSync(cmd, args, { encoding: 'utf8' });
  if (done.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${done.stderr}`);
}

/**
 * Runs one switch in the page and checks every frame, in the page's own clock,
 * what the pages in view show: each must show a picture of its own page (its
 * document, its page uid), and for "sharp" its own picture at the wanted size.
 */
function switchAndWait(page, change, mode) {
  return page.evaluate(
    ({ change, mode }) =>
      new Promise((resolve) => {
        const { getState, setState, actions } = window.__velmo;
        const active = () => getState().docs.find((x) => x.id === getState().active);
        const inView = (el, box) => {
          const r = el.getBoundingClientRect();
          return r.width > 0 && r.bottom > box.top && r.top < box.bottom && r.right > box.left && r.left < box.right;
        };
        /** {pictures, sharp} of what is on screen now; both false while the mode has nothing in view. */
        const shows = () => {
          const d = active();
          if (mode === 'sheet') {
            const p = d.pages[d.page];
            const own = (el) => el && !el.hidden && el.dataset.picture?.startsWith(`${d.id}:${p.uid}:`);
            const main = document.querySelector('.sheet-picture[data-kind="main"]');
            const stand = document.querySelector('.sheet-picture[data-kind="standin"]');
            const sharp = own(main) && main.dataset.picture.startsWith(`${d.id}:${p.uid}:${p.rev}:`);
            return { pictures: own(main) || own(stand), sharp };
          }
          const pages = [];
          if (mode === 'document') {
            for (const pane of document.querySelectorAll('[data-testid="docview"], [data-testid="docview-second"]')) {
              const box = pane.getBoundingClientRect();
              for (const el of pane.querySelectorAll('.docview-page')) {
                if (!inView(el, box)) continue;
                const p = d.pages[Number(el.dataset.index)];
                const canvas = el.querySelector('canvas.docview-picture');
                const drawn = Number(el.dataset.uid) === p.uid && canvas && !canvas.hidden ? el.dataset.drawn : undefined;
                pages.push({ pictures: drawn !== undefined, sharp: drawn === `${p.rev}:${el.dataset.bitmap}` });
              }
            }
          } else {
            const view = document.querySelector('[data-testid="pages-view"]');
            const box = view?.getBoundingClientRect();
            for (const el of view?.querySelectorAll('.page-card') ?? []) {
              if (!inView(el, box)) continue;
              const p = d.pages[Number(el.dataset.card)];
              const canvas = el.querySelector('canvas');
              const shown = canvas && !canvas.hidden && canvas.dataset.picture?.startsWith(`${d.id}:${p.uid}:`);
              const own = shown && canvas.dataset.standin === undefined && canvas.dataset.picture.startsWith(`${d.id}:${p.uid}:${p.rev}:`);
              pages.push({ pictures: !!shown, sharp: !!own });
            }
          }
          return { pictures: pages.length > 0 && pages.every((x) => x.pictures), sharp: pages.length > 0 && pages.every((x) => x.sharp) };
        };
        const start = performance.now();
        let pictures = null;
        const tick = () => {
          const now = shows();
          const t = performance.now() - start;
          if (now.pictures && pictures === null) pictures = t;
          if (now.sharp) return resolve({ pictures: pictures ?? t, sharp: t });
          if (t > 20_000) return resolve({ pictures, sharp: null });
          requestAnimationFrame(tick);
        };
        if ('pagesView' in change) setState({ pagesView: true });
        else {
          setState({ pagesView: false, split: change.split ?? false, ...(change.layout && { docLayout: change.layout }) });
          actions.setDocView(change.docView, active().id);
        }
        requestAnimationFrame(tick);
      }),
    { change, mode },
  );
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (t) => (t === null ? 'none' : t.toFixed(1));

async function main() {
  const dir = mkdtempSync(path.join(tmpdir(), 'velmo-view-modes-'));
  const children = [];
  let browser;
  try {
    const config = path.join(dir, 'config');
    mkdirSync(path.join(config, 'com.quennid.velmo.test'), { recursive: true });
    writeFileSync(path.join(config, 'com.quennid.velmo.test', 'settings.json'), JSON.stringify({ checkUpdates: false, onboarded: 1 }));
    const set = path.join(dir, 'set-300-a1.pdf');
    run(path.join(build, 'make_fixture'), ['drawing-set', set, '300']);
    const host = spawn(path.join(build, 'velmo-test'), [], {
      env: { ...process.env, VELMO_TEST_HOST: '127.0.0.1:0', XDG_CONFIG_HOME: config, VELMO_TEST_VIEW: 'sheet' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    children.push(host);
    const base = await firstLine(host);
    browser = await launchChromium();
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    await page.goto(`${base}/`);
    await page.waitForFunction(() => window.__velmo?.getState().ready);
    await page.evaluate((p) => window.__velmo.actions.openPath(p), set);
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      return s.docs.find((d) => d.id === s.active)?.meta.load.state === 'ready';
    });
    await page.evaluate(() => window.__velmo.markup.setTool('select'));
    // The switches start from the sheet as the user sees it after opening: its own picture on screen.
    await page.waitForFunction(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      const p = d.pages[d.page];
      const main = document.querySelector('.sheet-picture[data-kind="main"]');
      return main && !main.hidden && main.dataset.picture?.startsWith(`${d.id}:${p.uid}:${p.rev}:`);
    }, null, { timeout: 120_000 });
    console.log(`pictures after a view switch, 300-sheet A1 set, ${ROUNDS} rounds (target: pictures within ${TARGET_MS} ms)`);
    console.log(`  ${'switch'.padEnd(22)} ${'pictures (ms)'.padEnd(16)} sharp (ms)`);
    const times = new Map(SWITCHES.map(([label]) => [label, { pictures: [], sharp: [] }]));
    let late = 0;
    for (let round = 0; round < ROUNDS; round++) {
      for (const [label, change, mode] of SWITCHES) {
        const t = await switchAndWait(page, change, mode);
        if (t.pictures === null || t.pictures > TARGET_MS) late += 1;
        if (t.pictures !== null) times.get(label).pictures.push(t.pictures);
        if (t.sharp !== null) times.get(label).sharp.push(t.sharp);
        console.log(`  ${`${label}${round ? ` (${round + 1})` : ''}`.padEnd(22)} ${ms(t.pictures).padEnd(16)} ${t.sharp === null ? 'not sharp' : ms(t.sharp)}`);
      }
    }
    console.log(`  median [min – max] over ${ROUNDS} rounds`);
    const spread = (xs) => (xs.length ? `${ms(median(xs))} [${ms(Math.min(...xs))} – ${ms(Math.max(...xs))}]` : 'none');
    for (const [label, t] of times) console.log(`  ${label.padEnd(22)} pictures ${spread(t.pictures).padEnd(28)} sharp ${spread(t.sharp)}`);
    console.log(late ? `  ${late} switch(es) over ${TARGET_MS} ms to the pictures` : `  every switch: pictures within ${TARGET_MS} ms`);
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
