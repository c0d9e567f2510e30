// The drawing app's shell and command layer against the real back end: the
// command table, settings, system and file commands, the protected store,
// documents, updates from a signed feed on a local HTTPS server, start-up
// failure, and later launches handing over to the running window.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import {
  copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { scratchSpace } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const program = path.join(buildDir, 'velmo-test');
const APP = 'com.quennid.velmo.test';

const space = scratchSpace('velmo-shell-');
const { tempDir, children } = space;
/** A fresh user: home and config folder of their own, and nothing else set. */
const freshUser = (extra = {}) => space.freshUser('velmo', extra);

/** velmo-test as a test host; resolves once it printed its base address. */
async function startHost(env, args = [], { cwd, exe = program } = {}) {
  const child = spawn(exe, args, {
    env: { ...env, VELMO_TEST_HOST: '127.0.0.1:0' },
    cwd,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.push(child);
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, stderr })));
  const base = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const newline = text.indexOf('\n');
      if (newline >= 0) resolve(text.slice(0, newline).trim());
    });
    exited.then(({ code }) => reject(new Error(`velmo-test ended (${code}) before its address: ${stderr}`)));
  });
  const call = (cmd, args = {}) => invoke(base, cmd, args);
  return { child, base, exited, call };
}

/** One command: {ok, value} (JSON), {ok, bytes} (raw) or {ok: false, error}. */
async function invoke(base, cmd, args) {
  const res = await fetch(`${base}/ipc/${encodeURIComponent(cmd)}`, {
    method: 'POST',
    body: JSON.stringify(args),
    headers: { 'Content-Type': 'application/json' },
  });
  if (!res.ok) return { ok: false, error: JSON.parse(await res.text()) };
  if (res.headers.get('content-type')?.startsWith('application/octet-stream'))
    return { ok: true, bytes: Buffer.from(await res.arrayBuffer()) };
  return { ok: true, value: JSON.parse(await res.text()) };
}

const value = (reply) => {
  assert.ok(reply.ok, `expected a value, got the error ${JSON.stringify(reply.error)}`);
  return reply.value;
};
const error = (reply) => {
  assert.ok(!reply.ok, `expected an error, got ${JSON.stringify(reply.value ?? reply.bytes)}`);
  return reply.error;
};

function fixture(dir, name = 'a.pdf') {
  const file = path.join(dir, name);
  execFileSync(path.join(buildDir, 'make_fixture'), ['drawing', file]);
  return file;
}

