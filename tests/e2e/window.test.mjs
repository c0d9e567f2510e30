// The real velmo window on a virtual X display: the released and the test
// program each open their window; the test program also runs a probe inside
// its page (VELMO_TEST_PROBE) that reports through perf_report.
//
// The test starts its own Xvfb, one screen per program, so the 1440 × 900
// windows fit whatever display the run was given and no window manager
// moves, frames or minimises them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { parsePpm, reportedWithLabels, startXvfb, stopChild } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const PAGE = { width: 1440, height: 900 };
const MIN = { width: 500, height: 340 };

const run = promisify(execFile);

const stop = (child) => stopChild(child, { killAfterMs: 5000 });

/** One program's window: its X facts as the X tools report them. */
async function windowOf(child, display) {
  const x = (cmd, args, options = {}) =>
    run(cmd, args, { env: { ...process.env, DISPLAY: display }, maxBuffer: 64 << 20, ...options });
  const search = ['search', '--sync', '--onlyvisible', '--pid', String(child.pid)];
  const { stdout: found } = await x('xdotool', search, { timeout: 30_000 });
  const id = found.trim().split('\n')[0];
  const { stdout: props } = await x('xprop', ['-id', id]);
  const { stdout: info } = await x('xwininfo', ['-id', id]);
  const numbers = (name) => props.match(new RegExp(`^${name}\\(\\w+\\) = (.*)$`, 'm'))?.[1].split(', ').map(Number);
  const [, title] = props.match(/^_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$/m) ?? [];
  const [, minWidth, minHeight] = props.match(/program specified minimum size: (\d+) by (\d+)/) ?? [];
  return {
    id,
    title,
    width: Number(info.match(/Width: (\d+)/)[1]),
    height: Number(info.match(/Height: (\d+)/)[1]),
    min: { width: Number(minWidth), height: Number(minHeight) },
    motif: numbers('_MOTIF_WM_HINTS'),
    opaque: numbers('_NET_WM_OPAQUE_REGION'),
    // Every viewable window of the program, whatever its title.
    visible: async () => (await x('xdotool', search.filter((a) => a !== '--sync'))).stdout.trim().split('\n'),
    screenshot: async () => {
      const { stdout: ppm } = await x('import', ['-window', id, '-depth', '8', 'ppm:-'], { encoding: 'buffer' });
      assert.ok(/^P6\s+(\d+)\s+(\d+)\s+255\s/.test(ppm.subarray(0, 64).toString('latin1')), 'import wrote a binary PPM');
      return parsePpm(ppm);
    },
  };
}

const children = [];
let dir;
const releasedLog = () => path.join(dir, 'released-perf.log');
let server;
const serverRequests = [];
const programs = {};
let probe;

