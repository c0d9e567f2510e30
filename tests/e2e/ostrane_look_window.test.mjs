// The PDF editor's window under Xvfb at 760 and 1600 px wide in the light and
// dark themes: the title bar, tabs and toolbar drawn in the theme's colours.
// The screenshots are kept when OSTRANE_LOOK_DIR names a folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { endWindowDisplay, startWindow, startWindowDisplay, testApp } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const program = path.join(buildDir, testApp('ostrane').program);
const skip = !existsSync(program) ? `no ${program}` : !process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus';
const children = [];
let dir;
let display;
before(async () => {
  if (!skip) ({ dir, display } = await startWindowDisplay('ostrane-look-', children));
});
after(() => endWindowDisplay(children, dir));

async function logged(log, label, limitMs = 30_000) {
  for (const end = Date.now() + limitMs; ; await new Promise((r) => setTimeout(r, 50))) {
    const lines = existsSync(log) ? readFileSync(log, 'utf8').split('\n') : [];
    const line = lines.find((l) => l.startsWith(`${label}\t`));
    if (line) return JSON.parse(line.split('\t')[2]);
    if (Date.now() > end) throw new Error(`no ${label} in the perf log:\n${lines.join('\n')}`);
  }
}

const hex = (rgb) => `#${rgb.map((v) => v.toString(16).padStart(2, '0')).join('')}`;
const close = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 6);
const rgbOf = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

const THEMES = {
  light: { toolbar: '#ffffff', canvas: '#e8e9ec' },
  dark: { toolbar: '#1c212c', canvas: '#0f1218' },
};

for (const [theme, colours] of Object.entries(THEMES)) {
  test(`the ${theme} theme at 760 and 1600 px`, { skip }, async () => {
    const config = `config-${theme}`;
    const settingsDir = path.join(dir, config, testApp('ostrane').identifier);
    mkdirSync(settingsDir, { recursive: true });
    writeFileSync(path.join(settingsDir, 'settings.json'), JSON.stringify({ onboarded: 1, theme }));
    const probe = readFileSync(path.join(import.meta.dirname, 'probes', 'ostrane_look_probe.js'), 'utf8');
    const window = await startWindow({ display, dir, children, probe, probeFile: `probe-${theme}.js`, log: `perf-${theme}.log`, config, app: 'ostrane', env: { OSTRANE_PERF_EXIT: undefined } });
    // One instance runs at a time: the next theme's window starts after this one ends.
    try {
      await shoot(window, theme, colours);
    } finally {
      const ended = new Promise((resolve) => window.child.once('exit', resolve));
      window.child.kill();
      await ended;
    }
  });
}

async function shoot(window, theme, colours) {
    assert.equal(await logged(window.log, 'look-ready'), theme === 'dark' ? 'dark' : '');
    for (const width of [760, 1600]) {
      await window.x('xdotool', ['windowsize', '--sync', window.id, String(width), '800']);
      await new Promise((r) => setTimeout(r, 800));
      const keep = process.env.OSTRANE_LOOK_DIR ? path.join(process.env.OSTRANE_LOOK_DIR, `ostrane-${theme}-${width}.png`) : undefined;
      const shot = await window.screenshot(keep);
      // The window's resize edges lie around the page.
      const edge = (shot.width - width) / 2;
      assert.ok(edge >= 0 && edge <= 8, `window ${shot.width} px wide for ${width}`);
      const at = (x, y) => shot.rgb(Math.round(edge + x), Math.round(edge + y));
      assert.ok(close(at(width * 0.6, 22), rgbOf('#181d28')), `title bar is ${hex(at(width * 0.6, 22))}`);
      // The toolbar's empty middle, and the canvas beside the fitted page.
      const toolbarAt = at(width * 0.62, 70);
      assert.ok(close(toolbarAt, rgbOf(colours.toolbar)), `toolbar is ${hex(toolbarAt)}`);
      const canvasAt = at(10, 200);
      assert.ok(close(canvasAt, rgbOf(colours.canvas)), `canvas is ${hex(canvasAt)}`);
    }
}
