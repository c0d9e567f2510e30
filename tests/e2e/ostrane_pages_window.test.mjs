// The PDF editor's pages rail and page organiser in the real window under
// Xvfb: the thumbnails drawn in the rail beside the page, then the organiser's
// grid of pages. The screenshots are kept when OSTRANE_LOOK_DIR names a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings, writePdf } from './support.mjs';

const file = realWindowFile('ostrane-pages-window-', undefined, 'ostrane');
const skip = file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

/** Twelve pages (A4, A1 and 36 x 24 in sheets), each with a large dark title and a thick frame. */
function writeDrawings(pdf) {
  const sizes = Array.from({ length: 12 }, (_, i) => [[595, 842], [1684, 2384], [2592, 1728]][i % 3]);
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${sizes.map((_, i) => `${3 + i * 2} 0 R`).join(' ')}] /Count 12 >>`];
  sizes.forEach(([w, h], i) => {
    const size = Math.round(w / 6);
    const content = `${w / 40} w 20 20 ${w - 40} ${h - 40} re S BT /F1 ${size} Tf 40 ${h - size - 40} Td (P${i + 1}) Tj ET`;
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}] /Contents ${4 + i * 2} 0 R /Resources << /Font << /F1 ${3 + 24} 0 R >> >> >>`,
      `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    );
  });
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>');
  writePdf(pdf, objects);
  return pdf;
}

/** Dark pixels in a region of the screenshot. */
function darkIn(shot, x0, y0, x1, y1) {
  let dark = 0;
  for (let y = y0; y < y1; y += 2) for (let x = x0; x < x1; x += 2) if (shot.gray(x, y) < 90) dark += 1;
  return dark;
}

test('the rail shows thumbnails beside the page, and the organiser a grid of them', { skip }, async () => {
  const pdf = writeDrawings(path.join(file.dir, 'drawings.pdf'));
  const probe = probeSource('ostrane_pages', { '@FILE@': JSON.stringify(pdf) }, 'ostrane');
  writeAppSettings(path.join(file.dir, 'config'), { onboarded: 1 }, 'ostrane');
  const window = await file.start({ probe, app: 'ostrane', env: { OSTRANE_PERF_EXIT: undefined } });
  await window.x('xdotool', ['windowsize', '--sync', window.id, '1400', '900']);
  const keep = (name) => (process.env.OSTRANE_LOOK_DIR ? path.join(process.env.OSTRANE_LOOK_DIR, name) : undefined);

  assert.ok((await reported(window.log, 'rail-ready', 30_000)) >= 4);
  const rail = await window.screenshot(keep('ostrane-rail.png'));
  const edge = Math.round((rail.width - 1400) / 2);
  // The rail's column (168 px, below the title bar and toolbar) holds thumbnails with their dark titles and frames.
  const inRail = darkIn(rail, edge + 20, edge + 140, edge + 150, edge + 600);
  assert.ok(inRail > 50, `dark pixels in the rail: ${inRail}`);
  // Right of the rail the page view's canvas begins.
  assert.ok(rail.gray(edge + 175, edge + 400) < 245, 'the page view starts beside the rail');

  assert.ok((await reported(window.log, 'organiser-ready', 30_000)) >= 8);
  const grid = await window.screenshot(keep('ostrane-organiser.png'));
  // Several columns of cells across the width, each with ink.
  const columns = [0.15, 0.35, 0.55, 0.75].map((f) => darkIn(grid, edge + Math.round(1400 * f) - 60, edge + 160, edge + Math.round(1400 * f) + 60, edge + 420));
  assert.ok(columns.filter((d) => d > 20).length >= 3, `ink per column: ${columns}`);
});
