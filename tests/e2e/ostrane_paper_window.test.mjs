// Printing to PDF from the PDF editor's real window on paper that leaves no
// room to print, and a print the web view fails: each is answered with its
// reason, and the program goes on and still answers afterwards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { probeSource, realWindowFile, reported, writeAppSettings } from './support.mjs';

const buildDir = path.resolve(import.meta.dirname, process.env.VELMO_BUILD_DIR ?? '../../build');
const file = realWindowFile('ostrane-paper-window-', buildDir, 'ostrane');
const skip = file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');

test('paper without a printable area is refused, a failed print is reported, and the program goes on', { skip }, async () => {
  const { dir } = file;
  mkdirSync(path.join(dir, 'taken'));
  writeAppSettings(path.join(dir, 'config'), { onboarded: 1 }, 'ostrane');
  const probe = probeSource('ostrane_paper', { '@DIR@': dir }, 'ostrane');
  const window = await file.start({ probe, env: { OSTRANE_PERF_EXIT: undefined } });
  let ended = null;
  window.child.on('exit', (code, signal) => (ended = { code, signal }));

  const { refused, failed } = await reported(window.log, 'paper-refused', 120_000);
  const noRoom = 'The margins leave no room to print: left and right together must be less than the paper\'s width, and top and bottom together less than its height.';
  assert.deepEqual(refused, [noRoom, 'The paper has no size: its width and height must be more than 0 mm.', noRoom]);
  assert.equal(existsSync(path.join(dir, 'refused.pdf')), false);
  // The web view's own reason reaches the page.
  assert.match(failed, /^printing failed \(.*taken.*: Is a directory\)$/);

  const after = await reported(window.log, 'paper-after', 60_000);
  assert.deepEqual(after, { exists: [true] });
  assert.equal(ended, null, 'the program is still running');
});
