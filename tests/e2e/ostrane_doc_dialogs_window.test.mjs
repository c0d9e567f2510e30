// The PDF editor's document dialogs in its real window under Xvfb: each is
// drawn as a card over the dimmed window, at its own width, with its texts.
// The screenshots are kept when OSTRANE_LOOK_DIR names a folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings, writePdf } from './support.mjs';

const win = realWindowFile('ostrane-doc-dialogs-', undefined, 'ostrane');
const skip = win.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

const DIALOGS = [
  ['protect', 500, 'Require a password to open'],
  ['optimize', 500, 'Fast web view'],
  ['properties', 500, 'Document properties'],
  ['sanitize', 520, 'Before you send a PDF outside'],
];

const brightness = ([r, g, b]) => (r + g + b) / 3;

for (const [name, width, text] of DIALOGS) {
  test(`the ${name} dialog in the window`, { skip }, async () => {
    const file = path.join(win.dir, 'report.pdf');
    const content = 'BT /F1 28 Tf 72 760 Td (Quarterly report) Tj ET';
    writePdf(file, [
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
      `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
      '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    ]);
    const probe = probeSource('ostrane_doc_dialogs', { '@FILE@': JSON.stringify(file), '@DIALOG@': JSON.stringify(name) }, 'ostrane');
    // The first-start guide has been seen.
    writeAppSettings(path.join(win.dir, 'config'), { onboarded: 1 }, 'ostrane');
    const window = await win.start({ probe, probeFile: `probe-${name}.js`, log: `perf-${name}.log`, env: { OSTRANE_PERF_EXIT: undefined } });
    try {
      await window.x('xdotool', ['windowsize', '--sync', window.id, '1280', '860']);
      const shown = await reported(window.log, 'dialog-shown');
      assert.equal(shown.name, name);
      assert.equal(Math.round(shown.w), width);
      assert.ok(shown.text.includes(text), shown.text);
      await new Promise((r) => setTimeout(r, 500));
      const keep = process.env.OSTRANE_LOOK_DIR ? path.join(process.env.OSTRANE_LOOK_DIR, `ostrane-dialog-${name}.png`) : undefined;
      const shot = await window.screenshot(keep);
      const edge = (shot.width - 1280) / 2;
      const at = (x, y) => shot.rgb(Math.round(edge + x), Math.round(edge + y));
      // Inside the card: its white surface; beside it: the window under the 40 % ink.
      const inside = at(shown.x + 12, shown.y + 12);
      const beside = at(Math.max(4, shown.x - 40), shown.y + shown.h / 2);
      assert.ok(brightness(inside) > 245, `card is ${inside}`);
      assert.ok(brightness(beside) < 180, `the window beside the card is ${beside}`);
    } finally {
      const ended = new Promise((resolve) => window.child.once('exit', resolve));
      window.child.kill();
      await ended;
    }
  });
}
