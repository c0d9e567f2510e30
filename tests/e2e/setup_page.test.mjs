// The setup's page in Debian's Chromium against the setup's test host, and in
// its real window under a virtual display (screenshots of each screen).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { firstLine, launchChromium, parsePpm, startXvfb, stopChild, eventually } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const setup = path.join(buildDir, 'tallox_setup-test');
const shots = path.join(import.meta.dirname, 'test-results');
const licence = readFileSync(path.join(import.meta.dirname, '../../setup/licences/velmo.txt'), 'latin1');
const run = promisify(execFile);
let dir;
let browser;
let counter = 0;

before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'tallox-setup-page-'));
  mkdirSync(shots, { recursive: true });
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
});

function setupEnv(extra = {}) {
  const root = path.join(dir, `p${++counter}`);
  mkdirSync(path.join(root, 'home'), { recursive: true });
  mkdirSync(path.join(root, 'run'), { recursive: true, mode: 0o700 });
  const env = {
    ...process.env, HOME: path.join(root, 'home'), XDG_RUNTIME_DIR: path.join(root, 'run'),
    XDG_CONFIG_HOME: path.join(root, 'config'), ...extra,
  };
  for (const key of ['XDG_DATA_HOME', 'VELMO_TEST_HOST']) delete env[key];
  return { root, env };
}

/** The page from a fresh test host; `calls` counts the commands the page sends. */
async function openPage(args = [], routes = {}) {
  const { root, env } = setupEnv({ TALLOX_TEST_HOST: '127.0.0.1:0' });
  const host = spawn(setup, [`/testdir=${path.join(root, 'apps')}`, ...args], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const base = await firstLine(host, 'tallox_setup-test');
  const page = await browser.newPage();
  const calls = [];
  page.on('request', (r) => {
    const m = /\/ipc\/([^/?]+)$/.exec(r.url());
    if (m) calls.push(decodeURIComponent(m[1]));
  });
  for (const [command, handler] of Object.entries(routes)) await page.route(`**/ipc/${encodeURIComponent(command)}`, handler);
  await page.goto(`${base}/`);
  await page.locator('.card[aria-checked="true"]').waitFor();
  return { page, calls, root, close: async () => { await page.close(); await stopChild(host, { killAfterMs: 5000 }); } };
}

const focusedId = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.getAttribute('data-product') || document.activeElement?.getAttribute('aria-label'));
const inside = (page, id) => page.evaluate((d) => document.getElementById(d).contains(document.activeElement), id);

test('a rejected context preselects the drawing app; a preselected editor is checked and focused', { timeout: 60_000 }, async () => {
  const rejected = await openPage([], { context: (route) => route.fulfill({ status: 500, body: '"boom"' }) });
  try {
    assert.equal(await rejected.page.getAttribute('.card[aria-checked="true"]', 'data-product'), 'velmo');
    assert.equal(await focusedId(rejected.page), 'velmo');
    assert.equal(await rejected.page.textContent('#go-install'), 'Install Velmo');
    await rejected.page.keyboard.press('Enter');
    assert.equal(await rejected.page.textContent('[data-version]'), 'Velmo for Linux');
    assert.equal(await focusedId(rejected.page), 'install');
  } finally {
    await rejected.close();
  }
  const ostrane = await openPage(['/product=ostrane']);
  try {
    assert.equal(await focusedId(ostrane.page), 'ostrane');
    assert.equal(await ostrane.page.textContent('#go-install'), 'Install Ostrane');
    for (const key of ['ArrowLeft', 'ArrowDown', 'ArrowRight', 'ArrowUp']) {
      const before = await focusedId(ostrane.page);
      await ostrane.page.keyboard.press(key);
      assert.notEqual(await focusedId(ostrane.page), before, key);
    }
    await ostrane.page.click('#go-install');
    assert.equal(await ostrane.page.textContent('[data-version]'), 'Ostrane 0.1.3 for Linux');
  } finally {
    await ostrane.close();
  }
});

