// A stand-in for the desktop shell's page bridge, installed before any module
// of the page loads: tests say how each command answers, read the calls made
// and send events.
import type { ShellBridge } from '../base/bridge';

type Answer = (args: Record<string, unknown>) => unknown;

export interface FakeShell extends ShellBridge {
  calls: [string, Record<string, unknown>][];
  answers: Map<string, Answer>;
  listeners: Map<string, (payload: unknown) => void>;
  answer(cmd: string, fn: Answer): void;
  emit(event: string, payload?: unknown): void;
  called(cmd: string): Record<string, unknown>[];
  reset(): void;
}

const DEFAULTS: Record<string, Answer> = {
  get_settings: () => ({ onboarded: 1 }),
  set_settings: (a) => a.patch,
  startup_files: () => [],
  startup_action: () => null,
  take_cli_files: () => [],
  paths_exist: (a) => (a.paths as string[]).map(() => true),
  secure_get: () => null,
  close_pdf: () => null,
  set_wanted: () => null,
};

export const fakeShell: FakeShell = {
  label: 'main',
  calls: [],
  answers: new Map(),
  listeners: new Map(),
  async invoke(cmd, args = {}) {
    this.calls.push([cmd, args]);
    const fn = this.answers.get(cmd) ?? DEFAULTS[cmd];
    if (!fn) throw `${cmd} has no answer in this test`;
    return fn(args);
  },
  async listen(event, handler) {
    this.listeners.set(event, handler);
    return () => this.listeners.delete(event);
  },
  answer(cmd, fn) {
    this.answers.set(cmd, fn);
  },
  emit(event, payload) {
    this.listeners.get(event)?.(payload);
  },
  called(cmd) {
    return this.calls.filter(([c]) => c === cmd).map(([, a]) => a);
  },
  reset() {
    this.calls = [];
    this.answers.clear();
  },
};

window.__SHELL__ = fakeShell;
