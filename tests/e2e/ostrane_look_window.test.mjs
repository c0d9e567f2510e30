// The PDF editor's window under Xvfb at 760 and 1600 px wide in the light and
// dark themes: the title bar, tabs and toolbar drawn in the theme's colours.
// The screenshots are kept when OSTRANE_LOOK_DIR names a folder.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { endWindowDisplay, startWindow, startWindowDisplay, testApp, writePdf } from './support.mjs';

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

/** A page of the given size with a title and ruled lines, so that a drawn page is told from a blank one. */
function sheet(file, w, h) {
  const rules = Array.from({ length: 24 }, (_, i) => `72 ${h - 160 - i * 24} m ${w - 72} ${h - 160 - i * 24} l`).join(' ');
  const content = `0.6 w ${rules} S BT /F1 28 Tf 72 ${h - 110} Td (${path.basename(file, '.pdf')}) Tj ET`;
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
  return file;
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
    const files = [sheet(path.join(dir, 'site plan A1.pdf'), 1684, 2384), sheet(path.join(dir, 'report.pdf'), 595, 842)];
    const probe = readFileSync(path.join(import.meta.dirname, 'probes', 'ostrane_look_probe.js'), 'utf8').replace('@FILES@', JSON.stringify(files));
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
