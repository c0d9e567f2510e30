// The PDF editor's shell and command layer against the real back end: start-up
// and its failures, the command table with its argument errors, the page's
// permissions, policy and asset protocol, settings, the protected store, the
// system commands, the performance log, printing to PDF, hostile input, and
// later launches handing over to the running window.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, symlinkSync, writeFileSync,
} from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  hostCommand, hostRefusal, launchChromium, scratchSpace, startTestHost, stopChild, testApp, writePdf,
} from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const { program: programName, identifier: APP } = testApp('ostrane');
const program = path.join(buildDir, programName);
const haveDisplay = Boolean(process.env.DISPLAY);
const haveDesktop = haveDisplay && Boolean(process.env.DBUS_SESSION_BUS_ADDRESS);

const space = scratchSpace('ostrane-shell-');
const { tempDir, children } = space;

/** A fresh user: home, config and data folders of their own, and the display when there is one. */
function freshUser(extra = {}) {
  const user = space.freshUser('ostrane', {
    DISPLAY: process.env.DISPLAY, XAUTHORITY: process.env.XAUTHORITY, XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR, ...extra,
  });
  user.env.XDG_DATA_HOME = path.join(user.home, 'share');
  return user;
}

/** ostrane-test as a test host for `user`; `call` answers { value } or { error }. */
async function startHost(user = freshUser(), { args = [], buildDir: dir = buildDir } = {}) {
  const { host, base } = await startTestHost({
    dir: user.home, config: user.env.XDG_CONFIG_HOME, app: 'ostrane', settings: null, env: user.env, args, buildDir: dir,
  });
  children.push(host);
  const exited = new Promise((resolve) => host.on('exit', (code, signal) => resolve({ code, signal })));
  const call = (cmd, a = {}) => hostCommand(base, cmd, a).then((value) => ({ value }), (error) => ({ error }));
  return { child: host, base, call, exited, user, refusal: (cmd, a) => hostRefusal(base, cmd, a) };
}

const value = (answer) => {
  assert.ok(!('error' in answer), `expected a value, got the error ${JSON.stringify(answer.error)}`);
  return answer.value;
};
const error = (answer) => {
  assert.ok('error' in answer, `expected an error, got ${JSON.stringify(answer.value)}`);
  return answer.error;
};

/** A folder laid out like an install: the program, its library, PDFium (unless `pdfium` is false) and `fonts`. */
function fakeInstall({ pdfium = true } = {}) {
  const dir = tempDir();
  for (const name of [programName, 'libvelmo_common.so']) copyFileSync(path.join(buildDir, name), path.join(dir, name));
  chmodSync(path.join(dir, programName), 0o755);
  if (pdfium) symlinkSync(path.join(buildDir, 'pdfium'), path.join(dir, 'pdfium'));
  return dir;
}

/** A program on PATH named `name` that appends each argument it gets, one per line, to `log`. */
function recordingProgram(dir, name, log) {
  const file = path.join(dir, name);
  writeFileSync(file, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${log}'; done\nprintf -- '--\\n' >> '${log}'\n`);
  chmodSync(file, 0o755);
}

async function waitForFile(file, ms = 10000) {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 50)))
    if (existsSync(file) && readFileSync(file, 'utf8').includes('--\n')) return readFileSync(file, 'utf8');
  throw new Error(`${file} was not written`);
}

