// A text document set in the stand-in fonts that come from npm, printed to
// PDF in the editor's real window: poppler's pdffonts finds each shipped face
// embedded under its own name, and pdftotext reads the lines back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const file = realWindowFile('ostrane-doc-fonts-window-', buildDir, 'ostrane');
const skip = file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

// Family, and the PostScript name its regular face is embedded under.
const FAMILIES = [['Gelasio', 'Gelasio-Regular'], ['Libre Baskerville', 'LibreBaskerville-Regular'], ['Libre Franklin', 'LibreFranklin-Regular']];

/** pdffonts' table: each row's name (without the subset tag), type and whether it is embedded. */
function embeddedFonts(pdf) {
  const lines = execFileSync('pdffonts', [pdf], { encoding: 'utf8' }).split('\n').slice(2).filter(Boolean);
  return lines.map((line) => {
    const [name, ...rest] = line.split(/\s+/);
    const emb = rest.at(-5);
    return { name: name.replace(/^[A-Z]{6}\+/, ''), type: rest.slice(0, -6).join(' '), embedded: emb === 'yes' };
  });
}

test('printing lines set in the shipped stand-ins embeds each of their faces in the PDF', { skip }, async () => {
  const dest = path.join(file.dir, 'printed', 'fonts.pdf');
  const probe = probeSource('ostrane_doc_fonts', { '@DEST@': dest, '@FAMILIES@': JSON.stringify(FAMILIES.map(([family]) => family)) }, 'ostrane');
  // The welcome tour has been seen.
  writeAppSettings(path.join(file.dir, 'config'), { onboarded: 1 }, 'ostrane');
  const window = await file.start({ probe, env: { OSTRANE_PERF_EXIT: undefined } });

  const printed = await reported(window.log, 'doc-fonts-printed', 150_000);
  assert.deepEqual(printed.loaded, FAMILIES.map(([family]) => family), JSON.stringify(printed));
  assert.equal(printed.printed, true, JSON.stringify(printed.toasts));
  const fonts = embeddedFonts(dest);
  for (const [family, postscript] of FAMILIES) {
    const found = fonts.find((f) => f.name === postscript);
    assert.ok(found, `${family} is not in the PDF: ${JSON.stringify(fonts)}`);
    assert.equal(found.embedded, true, `${postscript} is not embedded`);
    assert.match(found.type, /TrueType/);
  }
  const text = execFileSync('pdftotext', [dest, '-'], { encoding: 'utf8' });
  for (const [family] of FAMILIES) assert.match(text, new RegExp(`A line set in ${family}`));
});
