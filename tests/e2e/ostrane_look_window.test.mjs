// The PDF editor's window under Xvfb at 760 and 1600 px wide in the light and
// dark themes: the title bar, tabs and toolbar drawn in the theme's colours.
// The screenshots are kept when OSTRANE_LOOK_DIR names a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings, writePdf } from './support.mjs';

const win = realWindowFile('ostrane-look-', undefined, 'ostrane');
const skip = win.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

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
    writeAppSettings(path.join(win.dir, config), { onboarded: 1, theme }, 'ostrane');
    const files = [sheet(path.join(win.dir, 'site plan A1.pdf'), 1684, 2384), sheet(path.join(win.dir, 'report.pdf'), 595, 842)];
    const probe = probeSource('ostrane_look', { '@FILES@': JSON.stringify(files) }, 'ostrane');
    const window = await win.start({ probe, probeFile: `probe-${theme}.js`, log: `perf-${theme}.log`, config, env: { OSTRANE_PERF_EXIT: undefined } });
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
    assert.equal(await reported(window.log, 'look-ready'), theme === 'dark' ? 'dark' : '');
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
      // The toolbar's empty middle, and the canvas between the 168 px pages rail and the fitted page.
      const toolbarAt = at(width * 0.62, 70);
      assert.ok(close(toolbarAt, rgbOf(colours.toolbar)), `toolbar is ${hex(toolbarAt)}`);
      const canvasAt = at(180, 200);
      assert.ok(close(canvasAt, rgbOf(colours.canvas)), `canvas is ${hex(canvasAt)}`);
    }
}
