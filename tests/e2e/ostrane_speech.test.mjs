// The PDF editor's system voice through the real back end: whether espeak-ng
// is there, a sentence spoken by it (into a sound file here, so the test
// can hear it), a stop that ends a long text, and the argument errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { eventually, hostCommand, scratchSpace, startTestHost } from './support.mjs';

const space = scratchSpace('ostrane-speech-');
const espeak = ['/usr/bin/espeak-ng', '/usr/local/bin/espeak-ng'].find((p) => existsSync(p));

/** The editor's test host with `PATH` as given. */
async function startHost(PATH) {
  const user = space.freshUser('ostrane', { XDG_RUNTIME_DIR: undefined, PATH });
  const { host, base } = await startTestHost({ dir: user.home, config: user.env.XDG_CONFIG_HOME, app: 'ostrane', settings: null, env: user.env });
  space.children.push(host);
  const call = (cmd, a = {}) => hostCommand(base, cmd, a);
  const refused = (cmd, a = {}) => hostCommand(base, cmd, a).then((v) => assert.fail(`${cmd} answered ${JSON.stringify(v)}`), (e) => e);
  return { call, refused };
}

/**
 * A folder holding an `espeak-ng` that runs the real one with the arguments it
 * was given, writing the speech to `wav` instead of the sound card, and notes
 * its arguments in `args`.
 */
function speakingIntoFile() {
  const dir = space.tempDir();
  const wav = path.join(dir, 'spoken.wav');
  const args = path.join(dir, 'args');
  const program = path.join(dir, 'espeak-ng');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$@" > '${args}'\nexec '${espeak}' "$@" -w '${wav}'\n`);
  chmodSync(program, 0o755);
  return { dir, wav, args };
}

test('the system voice speaks a sentence with the voice of its language', { skip: espeak ? false : 'espeak-ng is not installed' }, async () => {
  const voice = speakingIntoFile();
  const host = await startHost(`${voice.dir}:/usr/bin:/bin`);
  assert.equal(await host.call('speech_available'), true);
  assert.equal(await host.call('speak_text', { text: 'Page one. The quick brown fox.', lang: 'en-GB' }), null);
  const wav = readFileSync(voice.wav);
  assert.equal(wav.subarray(0, 4).toString('latin1'), 'RIFF');
  assert.equal(wav.subarray(8, 12).toString('latin1'), 'WAVE');
  // Half a second of speech at least, far more than a header.
  assert.ok(wav.length > 11025, `only ${wav.length} bytes were spoken`);
  assert.deepEqual(readFileSync(voice.args, 'utf8').split('\n').slice(0, 3), ['--stdin', '-v', 'en-gb']);
  // A tag that is no language never reaches the command line as an option.
  assert.equal(await host.call('speak_text', { text: 'Hello.', lang: '--help' }), null);
  assert.deepEqual(readFileSync(voice.args, 'utf8').split('\n').slice(0, 3), ['--stdin', '-v', 'en']);
});

test('the real espeak-ng answers with no sound card, and a stop ends a long text', { skip: espeak ? false : 'espeak-ng is not installed' }, async () => {
  const host = await startHost(`${path.dirname(espeak)}:/bin`);
  assert.equal(await host.call('speech_available'), true);
  assert.equal(await host.call('speak_text', { text: 'Hello.', lang: 'en' }), null);

  // A voice that never ends by itself: only the stop can answer the call.
  const dir = space.tempDir();
  const started = path.join(dir, 'started');
  writeFileSync(path.join(dir, 'espeak-ng'), `#!/bin/sh\n: > '${started}'\nexec sleep 600\n`);
  chmodSync(path.join(dir, 'espeak-ng'), 0o755);
  const endless = await startHost(`${dir}:/usr/bin:/bin`);
  const speaking = endless.call('speak_text', { text: 'A very long page.', lang: 'en' });
  await eventually(() => assert.ok(existsSync(started), 'the voice has not started'));
  assert.equal(await endless.call('stop_speaking'), null);
  assert.equal(await speaking, null);
});

test('without espeak-ng on the path there is no system voice, and speaking says so', async () => {
  const host = await startHost(space.tempDir());
  assert.equal(await host.call('speech_available'), false);
  assert.equal(await host.refused('speak_text', { text: 'Hello.', lang: 'en' }), 'espeak-ng is not installed');
  assert.equal(await host.call('stop_speaking'), null);
  assert.equal(await host.refused('speak_text', { text: 'Hello.' }), 'command speak_text missing required key lang');
  assert.equal(await host.refused('speak_text', { text: 5, lang: 'en' }),
    'invalid args `text` for command `speak_text`: invalid type: integer `5`, expected a string');
});