const COMMANDS = {
  main: ['autosave_document', 'close_pdf', 'drop_document_copy', 'drop_recovered_copy', 'file_size', 'fonts_dir', 'get_settings', 'installed_fonts', 'ocr_languages',
    'open_default_apps', 'open_link', 'open_url', 'paths_exist', 'perf_report', 'read_document_bytes', 'recovered_documents',
    'reveal_in_explorer', 'secure_get', 'secure_set', 'set_settings', 'set_wanted', 'speech_available', 'startup_action',
    'startup_files', 'stop_speaking', 'take_cli_files', 'unique_path', 'user_name', 'write_document_bytes'],
  task: ['blank_pages', 'combine_files', 'compare_docs', 'doc_properties', 'doc_state', 'edit_doc', 'email_copy',
    'export_images', 'export_pages', 'export_text', 'extract_pictures', 'find_fields', 'find_text', 'forget_versions',
    'list_annots', 'list_attachments', 'list_fields', 'n_up', 'ocr_page', 'open_pdf', 'optimize_preview', 'outline',
    'outline_tree', 'page_labels', 'page_links', 'page_text', 'print_to_pdf', 'redaction_marks', 'render_page',
    'repair_pdf', 'save_attachment', 'save_doc', 'scan_region', 'search', 'speak_text', 'text_blocks', 'text_edit_begin',
    'text_edit_end', 'text_edit_update', 'word_count'],
};

test('every command of the table exists; other names, however close, are not found', async () => {
  assert.equal(COMMANDS.main.length + COMMANDS.task.length, 69);
  const host = await startHost();
  for (const name of [...COMMANDS.main, ...COMMANDS.task]) {
    const answer = await host.call(name, {});
    if ('error' in answer) assert.doesNotMatch(answer.error, /not found$/, name);
  }
  for (const name of ['Open_pdf', 'open_pdf ', 'nup', 'write_document_bytesX', 'render', 'velmo_only'])
    assert.equal(error(await host.call(name, {})), `Command ${name} not found`, name);
  // A shell command outside the grant is refused before it is looked for.
  assert.equal(error(await host.call('plugin:ostrane|open_pdf', {})), 'Command plugin:ostrane|open_pdf not allowed by ACL');
});

test('arguments: missing and mistyped keys give the dispatcher texts; later parts say they are not there yet', async () => {
  const host = await startHost();
  const cases = [
    ['close_pdf', {}, 'command close_pdf missing required key doc'],
    ['close_pdf', { doc: -1 }, 'invalid args `doc` for command `close_pdf`: invalid value: integer `-1`, expected u32'],
    ['close_pdf', { doc: 2.5 }, 'invalid args `doc` for command `close_pdf`: invalid type: floating point `2.5`, expected u32'],
    ['set_wanted', { doc: 1, thumb: true, uids: [4294967296] },
      'invalid args `uids` for command `set_wanted`: invalid value: integer `4294967296`, expected u32'],
    ['render_page', { doc: 1, width: 100, thumb: false }, 'command render_page missing required key uid'],
    ['n_up', { doc: 1, cols: 256, rows: 1, booklet: false },
      'invalid args `cols` for command `n_up`: invalid value: integer `256`, expected u8'],
    ['optimize_preview', { doc: 1, linearize: true, shrink: { dpi: 150 } },
      'invalid args `shrink` for command `optimize_preview`: missing field `quality`'],
    ['print_to_pdf', { dest: '/tmp/x.pdf', widthMm: 210, heightMm: 297, marginsMm: [1, 2, 3] },
      'invalid args `marginsMm` for command `print_to_pdf`: invalid length 3, expected an array of length 4'],
    ['print_to_pdf', { dest: '/tmp/x.pdf', widthMm: 210, heightMm: 297, marginsMm: [1, 2, 3, 4, 5] },
      'invalid args `marginsMm` for command `print_to_pdf`: invalid length 5, expected 4 elements in sequence'],
    ['print_to_pdf', { dest: '/tmp/x.pdf', widthMm: 210, heightMm: 297, marginsMm: [1, 2, '3', 4] },
      'invalid args `marginsMm` for command `print_to_pdf`: invalid type: string "3", expected f64'],
    ['write_document_bytes', { path: '/tmp/x', bytes: [1, 256] },
      'invalid args `bytes` for command `write_document_bytes`: invalid value: integer `256`, expected u8'],
    ['set_settings', { patch: [1] }, 'invalid args `patch` for command `set_settings`: invalid type: sequence, expected a map'],
    // Keys that may be null may be left out; the body then runs.
    ['open_pdf', { path: '/tmp/no-such-dir/a.pdf' }, 'could not read file: No such file or directory'],
    ['save_doc', { doc: 1, copy: false }, 'document is closed'],
    ['edit_doc', { doc: 1, edit: { kind: 'rotate' } }, 'invalid args `edit` for command `edit_doc`: missing field `uids`'],
    ['ocr_page', { doc: 1, uid: 2, skipIfText: true }, 'document is closed'],
  ];
  for (const [cmd, args, text] of cases) assert.equal(error(await host.call(cmd, args)), text, `${cmd} ${JSON.stringify(args)}`);
  // Closing what was never opened, and recording an empty wanted set, are fine.
  assert.equal(value(await host.call('close_pdf', { doc: 4294967295 })), null);
  assert.equal(value(await host.call('set_wanted', { doc: 1, thumb: true, uids: [] })), null);
});