test('a double press on Install makes one call, and closing does nothing while it runs', { timeout: 60_000 }, async () => {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  const message = 'The Velmo installer stopped with code 1. If Velmo is open, close it and try again.';
  const s = await openPage([], {
    install: async (route) => {
      await held;
      await route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify(message) });
    },
    'plugin:window|close': (route) => route.fulfill({ status: 200, contentType: 'application/json', body: 'null' }),
  });
  try {
    await s.page.click('#go-install');
    await s.page.dblclick('#install');
    await s.page.locator('#s-progress').waitFor();
    assert.equal(await s.page.textContent('#status'), 'Unpacking Velmo');
    await s.page.click('#tb-close');
    await s.page.waitForTimeout(300);
    assert.equal(s.calls.filter((c) => c === 'install').length, 1);
    assert.equal(s.calls.filter((c) => c === 'plugin:window|close').length, 0);
    release();
    await s.page.locator('#s-error').waitFor();
    assert.equal(await s.page.textContent('#error-text'), message);
    assert.equal(await s.page.textContent('#h-error'), "Velmo didn't install");
    await s.page.click('#tb-close');
    await eventually(() => assert.equal(s.calls.filter((c) => c === 'plugin:window|close').length, 1));
  } finally {
    await s.close();
  }
});

test('Escape and Tab stay inside the drawers; the licence is the back end\'s text', { timeout: 60_000 }, async () => {
  const s = await openPage();
  try {
    await s.page.click('#compare-open');
    assert.equal(await focusedId(s.page), 'Close compare');
    for (const key of ['Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
      await s.page.keyboard.press(key);
      assert.ok(await inside(s.page, 'compare'), `${key} left the drawer`);
    }
    await s.page.keyboard.press('Escape');
    assert.ok(await s.page.locator('#compare').isHidden());
    assert.equal(await focusedId(s.page), 'compare-open');
    assert.equal(await s.page.getAttribute('#compare-open', 'aria-expanded'), 'false');
    await s.page.keyboard.press('Escape');  // nothing open: nothing happens
    assert.ok(await s.page.locator('#s-choose').isVisible());

    await s.page.click('#go-install');
    await s.page.click('#eula-open');
    await s.page.locator('#eula').waitFor();
    assert.equal(await s.page.evaluate(() => document.getElementById('eula-text').textContent), licence);
    for (let i = 0; i < 5; i++) {
      await s.page.keyboard.press('Tab');
      assert.ok(await inside(s.page, 'eula'));
    }
    await s.page.keyboard.press('Escape');
    assert.equal(await focusedId(s.page), 'eula-open');
  } finally {
    await s.close();
  }
});

test('installing through the page reaches the done screen, with the other app offered', { timeout: 120_000 }, async () => {
  const s = await openPage();
  try {
    await s.page.click('#go-install');
    await s.page.click('#install');
    await s.page.locator('#s-done').waitFor({ timeout: 60_000 });
    assert.equal(await s.page.textContent('#done-text'), 'Velmo is installed for your user account.');
    assert.equal(await s.page.textContent('#open-app'), 'Open Velmo');
    assert.ok(await s.page.locator('#cross').isVisible());
    assert.equal(await s.page.textContent('#cross-install'), 'Install Ostrane');
    // The chip on the (now hidden) choose screen is no longer hidden itself.
    assert.equal(await s.page.getAttribute('[data-installed="velmo"]', 'hidden'), null);
    assert.notEqual(await s.page.getAttribute('[data-installed="ostrane"]', 'hidden'), null);
    await s.page.click('#cross-install');
    assert.equal(await s.page.textContent('#h-confirm'), 'Install Ostrane');
    await s.page.click('#install');
    await s.page.locator('#s-done').waitFor({ timeout: 60_000 });
    assert.equal(await s.page.textContent('#done-text'), 'Ostrane is installed for your user account.');
    assert.equal(await s.page.textContent('#open-app'), 'Open Ostrane');
  } finally {
    await s.close();
  }
});

/** Share of the picture's pixels within `tolerance` of the colour. */
function share(picture, [r, g, b], tolerance = 24) {
  let hits = 0;
  const { width, height, rgb } = picture;
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const [pr, pg, pb] = rgb(x, y);
      if (Math.abs(pr - r) <= tolerance && Math.abs(pg - g) <= tolerance && Math.abs(pb - b) <= tolerance) hits++;
    }
  return hits / (width * height);
}