// The command table: name, argument keys in reading order, where it runs.
const TABLE = [
  ['build_info', [], 'sync'], ['close_pdf', ['doc'], 'sync'], ['combine_files', ['paths', 'dest'], 'async'],
  ['compare_changes', ['doc', 'page', 'prevDoc', 'prevPage'], 'async'], ['compare_order', ['paths'], 'sync'],
  ['compare_text', ['doc', 'prevDoc'], 'async'], ['compress_preview', ['doc', 'linearize', 'shrink'], 'async'],
  ['doc_properties', ['doc'], 'async'], ['doc_tools', ['doc'], 'async'], ['edit_pages', ['doc', 'edit'], 'async'],
  ['email_available', [], 'sync'], ['email_copy', ['doc'], 'async'],
  ['export_markups', ['doc', 'dest', 'ids', 'sheets'], 'sync'],
  ['export_page_picture', ['doc', 'page', 'scale', 'overlays', 'format', 'dest'], 'async'],
  ['export_pages', ['doc', 'uids', 'dest'], 'async'], ['export_text', ['doc', 'dest'], 'async'],
  ['find_fields', ['doc'], 'async'], ['forget_versions', ['path'], 'sync'], ['get_settings', [], 'sync'],
  ['history_travel', ['doc', 'by'], 'async'], ['label_ranges', ['doc'], 'async'],
  ['list_attachments', ['doc'], 'async'], ['list_fields', ['doc', 'uid'], 'async'],
  ['list_stamps', ['doc', 'uid'], 'async'], ['markup_cmd', ['doc', 'cmd'], 'async'],
  ['markup_preview', ['doc', 'draft', 'of'], 'sync'], ['markups_state', ['doc'], 'sync'],
  ['n_up', ['doc', 'cols', 'rows', 'booklet', 'dest'], 'async'], ['ocr_available', [], 'sync'],
  ['ocr_languages', [], 'sync'], ['ocr_page', ['doc', 'uid', 'lang', 'skipIfText'], 'async'],
  ['open_attachment', ['doc', 'name'], 'async'], ['open_link', ['uri'], 'sync'],
  ['open_pdf', ['path', 'password', 'markups'], 'async'], ['outline', ['doc'], 'async'],
  ['outline_tree', ['doc'], 'async'], ['page_links', ['doc', 'page'], 'async'],
  ['page_picture', ['doc', 'page', 'scale', 'clip', 'overlays', 'format'], 'async'],
  ['page_text', ['doc', 'page'], 'async'], ['page_vectors', ['doc', 'page'], 'async'],
  ['page_words', ['doc', 'page'], 'async'], ['paths_exist', ['paths'], 'sync'],
  ['perf_report', ['label', 'detail'], 'sync'], ['redact_regex_error', ['source', 'matchCase'], 'sync'],
  ['redaction_marks', ['doc'], 'async'], ['redaction_report', ['doc'], 'async'],
  ['render', ['doc', 'page', 'region', 'kind'], 'async'],
  ['render_overlay', ['doc', 'page', 'prevDoc', 'prevPage', 'region'], 'async'],
  ['repair_pdf', ['path', 'dest'], 'async'], ['reveal', ['path'], 'sync'],
  ['save_attachment', ['doc', 'name', 'dest'], 'async'], ['save_doc', ['doc', 'dest', 'copy'], 'async'],
  ['save_pictures', ['doc', 'dir'], 'async'], ['scan_region', ['doc', 'uid', 'area'], 'async'],
  ['search', ['doc', 'query', 'from', 'count', 'matchCase', 'wholeWord'], 'async'],
  ['secure_get', ['name'], 'sync'], ['secure_set', ['name', 'value'], 'sync'], ['set_settings', ['patch'], 'sync'],
  ['set_wanted', ['doc', 'thumb', 'pages'], 'sync'], ['snap_max_button', ['rect'], 'sync'],
  ['stamp_spec', ['doc', 'uid', 'id'], 'async'], ['startup_action', [], 'sync'], ['startup_files', [], 'sync'],
  ['take_cli_files', [], 'sync'], ['test_save_path', [], 'sync'], ['test_view', [], 'sync'],
  ['text_blocks', ['doc', 'uid'], 'async'], ['text_edit_begin', ['doc', 'uid', 'objects'], 'async'],
  ['text_edit_end', ['doc', 'commit'], 'async'], ['text_edit_update', ['doc', 'text'], 'async'],
  ['text_in', ['doc', 'page', 'rect'], 'async'], ['unique_path', ['path'], 'sync'],
  ['update_check', ['force'], 'async'], ['update_install', [], 'sync'], ['word_count', ['doc'], 'async'],
];

// The commands whose bodies exist now; the others answer that they do not exist
// until their bodies land.
const WIRED = new Set([
  'build_info', 'close_pdf', 'compare_order', 'email_available', 'export_markups', 'export_page_picture', 'export_text',
  'get_settings',
  'history_travel', 'markup_cmd', 'markup_preview', 'markups_state', 'ocr_available', 'ocr_languages',
  'open_link', 'open_pdf', 'outline', 'page_links', 'page_picture', 'page_text', 'page_vectors', 'page_words',
  'paths_exist',
  'perf_report', 'redact_regex_error', 'redaction_marks', 'redaction_report', 'render', 'reveal', 'search', 'secure_get', 'secure_set', 'set_settings',
  'set_wanted', 'snap_max_button', 'startup_action', 'startup_files', 'take_cli_files', 'test_save_path',
  'test_view', 'text_in', 'unique_path', 'update_check', 'update_install', 'word_count',
]);