test('the page: its policy, the shell commands it may call, the fonts it may read and nothing else', async () => {
  const install = fakeInstall();
  mkdirSync(path.join(install, 'fonts', 'sub'), { recursive: true });
  writeFileSync(path.join(install, 'fonts', 'fonts.json'), '{"fonts":[]}');
  writeFileSync(path.join(install, 'fonts', 'sub', 'Face.ttf'), 'ttf bytes');
  writeFileSync(path.join(install, 'secret.txt'), 'not for the page');
  symlinkSync(path.join(install, 'secret.txt'), path.join(install, 'fonts', 'link.ttf'));
  const host = await startHost(freshUser(), { buildDir: install });
  const origin = new URL(host.base).origin;

  const page = await fetch(`${host.base}/`);
  assert.equal(page.status, 200);
  const policy = Object.fromEntries(page.headers.get('content-security-policy').split('; ')
    .map((d) => d.split(' ')).map(([name, ...sources]) => [name, sources]));
  assert.deepEqual(Object.keys(policy), ['default-src', 'img-src', 'style-src', 'script-src', 'font-src', 'connect-src', 'worker-src']);
  assert.deepEqual(policy['img-src'], ["'self'", 'data:', 'blob:', 'asset:', 'http://asset.localhost']);
  assert.deepEqual(policy['font-src'], ["'self'", 'data:', 'asset:', 'http://asset.localhost']);
  assert.deepEqual(policy['connect-src'], ['ipc:', origin, 'asset:', 'http://asset.localhost']);

  assert.equal(value(await host.call('fonts_dir')), path.join(install, 'fonts'));
  const asset = (file) => fetch(`${host.base}/asset/${encodeURIComponent(file)}`);
  assert.equal(await (await asset(path.join(install, 'fonts', 'sub', 'Face.ttf'))).text(), 'ttf bytes');
  assert.equal((await asset(path.join(install, 'fonts', 'fonts.json'))).status, 200);
  for (const outside of [
    path.join(install, 'fonts', '..', 'secret.txt'), path.join(install, 'secret.txt'), path.join(install, 'fonts', 'link.ttf'),
    path.join(install, 'fonts'), '/etc/passwd', 'fonts/fonts.json',
  ]) assert.equal((await asset(outside)).status, 403, outside);

  // Shell commands outside the grant, and any call from another origin, are refused.
  assert.equal(error(await host.call('plugin:window|set_title', { title: 'x' })), 'Command plugin:window|set_title not allowed by ACL');
  assert.equal(error(await host.call('plugin:dialog|message', {})), 'Command plugin:dialog|message not allowed by ACL');
  const foreign = await fetch(`${host.base}/ipc/user_name`, { method: 'POST', body: '{}', headers: { Origin: 'http://evil.example' } });
  assert.equal(await foreign.json(), 'Command user_name not allowed by ACL');

  // The page reaches nothing outside: a fetch to another origin is blocked by the policy.
  const server = http.createServer((_, res) => res.end('reached')).listen(0, '127.0.0.1');
  await new Promise((resolve) => server.once('listening', resolve));
  const browser = await launchChromium();
  try {
    const tab = await browser.newPage();
    await tab.goto(`${host.base}/`);
    const outcome = await tab.evaluate((url) => fetch(url).then((r) => r.text(), (e) => `blocked: ${e.message}`),
      `http://127.0.0.1:${server.address().port}/`);
    assert.match(outcome, /^blocked/);
    assert.equal(await tab.evaluate(() => window.__SHELL__.invoke('user_name', {}).then((n) => typeof n)), 'string');
  } finally {
    await browser.close();
    server.close();
  }
});

