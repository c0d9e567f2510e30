// The PDF editor's document engine through the real back end: the start-up
// pre-open, opening with and without a password, rendering, the wanted
// pages, saving with kept versions, repairing and closing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { hostCommand, scratchSpace, startTestHost, writePdf } from './support.mjs';

const space = scratchSpace('ostrane-engine-');

function pagesPdf(file, count) {
  const kids = [...Array(count).keys()].map((i) => `${3 + 2 * i} 0 R`).join(' ');
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', `<< /Type /Pages /Kids [${kids}] /Count ${count} >>`];
  for (let i = 0; i < count; i += 1) {
    const content = `0 0 1 rg ${20 + i} 20 200 100 re f`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${4 + 2 * i} 0 R >>`);
    objects.push(`<< /Length ${content.length} >>\nstream\n${content}\nendstream`);
  }
  writePdf(file, objects);
}

async function startHost(args = []) {
  const user = space.freshUser('ostrane', { XDG_RUNTIME_DIR: undefined });
  const { host, base } = await startTestHost({ dir: user.home, config: user.env.XDG_CONFIG_HOME, app: 'ostrane', settings: null, env: user.env, args });
  space.children.push(host);
  const call = (cmd, a = {}) => hostCommand(base, cmd, a);
  const refused = (cmd, a = {}) => hostCommand(base, cmd, a).then((v) => assert.fail(`${cmd} answered ${JSON.stringify(v)}`), (e) => e);
  const bytes = async (cmd, a) => {
    const res = await fetch(`${base}/ipc/${cmd}`, { method: 'POST', body: JSON.stringify(a) });
    if (!res.ok) return { error: JSON.parse(await res.text()) };
    return { data: Buffer.from(await res.arrayBuffer()) };
  };
  return { call, refused, bytes, user };
}

test('open, render, state and close; the wanted pages skip renders that scrolled away', async () => {
  const dir = space.tempDir();
  const file = path.join(dir, 'Site plan.pdf');
  pagesPdf(file, 3);
  const host = await startHost([file]);
  // The command line's PDF is opened at start-up and handed over once.
  const first = await host.call('open_pdf', { path: file });
  assert.equal(first.id, 1);
  assert.equal(first.name, 'Site plan.pdf');
  assert.deepEqual(first.pages.map((p) => [p.uid, p.rev, p.w, p.h]), [[1, 0, 612, 792], [2, 0, 612, 792], [3, 0, 612, 792]]);
  const second = await host.call('open_pdf', { path: file });
  assert.equal(second.id, 2);

  const render = await host.bytes('render_page', { doc: 1, uid: 2, width: 10, thumb: false });
  assert.equal(render.data.readUInt32LE(0), 16);
  assert.equal(render.data.readUInt32LE(4), 21);
  assert.equal(render.data.length, 8 + 16 * 21 * 4);

  assert.equal(await host.call('set_wanted', { doc: 1, thumb: false, uids: [1] }), null);
  // Asked after the declaration: rendered although not in the set.
  assert.ok((await host.bytes('render_page', { doc: 1, uid: 3, width: 50, thumb: false })).data);

  const state = await host.call('doc_state', { doc: 1 });
  assert.equal(state.dirty, false);
  assert.deepEqual(state.security, { kind: 'keep' });
  assert.equal(await host.call('close_pdf', { doc: 1 }), null);
  assert.equal(await host.refused('doc_state', { doc: 1 }), 'document is closed');
  assert.equal((await host.bytes('render_page', { doc: 1, uid: 1, width: 50, thumb: false })).error, 'document is closed');
  assert.equal((await host.call('open_pdf', { path: file })).id, 3);
});

test('a protected file asks for its password; saving keeps versions that forget_versions removes', async () => {
  const dir = space.tempDir();
  const plain = path.join(dir, 'plain.pdf');
  pagesPdf(plain, 2);
  const locked = path.join(dir, 'locked.pdf');
  execFileSync('qpdf', ['--encrypt', 'pw', 'pw', '256', '--', plain, locked]);
  const host = await startHost([locked]);
  assert.equal(await host.refused('open_pdf', { path: locked }), 'password');
  const opened = await host.call('open_pdf', { path: locked, password: 'pw' });
  assert.equal(opened.encrypted, true);

  const doc = (await host.call('open_pdf', { path: plain })).id;
  for (let i = 0; i < 3; i += 1) {
    const saved = await host.call('save_doc', { doc, dest: null, copy: false });
    assert.equal(saved.dirty, false);
    await new Promise((r) => setTimeout(r, 5));
  }
  execFileSync('qpdf', ['--check', plain]);
  const copy = path.join(dir, 'copy.pdf');
  const copied = await host.call('save_doc', { doc, dest: copy, copy: true, lock: null });
  assert.equal(copied.path, plain);
  assert.ok(existsSync(copy));
  assert.equal(await host.call('forget_versions', { path: plain }), 3);
  assert.equal(await host.call('forget_versions', { path: plain }), 0);
});

test('repair opens a rewritten copy as an untitled "(repaired)" document and leaves the file alone', async () => {
  const dir = space.tempDir();
  const file = path.join(dir, 'q3.report.pdf');
  pagesPdf(file, 2);
  // Wrong cross-reference offsets: qpdf rebuilds the table.
  const damaged = readFileSync(file, 'latin1').replace(/(\d{10}) 00000 n/g, '0000000001 00000 n');
  writeFileSync(file, damaged, 'latin1');
  const host = await startHost();
  const repaired = await host.call('repair_pdf', { path: file });
  assert.equal(repaired.id, 1);
  assert.equal(repaired.name, 'q3.report (repaired).pdf');
  assert.equal(repaired.path, path.join(dir, 'q3.report (repaired).pdf'));
  assert.equal(repaired.untitled, true);
  assert.equal(repaired.dirty, true);
  assert.equal(repaired.pages.length, 2);
  assert.equal(readFileSync(file, 'latin1'), damaged);
  assert.ok(!existsSync(repaired.path));
  assert.equal(await host.refused('save_doc', { doc: 1, copy: false }), 'untitled');
  const saved = await host.call('save_doc', { doc: 1, dest: repaired.path, copy: false });
  assert.equal(saved.untitled, false);
  execFileSync('qpdf', ['--check', repaired.path]);
  assert.deepEqual(readdirSync(dir).sort(), ['q3.report (repaired).pdf', 'q3.report.pdf']);
});