// For each wired document command: the other arguments, valid, and what a
// document id that names no open document gives.
const REGION = { scale: 1, x: 0, y: 0, w: 8, h: 8 };
const DRAFT = { kind: 'rect', page: 0, geom: { t: 'rect', r: [10, 10, 50, 50] } };
const DOC_COMMANDS = {
  close_pdf: [{}, { value: null }],
  export_markups: [{ dest: '/nonexistent/x.csv', ids: null, sheets: [] }, { error: 'document is closed' }],
  export_page_picture: [{ page: 0, scale: 1, overlays: [], format: 'png', dest: '/nonexistent/x.png' }, { error: 'document is closed' }],
  export_text: [{ dest: '/nonexistent/x.txt' }, { error: 'document is closed' }],
  history_travel: [{ by: -1 }, { error: 'document is closed' }],
  markup_cmd: [{ cmd: { kind: 'add', drafts: [DRAFT] } }, { error: 'document is closed' }],
  markup_preview: [{ draft: DRAFT, of: null }, { value: null }],
  markups_state: [{}, { error: 'document is closed' }],
  outline: [{}, { error: 'document is closed' }],
  page_links: [{ page: 0 }, { error: 'document is closed' }],
  page_picture: [{ page: 0, scale: 1, clip: null, overlays: [], format: 'png' }, { error: 'document is closed' }],
  page_text: [{ page: 0 }, { error: 'document is closed' }],
  page_vectors: [{ page: 0 }, { error: 'document is closed' }],
  page_words: [{ page: 0 }, { error: 'document is closed' }],
  redaction_marks: [{}, { error: 'document is closed' }],
  redaction_report: [{}, { error: 'document is closed' }],
  render: [{ page: 0, region: REGION, kind: 'main' }, { error: 'document is closed' }],
  search: [{ query: 'A', from: 0, count: 20, matchCase: false, wholeWord: false }, { error: 'document is closed' }],
  set_wanted: [{ thumb: false, pages: [0] }, { value: null }],
  text_in: [{ page: 0, rect: [0, 0, 10, 10] }, { error: 'document is closed' }],
  word_count: [{}, { error: 'document is closed' }],
};

test('every command of the table is routed by its exact name with its keys in order', async () => {
  assert.equal(TABLE.length, 75);
  assert.equal(TABLE.filter(([, , runs]) => runs === 'sync').length, 28);
  const host = await startHost(freshUser().env);
  for (const [name, keys] of TABLE) {
    if (keys.length === 0) continue;  // called with their effects in the tests below
    const reply = await host.call(name, {});
    const missing = `command ${name} missing required key ${keys[0]}`;
    if (WIRED.has(name)) assert.equal(error(reply), missing, name);
    else assert.ok([missing, `command ${name} not found`].includes(error(reply)), `${name}: ${reply.error}`);
  }
  for (const name of ['Render', 'RENDER', 'ren', 'render ', 'build_info_', 'abcdefghijklmnopqrst', 'get_settingsx'])
    assert.equal(error(await host.call(name, {})), `command ${name} not found`);
  host.child.kill();
});

test('document ids are unsigned 32-bit: -1, 2.5 and 2^32 are argument errors, 2^32 - 1 names no document', async () => {
  const host = await startHost(freshUser().env);
  for (const [name, [rest, closed]] of Object.entries(DOC_COMMANDS)) {
    const keys = TABLE.find(([n]) => n === name)[1];
    const bad = (doc) => host.call(name, { ...rest, doc });
    const prefix = `invalid args \`doc\` for command \`${name}\`: `;
    assert.equal(error(await bad(-1)), `${prefix}invalid value: integer \`-1\`, expected u32`);
    assert.equal(error(await bad(2.5)), `${prefix}invalid type: floating point \`2.5\`, expected u32`);
    assert.equal(error(await bad(4294967296)), `${prefix}invalid value: integer \`4294967296\`, expected u32`);
    if (keys.length > 1 && name !== 'markup_preview')
      assert.equal(error(await host.call(name, { doc: 4294967295 })), `command ${name} missing required key ${keys[1]}`);
    const reply = await bad(4294967295);
    if ('error' in closed) assert.equal(error(reply), closed.error, name);
    else assert.equal(value(reply), closed.value, name);
  }
  host.child.kill();
});

test('only the arguments callers may leave out may be absent; the others are given, null where none is meant', async () => {
  const host = await startHost(freshUser().env);
  // password and markups of open_pdf, clip of page_picture, of of markup_preview
  const { id } = value(await host.call('open_pdf', { path: fixture(tempDir()) }));
  const picture = await host.call('page_picture', { doc: id, page: 0, scale: 0.05, overlays: [], format: 'png' });
  assert.ok(picture.ok && picture.bytes.subarray(1, 4).toString() === 'PNG', 'a picture without clip');
  assert.equal(value(await host.call('markup_preview', { doc: 4294967295, draft: DRAFT })), null);

  value(await host.call('secure_set', { name: 'profile', value: 'kept' }));
  for (const [name, args, key] of [
    ['secure_set', { name: 'profile' }, 'value'],
    ['perf_report', { label: 'mark' }, 'detail'],
    ['snap_max_button', {}, 'rect'],
  ])
    assert.equal(error(await host.call(name, args)), `command ${name} missing required key ${key}`);
  assert.equal(value(await host.call('secure_get', { name: 'profile' })), 'kept', 'secure_set without value deletes nothing');
  assert.equal(value(await host.call('snap_max_button', { rect: null })), null);
  assert.equal(typeof value(await host.call('perf_report', { label: 'mark', detail: null })), 'number');
  host.child.kill();
});

