// Reading aloud in the editor's real window under Xvfb: WebKitGTK brings no
// voice of its own here, so the page reads through the system voice
// (espeak-ng, writing into a sound file for the test to hear).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { probeSource, realWindowFile, reported, reportedWithLabels, writeAppSettings, writePdf } from './support.mjs';

const file = realWindowFile('ostrane-speech-window-', undefined, 'ostrane');
const espeak = ['/usr/bin/espeak-ng', '/usr/local/bin/espeak-ng'].find((p) => existsSync(p));
const skip = file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS ? 'no session bus' : !espeak ? 'espeak-ng is not installed' : null);

/** One A4 page with one line of `text`. */
function writeLine(pdf, text) {
  const content = `BT /F1 24 Tf 72 700 Td (${text}) Tj ET`;
  writePdf(pdf, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
}

test('the page is read aloud through espeak-ng', { skip: skip ?? false }, async () => {
  const pdf = path.join(file.dir, 'note.pdf');
  writeLine(pdf, 'Read this page aloud.');
  // espeak-ng as the window finds it on PATH: the real one, into a sound file, noting what it read.
  const bin = path.join(file.dir, 'bin');
  mkdirSync(bin);
  const heard = path.join(file.dir, 'heard.txt');
  const wav = path.join(file.dir, 'spoken.wav');
  writeFileSync(path.join(bin, 'espeak-ng'),
    `#!/bin/sh\ntext=$(cat)\nprintf '%s\\n' "$text" >> '${heard}'\nprintf '%s' "$text" | exec '${espeak}' "$@" -w '${wav}'\n`);
  chmodSync(path.join(bin, 'espeak-ng'), 0o755);
  writeAppSettings(path.join(file.dir, 'config'), { onboarded: 1 }, 'ostrane');
  const probe = probeSource('ostrane_speech', { '@FILE@': JSON.stringify(pdf) }, 'ostrane');
  const window = await file.start({ probe, env: { OSTRANE_PERF_EXIT: undefined, PATH: `${bin}:${process.env.PATH}` } });
  try {
    const web = await reported(window.log, 'speech-web', 60_000);
    assert.equal(web.voices, 0, 'this test is about a web view without voices');
    assert.deepEqual(await reported(window.log, 'speech-done', 60_000), []);
    assert.equal(readFileSync(heard, 'utf8'), 'Read this page aloud.\n');
    assert.equal(readFileSync(wav).subarray(0, 4).toString('latin1'), 'RIFF');
  } finally {
    const ended = new Promise((resolve) => window.child.once('exit', resolve));
    window.child.kill();
    await ended;
  }
});

test('with no voice anywhere, the page says "No offline voice installed" and never shows a reading', { skip: file.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS ? 'no session bus' : false) }, async () => {
  const pdf = path.join(file.dir, 'quiet.pdf');
  writeLine(pdf, 'Nobody reads this.');
  // A PATH on which no espeak-ng is found: the system has no voice either.
  const bin = path.join(file.dir, 'no-voice-bin');
  mkdirSync(bin, { recursive: true });
  writeAppSettings(path.join(file.dir, 'no-voice-config'), { onboarded: 1 }, 'ostrane');
  const probe = probeSource('ostrane_speech', { '@FILE@': JSON.stringify(pdf) }, 'ostrane');
  const window = await file.start({
    probe, probeFile: 'no-voice-probe.js', log: 'no-voice.log', config: 'no-voice-config',
    env: { OSTRANE_PERF_EXIT: undefined, PATH: bin },
  });
  try {
    const web = await reported(window.log, 'speech-web', 60_000);
    const { detail: done, labels } = await reportedWithLabels(window.log, 'speech-done', 60_000);
    assert.ok(!labels.includes('speech-reading'), `the reading began (web view: ${JSON.stringify(web)})`);
    assert.deepEqual(done.at(-1), web.synthesis
      ? ['No offline voice installed', 'Add one in your system settings, then try again.']
      : ['Read aloud is not available on this computer', null]);
  } finally {
    const ended = new Promise((resolve) => window.child.once('exit', resolve));
    window.child.kill();
    await ended;
  }
});
