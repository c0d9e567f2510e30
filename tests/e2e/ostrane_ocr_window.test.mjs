// The editor's text recognition in the real window under Xvfb: the scan offer
// over a scanned document, then the dialog's run and its result toast. The
// screenshots are kept when OSTRANE_LOOK_DIR names a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings } from './support.mjs';
import { writeScan } from './ostrane_ocr_scans.mjs';

const file = realWindowFile('ostrane-ocr-window-', undefined, 'ostrane');
const skip = file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');
const keep = (name) => (process.env.OSTRANE_LOOK_DIR ? path.join(process.env.OSTRANE_LOOK_DIR, name) : undefined);

/** Pixels of the accent blue (the offer's Recognise text button) in the bottom-centre strip. */
function bluePixelsNearBottomCentre(shot) {
  let blue = 0;
  for (let y = shot.height - 120; y < shot.height - 20; y++)
    for (let x = Math.round(shot.width / 2) - 300; x < Math.round(shot.width / 2) + 300; x++) {
      const [r, g, b] = shot.rgb(x, y);
      if (b > 200 && r < 90 && g < 140) blue++;
    }
  return blue;
}

test('the scan offer and the recognised pages in the real window', { skip }, async () => {
  const scan = writeScan(path.join(file.dir, 'scan.pdf'), 3);
  const probe = probeSource('ostrane_ocr', { '@FILE@': JSON.stringify(scan) }, 'ostrane');
  writeAppSettings(path.join(file.dir, 'config'), { onboarded: 1, theme: 'light' }, 'ostrane');
  const window = await file.start({ probe, env: { OSTRANE_PERF_EXIT: undefined } });
  try {
    await window.x('xdotool', ['windowsize', '--sync', window.id, '1400', '900']);
    assert.equal(await reported(window.log, 'ocr-offer', 60_000), true);
    const offer = await window.screenshot(keep('ostrane-ocr-offer.png'));
    const done = await reported(window.log, 'ocr-done', 120_000);
    assert.equal(done[0][0], 'Text recognised on 3 pages');
    const after = await window.screenshot(keep('ostrane-ocr-done.png'));
    // The offer's button sits at the bottom centre over the page; it is gone once used.
    assert.ok(bluePixelsNearBottomCentre(offer) > 1000, `${bluePixelsNearBottomCentre(offer)} blue pixels`);
    assert.equal(bluePixelsNearBottomCentre(after), 0);
  } finally {
    const ended = new Promise((resolve) => window.child.once('exit', resolve));
    window.child.kill();
    await ended;
  }
});