before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'velmo-window-'));
  server = http.createServer((req, res) => {
    serverRequests.push(req.url);
    res.end('<!doctype html><title>elsewhere</title>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const probeFile = path.join(dir, 'probe.js');
  const source = readFileSync(path.join(here, 'probes/window_probe.js'), 'utf8');
  writeFileSync(probeFile, source.replaceAll('@TARGET@', `http://127.0.0.1:${server.address().port}/`));

  const display = await startXvfb(children, 2);
  const log = path.join(dir, 'perf.log');
  // The released program gets the probe too: it must not run it.
  const cases = [
    ['velmo', `${display}.0`, { VELMO_TEST_PROBE: probeFile, VELMO_PERF_LOG: releasedLog() }],
    ['velmo-test', `${display}.1`, { VELMO_TEST_PROBE: probeFile, VELMO_PERF_LOG: log }],
  ];
  await Promise.all(
    cases.map(async ([name, screen, extra]) => {
      // Past the first-start guide, so the start screen shows.
      const appDir = path.join(dir, name, name === 'velmo' ? 'com.quennid.velmo' : 'com.quennid.velmo.test');
      mkdirSync(appDir, { recursive: true });
      writeFileSync(path.join(appDir, 'settings.json'), JSON.stringify({ onboarded: 1 }));
      const child = spawn(path.join(buildDir, name), [], {
        env: { ...process.env, DISPLAY: screen, GDK_SCALE: '1', XDG_CONFIG_HOME: path.join(dir, name), ...extra },
        stdio: ['ignore', 'ignore', 'inherit'],
      });
      children.push(child);
      programs[name] = await windowOf(child, screen);
    }),
  );
  probe = await reportedWithLabels(log, 'probe');
  // The labels as of the late line: the foreign frame had until then to get through.
  ({ detail: probe.late, labels: probe.labels } = await reportedWithLabels(log, 'probe-late'));
});

after(async () => {
  await Promise.all(children.reverse().map(stop));
  server?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

for (const name of ['velmo', 'velmo-test']) {
  test(`${name} opens one frameless "Velmo" window of 1440 × 900 with a 500 × 340 minimum`, async () => {
    const w = programs[name];
    assert.deepEqual(await w.visible(), [w.id]);
    assert.equal(w.title, 'Velmo');
    // GTK's client-side frame: the page area is the opaque region, the rest
    // an even margin of resize edges (and shadow, with a compositor).
    const [left, top, width, height] = w.opaque;
    assert.deepEqual({ width, height }, PAGE);
    assert.deepEqual([w.width - width, w.height - height], [2 * left, 2 * top]);
    assert.deepEqual({ width: w.min.width - 2 * left, height: w.min.height - 2 * top }, MIN);
    // No system frame: the window asks for no decorations (flag 2, value 0);
    // a decorated GTK window sets no such hint.
    assert.ok(w.motif && (w.motif[0] & 2) && w.motif[2] === 0, `_MOTIF_WM_HINTS ${w.motif}`);
  });
}

test('the released window shows the embedded page from the top edge of its page area', async () => {
  const { viewport, titlebar, start } = probe.detail;
  assert.deepEqual(viewport, { ...PAGE, ratio: 1 });
  assert.ok(titlebar && start, 'the page has its title bar and start area');
  assert.equal(titlebar.y, 0, 'the page draws the only title bar');

  const w = programs.velmo;
  const shot = await w.screenshot();
  assert.deepEqual([shot.width, shot.height], [w.width, w.height]);
  const [left, top] = w.opaque;
  const colours = new Set();
  for (let y = 0; y < PAGE.height; y += 3) for (let x = 0; x < PAGE.width; x += 3) colours.add(shot.rgb(left + x, top + y).join());
  assert.ok(colours.size > 100, `${colours.size} colours: the page is drawn, not blank`);

  // Each area shows mostly the colour the page gives it.
  for (const [what, area] of [['title bar', titlebar], ['start area', start]]) {
    const counts = new Map();
    for (let y = Math.ceil(area.y); y < area.y + area.height; y += 2)
      for (let x = Math.ceil(area.x); x < area.x + area.width; x += 2) {
        const colour = shot.rgb(left + x, top + y).join();
        counts.set(colour, (counts.get(colour) ?? 0) + 1);
      }
    const [most] = [...counts].sort((a, b) => b[1] - a[1])[0];
    assert.equal(`rgb(${most.replaceAll(',', ', ')})`, area.colour, what);
  }
});

test('the released program does not take the test probe', () => {
  // By now the released page has been drawn (above) for longer than the probe takes.
  assert.equal(existsSync(releasedLog()), false);
});

test('commands from the page round-trip, and the grant table refuses what it does not grant', () => {
  assert.deepEqual(probe.detail.buildInfo, { value: { flavour: 'direct', version: '0.2.1', updates: true } });
  assert.deepEqual(probe.late.minimize, { value: null });
  assert.deepEqual(probe.detail.maximize, { error: 'Command plugin:window|maximize not allowed by ACL' });
});

test('an inline script the page adds does not run', () => {
  assert.equal(probe.detail.inline.ran, false);
  assert.match(probe.detail.inline.violation, /^script-src/);
});

test('navigation to another origin is refused and nothing is fetched from there', () => {
  assert.match(probe.late.before, /^velmo:\/\/localhost\//);
  assert.equal(probe.late.after, probe.late.before);
  assert.deepEqual(serverRequests, []);
});

test('a frame of another origin reaches the channel but its call is not dispatched', () => {
  const { origin, bridge, result } = probe.detail.foreign;
  assert.equal(origin, 'null');
  assert.equal(bridge, false, 'frames get no bridge');
  assert.equal(result.status, 400);
  assert.equal(JSON.parse(result.body), "command perf_report refused: the caller is not the app's page");
  assert.ok(!probe.labels.includes('probe-foreign'), `logged: ${probe.labels}`);
});
