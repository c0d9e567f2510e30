import { afterEach, expect, it, vi } from 'vitest';

type Calls = { cmd: string; args: Record<string, unknown> }[];

/** Fresh modules with a scripted shell; answers by command name, others refused. */
async function load(replies: Record<string, (args: Record<string, unknown>) => unknown>) {
  vi.resetModules();
  const calls: Calls = [];
  window.__SHELL__ = {
    label: 'main',
    invoke: async (cmd, args = {}) => {
      calls.push({ cmd, args });
      if (cmd in replies) return replies[cmd](args);
      throw `command ${cmd} not found`;
    },
    listen: async () => () => {},
  };
  const store = await import('./store');
  const tools = await import('./fileTools');
  const handover = await import('./handover');
  tools.installFileTools();
  const toasts = () => store.getState().toasts.map((t) => [t.kind, t.title, t.body]);
  return { calls, store, tools, handover, toasts };
}

afterEach(() => {
  delete window.__SHELL__;
});

it('orders files by name as people count and suggests a name beside the first', async () => {
  const { tools } = await load({});
  expect(tools.naturalOrder(['/s/Sheet 10.pdf', '/s/Sheet 2.pdf', '/a/sheet 1.png'])).toEqual([
    '/a/sheet 1.png', '/s/Sheet 2.pdf', '/s/Sheet 10.pdf',
  ]);
  expect(tools.combinedName('/jobs/Site plan.v2.pdf')).toBe('/jobs/Site plan.v2 (combined).pdf');
});

it('combines handed-over PDFs in natural order into the test save path and reports it', async () => {
  const { calls, handover, toasts } = await load({
    test_save_path: () => '/out/Combined.pdf',
    combine_files: (a) => a.dest,
  });
  await handover.explorerAction('combine', ['/s/Sheet 10.pdf', '/s/Sheet 2.pdf']);
  expect(calls.find((c) => c.cmd === 'combine_files')!.args).toEqual({
    paths: ['/s/Sheet 2.pdf', '/s/Sheet 10.pdf'],
    dest: '/out/Combined.pdf',
  });
  expect(toasts().at(-1)).toEqual(['success', 'Combined', '2 files in Combined.pdf.']);
});

it('asks for two PDFs when fewer are handed over, and reports a refused combination', async () => {
  const { calls, handover, tools, toasts } = await load({
    combine_files: () => {
      throw '/s/Locked.pdf is password protected, so it can\'t be combined.';
    },
  });
  // The one PDF is opened (here it cannot be) and the user told what combining needs.
  await handover.explorerAction('combine', ['/s/One.pdf', '/s/picture.png']);
  expect(toasts().map((t) => t[1])).toContain('Choose two or more PDFs to combine');
  expect(calls.some((c) => c.cmd === 'combine_files')).toBe(false);
  await tools.combine(['/s/Locked.pdf', '/s/B.pdf'], '/out/x.pdf');
  expect(toasts().at(-1)).toEqual(['error', 'Could not combine', "/s/Locked.pdf is password protected, so it can't be combined."]);
});

it('starting with --combine and no files asks for them with the combine question', async () => {
  const { calls, tools } = await load({ 'plugin:dialog|open': () => null });
  await tools.startWithVerb('combine');
  const asked = calls.find((c) => c.cmd === 'plugin:dialog|open')!;
  expect([asked.args.title, asked.args.multiple]).toEqual(['Combine these files into one PDF', true]);
  expect(calls.some((c) => c.cmd === 'combine_files')).toBe(false);
});

it('offers a saved attachment beside the PDF under a name that stays in that folder', async () => {
  const offered: unknown[] = [];
  const { calls, store, tools } = await load({
    'plugin:dialog|save': (a) => (offered.push(a.defaultPath), '/out/saved.bin'),
    save_attachment: () => null,
  });
  const d = store.newDocState({ id: 1, path: '/jobs/Set.pdf', name: 'Set.pdf', pages: [], openMs: 0, encrypted: false, guard: null });
  store.setState({ docs: [d], active: 1, ready: true });
  await tools.saveAttachment('../../x.txt');
  await tools.saveAttachment('..');
  expect(offered).toEqual(['/jobs/x.txt', '/jobs/attachment']);
  expect(calls.filter((c) => c.cmd === 'save_attachment').map((c) => c.args)).toEqual([
    { doc: 1, name: '../../x.txt', dest: '/out/saved.bin' },
    { doc: 1, name: '..', dest: '/out/saved.bin' },
  ]);
});
