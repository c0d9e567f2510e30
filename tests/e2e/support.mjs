// What the end-to-end tests (and the page benchmarks under bench/) share:
// Debian's Chromium started the same way everywhere, and the first line a
// child program prints (the test host prints its address there).
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

/** Headless Chromium with nothing of its own reaching out to the network. */
export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/** Resolves with the child's first line of standard output. */
export function firstLine(child, what = 'velmo-test', limitMs = 60_000) {
  return new Promise((resolve, reject) => {
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => reject(new Error(`${what} printed no line in ${limitMs} ms\n${stderr}`)), limitMs);
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`${what} ended (${code ?? signal}) before printing a line\n${stderr}`));
    });
  });
}

/** One command through the test host at `base`: resolves with the parsed JSON answer, rejects with the error text. */
export async function hostCommand(base, cmd, args = {}) {
  const res = await fetch(`${base}/ipc/${encodeURIComponent(cmd)}`, {
    method: 'POST',
    body: JSON.stringify(args),
    headers: { 'Content-Type': 'application/json' },
  });
  const body = JSON.parse(await res.text());
  if (!res.ok) throw body;
  return body;
}