test('a path with a NUL character in it is an argument error for every command that takes a path', async () => {
  const dir = tempDir();
  const file = fixture(dir);
  const host = await startHost(freshUser().env);
  const { id } = value(await host.call('open_pdf', { path: file, markups: false }));
  const withNul = `${file}\u0000junk`;
  const picture = path.join(dir, 'page.png');
  const cases = [
    ['open_pdf', { path: withNul }, 'path', withNul],
    ['reveal', { path: withNul }, 'path', withNul],
    ['unique_path', { path: withNul }, 'path', withNul],
    ['paths_exist', { paths: [file, withNul] }, 'paths', withNul],
    ['compare_order', { paths: [withNul, file] }, 'paths', withNul],
    ['export_page_picture', { doc: id, page: 0, scale: 0.05, overlays: [], format: 'png', dest: `${picture}\u0000` },
      'dest', `${picture}\u0000`],
  ];
  for (const [name, args, key, text] of cases) {
    const shown = JSON.stringify(text).slice(1, -1).replace('\\u0000', '\\0');
    assert.equal(error(await host.call(name, args)),
      `invalid args \`${key}\` for command \`${name}\`: invalid value: string "${shown}", expected a path without NUL characters`);
  }
  assert.equal(existsSync(picture), false, 'no picture was written');
  assert.equal(value(await host.call('open_pdf', { path: file })).id, id + 1, 'the refused open took no document id');
  host.child.kill();
});

test('settings: exact bytes on disk, null removes a key, the author falls back to USERNAME, USER, Reviewer', async () => {
  const user = freshUser({ USERNAME: 'Ada', USER: 'ada' });
  const file = path.join(user.appDir, 'settings.json');
  const host = await startHost(user.env);
  assert.deepEqual(value(await host.call('get_settings')), { author: 'Ada' });
  assert.equal(existsSync(file), false, 'reading writes nothing');

  assert.deepEqual(value(await host.call('set_settings', { patch: { b: 1, a: 2 } })), { a: 2, b: 1 });
  assert.equal(readFileSync(file, 'utf8'), '{\n  "a": 2,\n  "b": 1\n}');

  const merged = value(await host.call('set_settings', { patch: { author: '  Bo  ', b: null, n: { z: [1, 2.5] } } }));
  assert.deepEqual(merged, { a: 2, author: '  Bo  ', n: { z: [1, 2.5] } });
  assert.equal(readFileSync(file, 'utf8'), '{\n  "a": 2,\n  "author": "  Bo  ",\n  "n": {\n    "z": [\n      1,\n      2.5\n    ]\n  }\n}');
  assert.deepEqual(value(await host.call('get_settings')), merged);

  value(await host.call('set_settings', { patch: { author: null } }));
  assert.deepEqual(value(await host.call('get_settings')), { a: 2, author: 'Ada', n: { z: [1, 2.5] } });
  assert.equal(JSON.parse(readFileSync(file, 'utf8')).author, undefined);

  const before = readFileSync(file, 'utf8');
  assert.equal(error(await host.call('set_settings', { patch: [1] })),
    'invalid args `patch` for command `set_settings`: invalid type: sequence, expected a map');
  assert.equal(error(await host.call('set_settings', {})), 'command set_settings missing required key patch');
  assert.equal(readFileSync(file, 'utf8'), before, 'nothing written for a bad patch');
  host.child.kill();

  for (const [env, author] of [[{ USER: 'ada' }, 'ada'], [{}, 'Reviewer']]) {
    const other = await startHost(freshUser(env).env);
    assert.deepEqual(value(await other.call('get_settings')), { author });
    other.child.kill();
  }
});

test('a settings file that cannot be read is reported, not replaced', async () => {
  const user = freshUser();
  mkdirSync(path.join(user.appDir, 'settings.json'), { recursive: true });
  const host = await startHost(user.env);
  assert.ok(error(await host.call('set_settings', { patch: { a: 1 } })).length > 0);
  assert.ok(statSync(path.join(user.appDir, 'settings.json')).isDirectory());
  host.child.kill();
});