test('the real window: 720 × 480, shown once filled; the choice, licence, progress and done screens', { timeout: 180_000 }, async () => {
  const children = [];
  try {
    const display = await startXvfb(children);
    const { root, env } = setupEnv({ DISPLAY: display, GDK_SCALE: '1' });
    // The install call waits 2.5 s before it goes out, so the progress screen can be seen.
    const probe = path.join(root, 'probe.js');
    writeFileSync(probe, `(() => {
      const send = window.fetch.bind(window);
      window.fetch = (url, init) => String(url).endsWith('/install')
        ? new Promise((r) => setTimeout(r, 2500)).then(() => send(url, init)) : send(url, init);
    })();`);
    const child = spawn(setup, [`/testdir=${path.join(root, 'apps')}`], {
      env: { ...env, TALLOX_TEST_PROBE: probe }, stdio: ['ignore', 'ignore', 'inherit'],
    });
    children.push(child);
    const x = (cmd, args, options = {}) => run(cmd, args, { env: { ...process.env, DISPLAY: display }, timeout: 30_000, maxBuffer: 64 << 20, ...options });
    const { stdout } = await x('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(child.pid)]);
    const id = stdout.trim().split('\n')[0];
    // The window's own size: its X window less the even frame GTK draws
    // around a frameless window when no compositor runs.
    const [, width, height] = /Geometry: (\d+)x(\d+)/.exec((await x('xdotool', ['getwindowgeometry', id])).stdout).map(Number);
    const frame = (width - 720) / 2;
    assert.ok(frame >= 0 && frame <= 10, `window ${width}x${height}`);
    assert.equal(height - 2 * frame, 480);
    // The window's icon: the maker's graphite square at each of nine sizes,
    // its rounded corners clear.
    const icon = (await x('xprop', ['-id', id, '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON'])).stdout;
    const numbers = icon.slice(icon.indexOf('=') + 1).split(',').map((n) => Number(n.trim()));
    const sizes = [];
    for (let at = 0; at + 2 <= numbers.length;) {
      const [w, h] = [numbers[at], numbers[at + 1]];
      const pixels = numbers.slice(at + 2, at + 2 + w * h);
      sizes.push(`${w}x${h}`);
      assert.equal(pixels[(h >> 1) * w + 2] >>> 0, 0xff181d28, `${w}x${h}: graphite inside the left edge`);
      assert.equal(pixels[0] >>> 24, 0, `${w}x${h}: the corner is clear`);
      at += 2 + w * h;
    }
    assert.deepEqual(sizes, ['16x16', '20x20', '24x24', '32x32', '40x40', '48x48', '64x64', '128x128', '256x256']);
    const shot = async (name) => {
      await x('import', ['-window', id, path.join(shots, `setup-${name}.png`)]);
      return parsePpm((await x('import', ['-window', id, '-depth', '8', 'ppm:-'], { encoding: 'buffer' })).stdout);
    };
    const settle = () => new Promise((r) => setTimeout(r, 700));
    await settle();
    const choose = await shot('choose');
    assert.equal(choose.width, width);
    assert.ok(share(choose, [0xa4, 0x3e, 0x0c]) > 0.0005, 'Velmo\'s orange name is drawn');
    assert.ok(share(choose, [0x1e, 0x44, 0xd6]) > 0.0005, 'Ostrane\'s blue name is drawn');
    // Real key presses (XTEST) into the focused window, as a keyboard sends them.
    await x('xdotool', ['windowfocus', '--sync', id]);
    const key = async (k) => {
      await x('xdotool', ['key', k]);
      await new Promise((r) => setTimeout(r, 150));
    };
    await key('Return');  // the checked card: to the confirm screen
    await settle();
    await key('shift+Tab');
    await key('shift+Tab');  // Install → Back → Read the licence
    await key('Return');
    await settle();
    const eula = await shot('licence');
    assert.ok(share(eula, [0xf6, 0xf5, 0xf1], 4) > 0.05, 'the licence text sits on the paper colour');
    await key('Escape');
    await key('Tab');
    await key('Tab');  // Read the licence → Back → Install
    await key('Return');
    await settle();
    const progress = await shot('progress');
    assert.ok(share(progress, [0x18, 0x1d, 0x28], 8) > 0.0003, 'the progress bar is drawn');
    await new Promise((r) => setTimeout(r, 4000));
    const done = await shot('done');
    assert.ok(share(done, [0x17, 0x79, 0x4a]) > 0.003, 'the green done mark is drawn');

    // Close from the done screen: the setup ends and its clean-up child
    // removes the web view's data folder once the web processes are gone.
    const profile = path.join(env.XDG_RUNTIME_DIR, 'tallox-setup-webview');
    assert.ok(existsSync(profile), 'the web view keeps its data in the setup\'s folder');
    const ended = new Promise((resolve) => child.once('exit', resolve));
    await key('shift+Tab');
    await key('Return');
    assert.equal(await ended, 0);
    await eventually(() => assert.ok(!existsSync(profile), 'the data folder is removed'), 15_000);
  } finally {
    for (const child of children.reverse()) await stopChild(child, { killAfterMs: 5000 });
  }
});