test('start-up without PDFium fails with 101 naming the library path it tried', async () => {
  const install = fakeInstall({ pdfium: false });
  const child = spawn(path.join(install, programName), [], {
    cwd: install, env: { ...freshUser().env, OSTRANE_TEST_HOST: '127.0.0.1:0' }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.push(child);
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdout.on('data', (d) => (stdout += d));
  const code = await new Promise((resolve) => child.on('exit', resolve));
  assert.equal(code, 101);
  assert.equal(stdout, '', 'nothing is served');
  assert.match(stderr, /^Failed to setup app: PDFium not found at \.\/libpdfium\.so: .+/m);
});

test('settings: the written form, null removes, a damaged file is set aside, an unreadable one is an error', async () => {
  const user = freshUser();
  const file = path.join(user.appDir, 'settings.json');
  const host = await startHost(user);
  assert.deepEqual(value(await host.call('get_settings')), {});
  assert.equal(existsSync(file), false, 'reading writes nothing');
  assert.deepEqual(value(await host.call('set_settings', { patch: { theme: 'dark' } })), { theme: 'dark' });
  assert.equal(readFileSync(file, 'utf8'), '{\n  "theme": "dark"\n}');

  const merged = value(await host.call('set_settings', {
    patch: { zoom: 1.5, alpha: [1, 2.5], places: { '/a.pdf': { page: 2, zoom: 1, fit: 'width' } }, gone: null },
  }));
  assert.deepEqual(merged, { alpha: [1, 2.5], places: { '/a.pdf': { fit: 'width', page: 2, zoom: 1 } }, theme: 'dark', zoom: 1.5 });
  assert.equal(readFileSync(file, 'utf8'),
    '{\n  "alpha": [\n    1,\n    2.5\n  ],\n  "places": {\n    "/a.pdf": {\n      "fit": "width",\n      "page": 2,\n      "zoom": 1\n    }\n  },\n  "theme": "dark",\n  "zoom": 1.5\n}');
  value(await host.call('set_settings', { patch: { places: { '/b.pdf': { page: 1 } }, zoom: null } }));
  assert.deepEqual(value(await host.call('get_settings')), { alpha: [1, 2.5], places: { '/b.pdf': { page: 1 } }, theme: 'dark' });
  assert.equal(error(await host.call('set_settings', {})), 'command set_settings missing required key patch');

  // Random bytes read as no settings; the save keeps them aside, whole.
  const junk = Buffer.from(Array.from({ length: 512 }, (_, i) => (i * 37 + 11) % 256));
  writeFileSync(file, junk);
  assert.deepEqual(value(await host.call('get_settings')), {});
  assert.deepEqual(value(await host.call('set_settings', { patch: { rail: false } })), { rail: false });
  assert.equal(readFileSync(file, 'utf8'), '{\n  "rail": false\n}');
  assert.deepEqual(readFileSync(`${file}.damaged`), junk);

  // A read-only folder: the old file stays.
  chmodSync(user.appDir, 0o555);
  try {
    if (process.getuid?.() !== 0) {
      assert.ok(error(await host.call('set_settings', { patch: { a: 1 } })).length > 0);
      assert.equal(readFileSync(file, 'utf8'), '{\n  "rail": false\n}');
    }
  } finally {
    chmodSync(user.appDir, 0o755);
  }

  // A settings file that cannot be read is reported by both commands and left as it is.
  rmSync(file);
  mkdirSync(file);
  assert.match(error(await host.call('get_settings')), /^cannot read the settings file .*settings\.json: Is a directory$/);
  assert.match(error(await host.call('set_settings', { patch: { a: 1 } })), /Is a directory/);
  assert.ok(statSync(file).isDirectory());
});

test('the protected store: any plain name, sealed on disk, damaged items refused and left alone', async () => {
  const user = freshUser();
  const host = await startHost(user);
  const secure = path.join(user.appDir, 'secure');
  assert.equal(value(await host.call('secure_get', { name: 'profile' })), null);
  assert.equal(value(await host.call('secure_set', { name: 'profile', value: null })), null);
  assert.equal(existsSync(secure), false, 'deleting nothing makes no folder');
  const secret = '{"name":"Ada Lovelace","city":"London"}';
  assert.equal(value(await host.call('secure_set', { name: 'profile', value: secret })), null);
  assert.equal(value(await host.call('secure_get', { name: 'profile' })), secret);
  assert.equal(readFileSync(path.join(secure, 'profile.bin')).includes(Buffer.from('Lovelace')), false);
  assert.equal(value(await host.call('secure_set', { name: 'Sig-2_b', value: 'x' })), null);
  assert.equal(value(await host.call('secure_get', { name: 'Sig-2_b' })), 'x');
  for (const name of ['', 'a b', 'a.b', 'a/b', 'a\\b', 'café', '../profile'])
    for (const cmd of ['secure_get', 'secure_set'])
      assert.equal(error(await host.call(cmd, { name, value: 'x' })), 'bad secret name', `${cmd} ${JSON.stringify(name)}`);
  mkdirSync(path.join(secure, 'folder.bin'));
  assert.equal(value(await host.call('secure_get', { name: 'folder' })), null);

  const damaged = Buffer.alloc(80, 7);
  writeFileSync(path.join(secure, 'profile.bin'), damaged);
  assert.equal(error(await host.call('secure_get', { name: 'profile' })), 'this data belongs to another user account or computer');
  assert.deepEqual(readFileSync(path.join(secure, 'profile.bin')), damaged);
  assert.equal(value(await host.call('secure_set', { name: 'profile', value: null })), null);
  assert.equal(existsSync(path.join(secure, 'profile.bin')), false);
});

test('system commands: files, user name, fonts, the command line, links through xdg-open without a shell', async () => {
  const dir = tempDir();
  const bin = path.join(dir, 'bin');
  mkdirSync(bin);
  const opened = path.join(dir, 'opened.log');
  recordingProgram(bin, 'xdg-open', opened);
  const user = freshUser({ PATH: `${bin}:${process.env.PATH}`, USERNAME: undefined, USER: 'ada' });
  writePdf(path.join(dir, 'a.pdf'), ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [] /Count 0 >>']);
  writeFileSync(path.join(dir, 'empty.PDF'), '');
  mkdirSync(path.join(dir, 'folder.pdf'));
  execFileSync('mkfifo', [path.join(dir, 'pipe.pdf')]);
  const many = Array.from({ length: 10000 }, (_, i) => path.join(dir, `missing-${i}.pdf`));
  const args = ['--frobnicate', path.join(dir, 'a.pdf'), '--compress', path.join(dir, 'folder.pdf'), path.join(dir, 'pipe.pdf'),
    ...many, path.join(dir, 'empty.PDF'), '--combine'];
  const host = await startHost(user, { args });
  const call = host.call;

  assert.deepEqual(value(await call('startup_files')), [path.join(dir, 'a.pdf'), path.join(dir, 'empty.PDF')]);
  assert.equal(value(await call('startup_action')), 'combine');
  assert.deepEqual(value(await call('take_cli_files')), []);
  assert.equal(value(await call('user_name')), 'ada');
  assert.equal(value(await call('file_size', { path: path.join(dir, 'a.pdf') })), statSync(path.join(dir, 'a.pdf')).size);
  assert.equal(value(await call('file_size', { path: path.join(dir, 'none.pdf') })), 0);
  assert.equal(value(await call('unique_path', { path: path.join(dir, 'a.pdf') })), path.join(dir, 'a (2).pdf'));
  // A file or a folder counts.
  assert.deepEqual(value(await call('paths_exist', { paths: [path.join(dir, 'a.pdf'), path.join(dir, 'none'), path.join(dir, 'folder.pdf')] })),
    [true, false, true]);
  assert.equal(error(await call('reveal_in_explorer', { path: path.join(dir, 'gone.pdf') })), "that file isn't there any more");
  for (const cmd of ['file_size', 'read_document_bytes', 'unique_path'])
    assert.equal(error(await call(cmd, { path: `${dir}/a.pdf\u0000x` })),
      `invalid args \`path\` for command \`${cmd}\`: invalid value: string "${dir}/a.pdf\\0x", expected a path without NUL characters`);

  const fonts = value(await call('installed_fonts'));
  assert.ok(fonts.includes('Liberation Sans'));
  assert.deepEqual(fonts, [...new Set(fonts)].sort((a, b) => (Buffer.from(a) < Buffer.from(b) ? -1 : 1)));
  // The build gathers the editor's fonts beside its programs, as an install does.
  const fontsFolder = value(await call('fonts_dir'));
  assert.equal(fontsFolder, path.join(path.dirname(program), 'fonts'));
  const shipped = JSON.parse(readFileSync(path.join(fontsFolder, 'fonts.json'), 'utf8'));
  // From Debian's packages, and from npm where Debian has none.
  for (const [family, standsIn] of [['Carlito', 'Calibri'], ['Gelasio', 'Georgia'], ['Libre Baskerville', 'Baskerville'], ['Libre Franklin', 'Franklin Gothic']])
    assert.ok(shipped.some((f) => f.family === family && f.standsIn === standsIn), family);
  assert.ok(value(await call('ocr_languages')).some((l) => l.tag === 'en' && l.name === 'English'));

  for (const uri of ['ftp://example.com/a', 'javascript:alert(1)', 'file:///etc/passwd', '', 'https:/x', 'https://a\u0000b'])
    assert.equal(error(await call('open_link', { uri })), 'only web and email links can be opened', JSON.stringify(uri));
  const link = 'HTTPS://Example.com/a b?q=$(touch pwned)&x=`id`';
  assert.equal(value(await call('open_link', { uri: link })), null);
  assert.equal(await waitForFile(opened), `${link}\n--\n`);
  assert.equal(existsSync(path.join(dir, 'pwned')), false);
  for (const url of ['https://example.com/', 'HTTPS://QUENNID.COM/OSTRANE/', 'http://quennid.com/ostrane/', 'https://quennid.com/ostran'])
    assert.equal(error(await call('open_url', { url })), 'not allowed', url);
});

test('open_default_apps makes the installed editor the PDF handler through xdg-mime', async () => {
  const dir = tempDir();
  const bin = path.join(dir, 'bin');
  mkdirSync(bin);
  const log = path.join(dir, 'mime.log');
  recordingProgram(bin, 'xdg-mime', log);
  const user = freshUser({ PATH: `${bin}:${process.env.PATH}`, XDG_DATA_DIRS: path.join(dir, 'none') });
  const host = await startHost(user);
  assert.equal(error(await host.call('open_default_apps')),
    'Ostrane is not installed as a desktop application here, so your system settings cannot make it the app for PDF files.');
  assert.equal(existsSync(log), false);
  mkdirSync(path.join(user.env.XDG_DATA_HOME, 'applications'), { recursive: true });
  writeFileSync(path.join(user.env.XDG_DATA_HOME, 'applications', `${APP}.desktop`), '[Desktop Entry]\n');
  assert.equal(value(await host.call('open_default_apps')), null);
  assert.equal(await waitForFile(log), `default\n${APP}.desktop\napplication/pdf\n--\n`);
});

test('rich-text document files: read whole, written through a temporary, autosaved by number and title', async () => {
  const dir = tempDir();
  const user = freshUser();
  const host = await startHost(user);
  writeFileSync(path.join(dir, 'in.bin'), Buffer.from([0, 1, 255]));
  writeFileSync(path.join(dir, 'zero.bin'), '');
  execFileSync('mkfifo', [path.join(dir, 'pipe.docx')]);
  assert.deepEqual(value(await host.call('read_document_bytes', { path: path.join(dir, 'in.bin') })), [0, 1, 255]);
  assert.deepEqual(value(await host.call('read_document_bytes', { path: path.join(dir, 'zero.bin') })), []);
  assert.equal(error(await host.call('read_document_bytes', { path: dir })), 'could not read file: Is a directory');
  assert.equal(error(await host.call('read_document_bytes', { path: path.join(dir, 'pipe.docx') })), 'could not read file: not a regular file');
  assert.equal(error(await host.call('read_document_bytes', { path: path.join(dir, 'no.docx') })), 'could not read file: No such file or directory');

  assert.equal(value(await host.call('write_document_bytes', { path: path.join(dir, 'notes.md'), bytes: [104, 105] })), null);
  assert.equal(readFileSync(path.join(dir, 'notes.md'), 'utf8'), 'hi');
  assert.deepEqual(readdirSync(dir).filter((name) => name.includes('ostrane-tmp')), []);
  assert.match(error(await host.call('write_document_bytes', { path: path.join(dir, 'no', 'x.md'), bytes: [] })), /^could not write file: /);

  assert.equal(value(await host.call('autosave_document', { id: 7, title: 'Site: old/new', html: '<p>x</p>' })), null);
  // Each run keeps its copies in a folder of its own.
  const [run] = readdirSync(path.join(user.appDir, 'recovery'));
  assert.match(run, /^\d{8}-\d{6}-\d+$/);
  assert.equal(readFileSync(path.join(user.appDir, 'recovery', run, '7-Site_ old_new.html'), 'utf8'), '<p>x</p>');
});

test('perf_report appends label, milliseconds and detail; OSTRANE_PERF_EXIT=1 ends the app with 0', async () => {
  const dir = tempDir();
  const log = path.join(dir, 'perf.log');
  const host = await startHost(freshUser({ OSTRANE_PERF_LOG: log }));
  const ms = value(await host.call('perf_report', { label: 'first-paint', detail: 'x.pdf' }));
  assert.equal(typeof ms, 'number');
  value(await host.call('perf_report', { label: 'boot', detail: null }));
  value(await host.call('perf_report', { label: 'bare' }));
  const lines = readFileSync(log, 'utf8').split('\n');
  assert.match(lines[0], /^first-paint\t\d+\.\d\tx\.pdf$/);
  assert.ok(Math.abs(Number(lines[0].split('\t')[1]) - ms) <= 0.05);
  assert.match(lines[1], /^boot\t\d+\.\d\t$/);
  assert.match(lines[2], /^bare\t\d+\.\d\t$/);

  const nowhere = await startHost(freshUser({ OSTRANE_PERF_LOG: path.join(dir, 'no', 'such', 'perf.log') }));
  assert.equal(typeof value(await nowhere.call('perf_report', { label: 'x' })), 'number');

  // The page's start times come just before the first-paint line and do not
  // end the run; the next line does, and is still answered.
  const ending = await startHost(freshUser({ OSTRANE_PERF_LOG: log, OSTRANE_PERF_EXIT: '1' }));
  assert.equal(typeof value(await ending.call('perf_report', { label: 'page-start', detail: 'page=1.0ms' })), 'number');
  assert.equal(typeof value(await ending.call('perf_report', { label: 'last', detail: null })), 'number');
  assert.equal((await ending.exited).code, 0);
  assert.match(readFileSync(log, 'utf8'), /\npage-start\t\d+\.\d\tpage=1\.0ms\nlast\t\d+\.\d\t\n$/);
});

test('print_to_pdf writes the paper size asked for, makes the folder, and gives up on a print that never ends',
  { skip: !haveDisplay && 'no display' }, async () => {
    const dir = tempDir();
    const host = await startHost();
    const dest = path.join(dir, 'made', 'here', 'a4.pdf');
    assert.equal(value(await host.call('print_to_pdf', { dest, widthMm: 210, heightMm: 297, marginsMm: [10, 15, 20, 25] })), null);
    const info = execFileSync('pdfinfo', [dest], { encoding: 'utf8' });
    assert.match(info, /Page size:\s+595(\.2\d)? x 84(1\.8\d|2) pts \(A4\)/);

    const wide = path.join(dir, 'wide.pdf');
    assert.equal(value(await host.call('print_to_pdf', { dest: wide, widthMm: 420, heightMm: 297, marginsMm: [0, 0, 0, 0] })), null);
    assert.match(execFileSync('pdfinfo', [wide], { encoding: 'utf8' }), /Page size:\s+119[01](\.5\d)? x 84(1\.8\d|2) pts/);

    const stalled = await startHost(freshUser({ OSTRANE_TEST_PRINT_STALL: '1', OSTRANE_TEST_PRINT_TIMEOUT_MS: '1500' }));
    const started = Date.now();
    assert.equal(error(await stalled.call('print_to_pdf', { dest: path.join(dir, 'never.pdf'), widthMm: 210, heightMm: 297, marginsMm: [0, 0, 0, 0] })),
      'printing timed out');
    assert.ok(Date.now() - started >= 1400);
    assert.equal(existsSync(path.join(dir, 'never.pdf')), false);
  });

test('a later launch exits 0 and hands its files and jobs to the running window', { skip: !haveDesktop && 'no display or session bus' }, async () => {
  const dir = tempDir();
  const a = path.join(dir, 'a.pdf');
  writePdf(a, ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [] /Count 0 >>']);
  const user = freshUser({ DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS });
  const log = path.join(dir, 'perf.log');
  const first = spawn(program, [], {
    env: { ...user.env, OSTRANE_TEST_PROBE: path.join(here, 'probes', 'second_launch_probe.js'), OSTRANE_PERF_LOG: log },
    stdio: 'ignore',
  });
  children.push(first);
  const logged = async (label, count = 1) => {
    for (const end = Date.now() + 30000; ; await new Promise((r) => setTimeout(r, 50))) {
      const entries = existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((l) => l.startsWith(`${label}\t`))
        .map((l) => JSON.parse(l.split('\t')[2])) : [];
      if (entries.length >= count) return entries;
      if (Date.now() > end) throw new Error(`no ${label} in the perf log:\n${existsSync(log) ? readFileSync(log, 'utf8') : ''}`);
    }
  };
  // The window opens at its configured size.
  assert.deepEqual((await logged('probe-ready'))[0], { width: 1320, height: 880 });
  const launch = (args) => new Promise((resolve) => {
    const child = spawn(program, args, { cwd: dir, env: user.env, stdio: 'ignore' });
    child.on('exit', resolve);
  });
  assert.equal(await launch(['a.pdf', 'notes.txt']), 0);
  assert.deepEqual((await logged('open-files'))[0], [a]);
  assert.equal(await launch(['--compress', a, '--combine']), 0);
  // The page and the probe may both take the queue; one of them gets the job.
  let jobs = [];
  for (let n = 1; !jobs.length; n += 1) jobs = (await logged('take', n)).flat();
  assert.deepEqual(jobs, [['combine', [a]]]);
  assert.equal(await launch([]), 0, 'a launch with nothing hands nothing over and still ends');
  first.kill('SIGTERM');
});