test('file and system commands', async () => {
  const dir = tempDir();
  writeFileSync(path.join(dir, 'site.pdf'), 'x');
  const saveBase = path.join(dir, 'out.pdf');
  writeFileSync(saveBase, 'x');
  const host = await startHost(freshUser({ VELMO_TEST_VIEW: 'sheet-2', VELMO_TEST_SAVE_PATH: saveBase }).env);
  const call = host.call;

  assert.equal(value(await call('unique_path', { path: path.join(dir, 'none.pdf') })), path.join(dir, 'none.pdf'));
  assert.equal(value(await call('unique_path', { path: path.join(dir, 'site.pdf') })), path.join(dir, 'site (2).pdf'));
  writeFileSync(path.join(dir, 'site (2).pdf'), 'x');
  assert.equal(value(await call('unique_path', { path: path.join(dir, 'site.pdf') })), path.join(dir, 'site (3).pdf'));
  assert.deepEqual(value(await call('paths_exist', { paths: [path.join(dir, 'site.pdf'), dir, path.join(dir, 'no')] })),
    [true, false, false]);
  assert.equal(error(await call('paths_exist', { paths: 'x' })),
    'invalid args `paths` for command `paths_exist`: invalid type: string "x", expected a sequence');

  for (const uri of ['ftp://example.com/a', 'https:/example.com', 'https://a b.com', 'https://a"b.com',
    'https://a\u0007b', 'https://a\u0085b', 'javascript:alert(1)', 'file:///etc/passwd', '', '  mailto '])
    assert.equal(error(await call('open_link', { uri })), 'Velmo only opens web and email links.', uri);
  assert.equal(error(await call('open_link', { uri: 5 })),
    'invalid args `uri` for command `open_link`: invalid type: integer `5`, expected a string');

  const regex = (source, matchCase = false) => call('redact_regex_error', { source, matchCase });
  assert.equal(value(await regex('   ')), 'Type a regular expression.');
  assert.equal(value(await regex('a*')),
    'That expression matches nothing at all (an empty match), so there is nothing to mark.');
  assert.match(value(await regex('(')), /^Not a valid regular expression: \S/);
  assert.equal(value(await regex('Abc')), null);
  assert.equal(error(await call('redact_regex_error', { source: 'Abc' })),
    'command redact_regex_error missing required key matchCase');

  assert.equal(value(await call('test_view')), 'sheet-2');
  assert.equal(value(await call('test_save_path')), path.join(dir, 'out (2).pdf'));
  assert.deepEqual(value(await call('build_info')), { flavour: 'direct', version: '0.2.1', updates: true });
  assert.equal(value(await call('email_available')), true);
  assert.equal(value(await call('ocr_available')), true);
  assert.deepEqual(value(await call('ocr_languages')).find((l) => l.tag === 'en'), { tag: 'en', name: 'English' });
  assert.equal(value(await call('snap_max_button', { rect: [100.2, 0, 46, 32] })), null);
  assert.match(error(await call('snap_max_button', { rect: [1, 2] })), /^invalid args `rect` for command `snap_max_button`: /);
  host.child.kill();

  const plain = await startHost(freshUser({ VELMO_TEST_VIEW: '', VELMO_TEST_SAVE_PATH: '' }).env);
  assert.equal(value(await plain.call('test_view')), null);
  assert.equal(value(await plain.call('test_save_path')), null);
  plain.child.kill();
});

test('perf_report appends its line, and with VELMO_PERF_EXIT=1 ends the app with 0', async () => {
  const dir = tempDir();
  const log = path.join(dir, 'perf.log');
  const host = await startHost(freshUser({ VELMO_PERF_LOG: log }).env);
  const ms = value(await host.call('perf_report', { label: 'boot', detail: null }));
  assert.equal(typeof ms, 'number');
  value(await host.call('perf_report', { label: 'open', detail: 'a.pdf' }));
  const lines = readFileSync(log, 'utf8').split('\n');
  assert.match(lines[0], /^boot\t\d+\.\d\t$/);
  assert.ok(Math.abs(Number(lines[0].split('\t')[1]) - ms) <= 0.05);
  assert.match(lines[1], /^open\t\d+\.\d\ta\.pdf$/);
  host.child.kill();

  // The page's start times come just before the first-paint line and do not
  // end the run; the next line does, and is still answered.
  const ending = await startHost(freshUser({ VELMO_PERF_LOG: log, VELMO_PERF_EXIT: '1' }).env);
  assert.equal(typeof value(await ending.call('perf_report', { label: 'page-start', detail: 'page=1.0ms' })), 'number');
  assert.equal(typeof value(await ending.call('perf_report', { label: 'last', detail: null })), 'number');
  assert.equal((await ending.exited).code, 0);
  assert.match(readFileSync(log, 'utf8'), /\npage-start\t\d+\.\d\tpage=1\.0ms\nlast\t\d+\.\d\t\n$/);
});

