// The drawing app's page in Chromium: once against the real back end through
// the test host of `velmo-test`, once in browser preview (no desktop bridge)
// served by Vite.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { firstLine, launchChromium, startTestHost, stopChild } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const webDir = path.resolve(here, '../../velmo/ui/web');
const viteBin = path.join(webDir, 'node_modules/vite/bin/vite.js');

const stop = (child) => stopChild(child, { killAfterMs: 5000 });

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Collects console errors and uncaught page errors. */
function watchErrors(page) {
  const errors = [];
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  page.on('pageerror', (e) => errors.push(String(e)));
  return errors;
}

describe('page against the real back end', { skip: !existsSync(velmoTest) && `no ${velmoTest}` }, () => {
  let host;
  let browser;
  let base;
  let config;

  before(async () => {
    config = mkdtempSync(path.join(tmpdir(), 'velmo-page-'));
    // No update check reaches out from a test: the host's settings turn it off.
    ({ host, base } = await startTestHost({ config }));
    browser = await launchChromium();
  });

  after(async () => {
    await browser?.close();
    await stop(host);
    if (config) rmSync(config, { recursive: true, force: true });
  });

  it('renders, talks to the back end and refuses inline scripts', async () => {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    // The page's files are addressed relative to the page, so its address ends in "/".
    const response = await page.goto(base.endsWith('/') ? base : `${base}/`);
    assert.equal(response.status(), 200);
    assert.match(response.headers()['content-security-policy'] ?? '', /script-src 'self'/);

    await page.getByTestId('version').getByText('Version 0.2.1').waitFor();
    const facts = await page.evaluate(async () => ({
      rootChildren: document.getElementById('root').childElementCount,
      title: document.title,
      shell: typeof window.__SHELL__?.invoke === 'function' && typeof window.__SHELL__?.listen === 'function',
      label: window.__SHELL__?.label,
      stats: window.__vqstats,
      store: window.__velmo.getState().build,
      art: await new Promise((resolve) => {
        const img = document.querySelector('.start-art img');
        if (img.complete) resolve(img.naturalWidth);
        else img.addEventListener('load', () => resolve(img.naturalWidth), { once: true });
      }),
    }));
    assert.ok(facts.rootChildren > 0);
    assert.equal(facts.title, 'Velmo');
    assert.equal(facts.shell, true);
    assert.equal(facts.label, 'main');
    assert.deepEqual(facts.stats, { renders: 0, skipped: 0, bytes: 0 });
    assert.equal(facts.store.version, '0.2.1');
    assert.ok(facts.art > 0, 'the start illustration loads');
    for (const name of ['Minimise', 'Maximise', 'Close']) {
      assert.equal(await page.getByRole('button', { name, exact: true }).count(), 1, name);
    }
    assert.deepEqual(errors, []);

    // Refusals reach the page as the plain error text.
    const unknown = await page.evaluate(() =>
      window.__SHELL__.invoke('no_such_command').then(
        () => 'answered',
        (e) => e,
      ),
    );
    assert.equal(unknown, 'command no_such_command not found');

    await page.addScriptTag({ content: 'window.__inlineRan = true;' }).catch(() => {});
    assert.equal(await page.evaluate(() => window.__inlineRan), undefined);
    await page.close();
  });
});

describe('page in browser preview', () => {
  let server;
  let browser;
  let out;
  let base;

  before(async () => {
    // A fresh build of the current sources, served as the release would be.
    out = mkdtempSync(path.join(tmpdir(), 'velmo-web-'));
    const build = spawnSync(process.execPath, [viteBin, 'build', '--outDir', out, '--emptyOutDir', '--logLevel', 'error'], {
      cwd: webDir,
      encoding: 'utf8',
    });
    assert.equal(build.status, 0, build.stderr);
    const port = await freePort();
    server = spawn(
      process.execPath,
      [viteBin, 'preview', '--outDir', out, '--host', '127.0.0.1', '--port', String(port), '--strictPort'],
      { cwd: webDir, stdio: ['ignore', 'pipe', 'pipe'] },
    );
    await firstLine(server, 'vite preview');
    base = `http://127.0.0.1:${port}/`;
    for (;;) {
      try {
        if ((await fetch(base)).ok) break;
      } catch {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    browser = await launchChromium();
  });

  after(async () => {
    await browser?.close();
    await stop(server);
    if (out) rmSync(out, { recursive: true, force: true });
  });

  it('opens the sample sheets and draws their frame lines', async () => {
    const page = await browser.newPage();
    const errors = watchErrors(page);
    await page.goto(base);
    await page.getByTestId('version').getByText('Version 0.1.0').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Close', exact: true }).count(), 0);

    const got = await page.evaluate(async () => {
      const engine = window.__velmo.engine;
      const doc = await engine.openPdf('/drawings/Sample.pdf');
      const scale = 0.5;
      const pic = await engine.render(doc.id, 0, { scale, x: 0, y: 0, w: 2384 * scale, h: 1684 * scale }, 'main');
      const at = (x, y) => Array.from(pic.data.subarray((y * pic.width + x) * 4, (y * pic.width + x) * 4 + 4));
      const isWhite = (p) => p[0] === 255 && p[1] === 255 && p[2] === 255;
      // Any drawn pixel within 2 px of a page point scaled to the picture.
      const inked = (px, py) => {
        for (let dy = -2; dy <= 2; dy++)
          for (let dx = -2; dx <= 2; dx++) if (!isWhite(at(Math.round(px * scale) + dx, Math.round(py * scale) + dy))) return true;
        return false;
      };
      return {
        isImageData: pic instanceof ImageData,
        size: [pic.width, pic.height],
        frameLeft: inked(40, 800),
        frameTop: inked(1200, 40),
        roomEdge: inked(200, 500),
        margin: isWhite(at(5, 5)),
        roomInside: isWhite(at(160, 250)),
        stats: { ...window.__vqstats },
        shell: window.__SHELL__ === undefined,
      };
    });
    assert.deepEqual(got, {
      isImageData: true,
      size: [1192, 842],
      frameLeft: true,
      frameTop: true,
      roomEdge: true,
      margin: true,
      roomInside: true,
      stats: { renders: 1, skipped: 0, bytes: 8 + 1192 * 842 * 4 },
      shell: true,
    });
    assert.deepEqual(errors, []);

    // Without the policy header the same inline script does run.
    await page.addScriptTag({ content: 'window.__inlineRan = true;' });
    assert.equal(await page.evaluate(() => window.__inlineRan), true);
    await page.close();
  });
});