test('the protected store keeps secrets encrypted under a key of its own', async () => {
  const user = freshUser();
  const host = await startHost(user.env);
  const secure = path.join(user.appDir, 'secure');
  assert.equal(value(await host.call('secure_get', { name: 'profile' })), null);
  assert.equal(existsSync(secure), false);
  const secret = 'Ada Lovelace, 12 Analytical Row';
  assert.equal(value(await host.call('secure_set', { name: 'profile', value: secret })), null);
  assert.equal(value(await host.call('secure_get', { name: 'profile' })), secret);
  const stored = readFileSync(path.join(secure, 'profile.bin'));
  assert.equal(stored.includes(Buffer.from(secret)), false);
  assert.equal(stored.includes(Buffer.from('Lovelace')), false);
  for (const name of ['Profile', '', 'other', 'profile.bin'])
    for (const cmd of ['secure_get', 'secure_set'])
      assert.equal(error(await host.call(cmd, { name, value: 'x' })), 'bad secret name', `${cmd} ${name}`);

  // The same file under another user's key.
  const other = freshUser();
  mkdirSync(path.join(other.appDir, 'secure'), { recursive: true });
  value(await (await startHost(other.env)).call('secure_set', { name: 'signatures', value: 'theirs' }));
  copyFileSync(path.join(secure, 'profile.bin'), path.join(other.appDir, 'secure', 'profile.bin'));
  const theirs = await startHost(other.env);
  assert.equal(error(await theirs.call('secure_get', { name: 'profile' })),
    'this data belongs to another user account or computer');
  theirs.child.kill();

  assert.equal(value(await host.call('secure_set', { name: 'profile', value: null })), null);
  assert.equal(value(await host.call('secure_get', { name: 'profile' })), null);
  assert.equal(value(await host.call('secure_set', { name: 'signatures', value: null })), null);
  host.child.kill();
});

test('documents: the first PDF of the command line is pre-opened unless the first verb combines or compares', async () => {
  const dir = tempDir();
  const a = fixture(dir, 'a.pdf');
  const b = fixture(dir, 'b.pdf');
  const host = await startHost(freshUser().env, ['--compress', a, b]);
  assert.deepEqual(value(await host.call('startup_files')), [a, b]);
  assert.equal(value(await host.call('startup_action')), 'compress');
  // The engine numbers documents as it opens them: a took 1 at start-up, and
  // asking for it takes that open, whether or not it has finished yet.
  const first = value(await host.call('open_pdf', { path: a }));
  assert.equal(first.id, 1);
  const second = value(await host.call('open_pdf', { path: b, password: null }));
  assert.equal(second.id, 2);
  assert.deepEqual(Object.keys(first), ['id', 'path', 'name', 'pages', 'openMs', 'encrypted', 'guard']);
  assert.equal(first.name, 'a.pdf');
  assert.equal(first.pages.length, 1);
  assert.equal(value(await host.call('open_pdf', { path: a })).id, 3, 'the pre-open is taken once');

  const rendered = await host.call('render', { doc: 1, page: 0, region: REGION, kind: 'main' });
  assert.ok(rendered.ok && rendered.bytes.length > 8 * 8 * 4, 'render answers raw bytes');
  const state = value(await host.call('markups_state', { doc: 1 }));
  assert.deepEqual(Object.keys(state), ['meta', 'markups', 'scales', 'viewports']);
  assert.equal(value(await host.call('close_pdf', { doc: 1 })), null);
  assert.equal(error(await host.call('markups_state', { doc: 1 })), 'document is closed');
  assert.equal(error(await host.call('open_pdf', { path: path.join(dir, 'none.pdf') })).startsWith('could not read file'), true);
  host.child.kill();

  const combining = await startHost(freshUser().env, ['--combine', a, '--compress', b]);
  assert.equal(value(await combining.call('startup_action')), 'combine');
  assert.equal(value(await combining.call('open_pdf', { path: b })).id, 1, 'nothing was pre-opened');
  combining.child.kill();
});

// --- updates -----------------------------------------------------------------

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

/** A minisign key pair and signer (pure Ed25519, as minisign's "Ed"). */
function minisignKey() {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const id = crypto.randomBytes(8);
  const publicFile = `untrusted comment: minisign public key\n${b64(Buffer.concat([Buffer.from('Ed'), id, raw]))}\n`;
  const sign = (data, trusted) => {
    const signature = crypto.sign(null, data, privateKey);
    const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
    return `untrusted comment: signature\n${b64(Buffer.concat([Buffer.from('Ed'), id, signature]))}\n` +
      `trusted comment: ${trusted}\n${b64(global)}\n`;
  };
  return { publicKey: b64(publicFile), sign };
}

/** The update feed over HTTPS on 127.0.0.1, with a certificate made for the run. */
async function updateServer(dir, { signer, version = '9.9.9', holdFeed = null }) {
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', cert],
  { stdio: 'ignore' });
  const marker = path.join(dir, 'installer-ran');
  // Written beside and moved into place, so the marker is there only once it is whole.
  const installer = Buffer.from(`#!/bin/sh\nprintf '%s\\n' "$@" > '${marker}.part' && mv '${marker}.part' '${marker}'\n`);
  const requests = [];
  let origin;
  const server = https.createServer({ key: readFileSync(key), cert: readFileSync(cert) }, async (req, res) => {
    requests.push(req.url);
    if (req.url === '/velmo/updates/latest.json') {
      if (holdFeed) await holdFeed;
      res.setHeader('Content-Type', 'application/json');
      res.end(JSON.stringify({
        version, notes: 'Sharper clouds',
        platforms: { 'linux-x86_64': { url: `${origin}/velmo-setup.sh`, signature: signer(installer, `timestamp:1 version:${version}`) } },
      }));
    } else if (req.url === '/velmo-setup.sh') {
      res.end(installer);
    } else {
      res.statusCode = 404;
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `https://127.0.0.1:${server.address().port}`;
  after(() => server.close());
  return { feed: `${origin}/velmo/updates/latest.json`, cert, requests, marker };
}

function updateEnv(server, publicKey, extra = {}) {
  return freshUser({
    VELMO_TEST_UPDATE_URL: server.feed, VELMO_TEST_UPDATER_PUBKEY: publicKey, VELMO_TEST_UPDATE_CA_FILE: server.cert,
    VELMO_TEST_TODAY: '2031-05-06', VELMO_TEST_UPDATE_DELAY_MS: '86400000', ...extra,
  });
}

test('update check: once a day, checkUpdates, the ready slot, and installing with the installer in silent mode', async () => {
  const dir = tempDir();
  const key = minisignKey();
  const server = await updateServer(dir, { signer: key.sign });
  const user = updateEnv(server, key.publicKey);
  const host = await startHost(user.env);
  const settingsFile = path.join(user.appDir, 'settings.json');

  value(await host.call('set_settings', { patch: { checkUpdates: false } }));
  assert.deepEqual(value(await host.call('update_check', { force: false })), { checked: false, ready: null });
  assert.equal(server.requests.length, 0);
  assert.equal(JSON.parse(readFileSync(settingsFile, 'utf8')).updateCheckedOn, undefined);
  assert.equal(error(await host.call('update_install')), 'No update is ready.');

  const ready = { version: '9.9.9', notes: 'Sharper clouds' };
  assert.deepEqual(value(await host.call('update_check', { force: true })), { checked: true, ready });
  assert.equal(JSON.parse(readFileSync(settingsFile, 'utf8')).updateCheckedOn, '2031-05-06');
  const asked = server.requests.length;
  assert.deepEqual(value(await host.call('update_check', { force: true })), { checked: false, ready });
  assert.equal(server.requests.length, asked, 'a held update is answered without the feed');
  assert.equal(error(await host.call('update_check', {})), 'command update_check missing required key force');

  // A drawing with an unsaved markup blocks the installation.
  const doc = value(await host.call('open_pdf', { path: fixture(dir) })).id;
  for (let s = value(await host.call('markups_state', { doc })); s.meta.load.state === 'loading';)
    s = value(await host.call('markups_state', { doc }));
  value(await host.call('markup_cmd', { doc, cmd: { kind: 'add', drafts: [DRAFT] } }));
  assert.equal(error(await host.call('update_install')), 'Save or close the drawings with unsaved markups first.');
  value(await host.call('close_pdf', { doc }));

  host.call('update_install').catch(() => {});
  assert.equal((await host.exited).code, 0);
  for (let i = 0; i < 1200 && !existsSync(server.marker); i++) await new Promise((r) => setTimeout(r, 25));
  assert.equal(readFileSync(server.marker, 'utf8'), '/S\n');
});

test('the update loop announces a downloaded update; a bad signature leaves the slot empty', async () => {
  const dir = tempDir();
  const key = minisignKey();
  let connected;
  const sseOpen = new Promise((resolve) => (connected = resolve));
  const server = await updateServer(dir, { signer: key.sign, holdFeed: sseOpen });
  const host = await startHost(updateEnv(server, key.publicKey, { VELMO_TEST_UPDATE_DELAY_MS: '+0' }).env);
  const events = await fetch(`${host.base}/events`);
  const reader = events.body.getReader();
  connected();
  let text = '';
  let announced;
  while (!announced) {
    const { value: chunk, done } = await reader.read();
    assert.ok(!done, 'the event stream stayed open');
    text += Buffer.from(chunk).toString('utf8');
    for (const line of text.split('\n')) {
      if (!line.startsWith('data:')) continue;
      const message = JSON.parse(line.slice(5));
      if (message.event === 'update-ready') announced = message.payload;
    }
  }
  assert.deepEqual(announced, { version: '9.9.9', notes: 'Sharper clouds' });
  reader.cancel();
  host.child.kill();

  const forger = minisignKey();
  const badServer = await updateServer(tempDir(), { signer: forger.sign });
  const bad = await startHost(updateEnv(badServer, key.publicKey).env);
  assert.ok(error(await bad.call('update_check', { force: true })).length > 0);
  assert.ok(error(await bad.call('update_check', { force: true })).length > 0, 'the feed is asked again');
  assert.equal(badServer.requests.filter((r) => r.endsWith('latest.json')).length, 2);
  assert.equal(error(await bad.call('update_install')), 'No update is ready.');
  bad.child.kill();

  // A test build without a test feed never reaches the real one.
  const offline = await startHost(freshUser().env);
  assert.match(error(await offline.call('update_check', { force: true })), /is not a valid URL/);
  offline.child.kill();
});

test('without PDFium start-up fails naming the library path it tried', async () => {
  const dir = tempDir();
  for (const name of ['velmo-test', 'libvelmo_common.so']) copyFileSync(path.join(buildDir, name), path.join(dir, name));
  execFileSync('chmod', ['755', path.join(dir, 'velmo-test')]);
  const child = spawn(path.join(dir, 'velmo-test'), [], {
    cwd: dir, env: { ...freshUser().env, VELMO_TEST_HOST: '127.0.0.1:0' }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  children.push(child);
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdout.on('data', (d) => (stdout += d));
  const code = await new Promise((resolve) => child.on('exit', resolve));
  assert.equal(code, 1);
  assert.equal(stdout, '', 'no address: nothing is served');
  assert.match(stderr, /^Failed to setup app: PDFium not found at \.\/libpdfium\.so: .+/m);
});

// --- later launches -------------------------------------------------------------

/** The perf log's entries of a label, detail parsed; waits until `count` are there. */
async function logged(log, label, count = 1, deadline = Date.now() + 30000) {
  for (;;) {
    const entries = existsSync(log)
      ? readFileSync(log, 'utf8').split('\n').filter((l) => l.startsWith(`${label}\t`))
        .map((l) => JSON.parse(l.split('\t')[2]))
      : [];
    if (entries.length >= count) return entries;
    if (Date.now() > deadline) throw new Error(`no ${label} in the perf log`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const haveDesktop = Boolean(process.env.DISPLAY && process.env.DBUS_SESSION_BUS_ADDRESS);

test('later launches hand their files and jobs to the running window', { skip: !haveDesktop && 'no display or session bus' }, async () => {
  const dir = tempDir();
  const a = fixture(dir, 'a.pdf');
  fixture(dir, 'b.pdf');
  const desktop = ['DISPLAY', 'XAUTHORITY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_RUNTIME_DIR'];
  const user = freshUser(Object.fromEntries(desktop.map((name) => [name, process.env[name]])));
  const log = path.join(dir, 'perf.log');
  const first = spawn(program, [], {
    env: { ...user.env, VELMO_TEST_PROBE: path.join(here, 'probes', 'second_launch_probe.js'), VELMO_PERF_LOG: log },
    stdio: 'ignore',
  });
  children.push(first);
  await logged(log, 'probe-ready');

  const launch = (args, cwd) => new Promise((resolve) => {
    const child = spawn(program, args, { cwd, env: user.env, stdio: 'ignore' });
    child.on('exit', resolve);
  });
  // Relative paths are the later launch's, from its own working folder.
  assert.equal(await launch(['b.pdf', 'notes.txt'], dir), 0);
  assert.deepEqual((await logged(log, 'open-files'))[0], [path.join(dir, 'b.pdf')]);

  assert.equal(await launch(['--compress', 'a.pdf', '--combine'], dir), 0);
  // The page and the probe both take the queue; one of them gets the job.
  let jobs = [];
  for (let n = 1; !jobs.length;) {
    const takes = await logged(log, 'take', n);
    jobs = takes.flat();
    n = takes.length + 1;
  }
  assert.deepEqual(jobs, [['compress', [a]]]);

  first.kill('SIGTERM');
});
