// The editor's tooltips in its real window under Xvfb: a button's tooltip
// goes when the button opens a native dialog, and a form field's when
// another tab comes to the front, rather than staying drawn over them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { writeApplicationForm } from './ostrane_form_fixtures.mjs';
import { probeSource, probedPageOffset, realWindowFile, reported, writeAppSettings, writePdf } from './support.mjs';

const win = realWindowFile('ostrane-tooltip-', undefined, 'ostrane');
const skip = win.skip ?? (!process.env.DBUS_SESSION_BUS_ADDRESS && 'no session bus');
const delay = (ms) => new Promise((r) => setTimeout(r, ms));

/** The app's windows shown on the screen, each with its name and size. */
async function shownWindows(window) {
  const found = await window.x('xdotool', ['search', '--onlyvisible', '--pid', String(window.child.pid)]).catch(() => ({ stdout: '' }));
  const ids = found.stdout.trim().split('\n').filter(Boolean);
  return Promise.all(ids.map(async (id) => {
    const name = (await window.x('xdotool', ['getwindowname', id])).stdout.trim();
    const geometry = (await window.x('xdotool', ['getwindowgeometry', '--shell', id])).stdout;
    const at = (key) => Number(new RegExp(`^${key}=(\\d+)$`, 'm').exec(geometry)[1]);
    return { id, name, w: at('WIDTH'), h: at('HEIGHT') };
  }));
}

/** Two pages of one line of text each. */
function writePages(file) {
  const content = 'BT /F1 28 Tf 72 760 Td (Page) Tj ET';
  const page = '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>';
  writePdf(file, [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>',
    page,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    page,
  ]);
}

/** The window with `files` open and the probe resting on `on`; the pointer is over the control when it resolves. */
async function restingOn(name, files, on) {
  writeAppSettings(path.join(win.dir, 'config'), { onboarded: 1 }, 'ostrane');
  const probe = probeSource('ostrane_tooltip', { '@FILES@': JSON.stringify(files), '@ON@': JSON.stringify(on) }, 'ostrane');
  const window = await win.start({ probe, probeFile: `probe-${name}.js`, log: `perf-${name}.log`, env: { OSTRANE_PERF_EXIT: undefined } });
  await window.x('xdotool', ['windowsize', '--sync', window.id, '1280', '860']);
  const { ready, offset } = await probedPageOffset(window);
  const [x, y] = [offset[0] + ready.control[0], offset[1] + ready.control[1]].map(Math.round);
  await window.x('xdotool', ['mousemove', '--sync', String(x), String(y)]);
  await window.x('xdotool', ['mousemove', '--sync', String(x + 1), String(y)]);
  return window;
}

const tooltipsOf = async (window) => (await shownWindows(window)).filter((w) => w.id !== window.id && w.h < 60);

// On a busy machine the page may take seconds to show the tooltip, so the wait
// is long, and the pointer stirs a pixel now and then: a tooltip comes only
// after the pointer has moved over a control whose page is ready.
async function tooltipComes(window) {
  let tips = [];
  for (let i = 0; i < 300 && !tips.length; i++, await delay(100)) {
    if (i % 20 === 19) await window.x('xdotool', ['mousemove_relative', '--sync', '--', String(i % 40 === 19 ? 1 : -1), '0']);
    tips = await tooltipsOf(window);
  }
  assert.equal(tips.length, 1, `no tooltip over the control: ${JSON.stringify(await shownWindows(window))}`);
}

async function ended(window) {
  const gone = new Promise((resolve) => window.child.once('exit', resolve));
  window.child.kill();
  await gone;
}

for (const rest of [true, false]) test(`the Extract button's tooltip goes when its save dialog opens (${rest ? 'clicked after the tooltip showed' : 'clicked at once'})`, { skip }, async () => {
  const file = path.join(win.dir, 'two.pdf');
  writePages(file);
  const window = await restingOn(`extract-${rest}`, [file], 'extract');
  try {
    if (rest) await tooltipComes(window);
    await window.x('xdotool', ['click', '1']);
    let dialog = null;
    for (let i = 0; i < 100 && !dialog; i++, await delay(100))
      dialog = (await shownWindows(window)).find((w) => w.id !== window.id && w.h >= 200) ?? null;
    assert.ok(dialog, `no save dialog: ${JSON.stringify(await shownWindows(window))}`);
    await delay(1500);
    assert.deepEqual(await tooltipsOf(window), [], 'the tooltip stays drawn over the dialog');
  } finally {
    await ended(window);
  }
});

for (const key of ['ctrl+Tab', 'ctrl+w']) test(`a form field's tooltip goes when the next tab comes to the front (${key})`, { skip }, async () => {
  const plain = path.join(win.dir, 'plain.pdf');
  writePages(plain);
  const form = path.join(win.dir, 'form.pdf');
  writeApplicationForm(form);
  const window = await restingOn(`field-${key}`, [plain, form], 'field');
  try {
    await tooltipComes(window);
    await window.x('xdotool', ['key', key]);
    await reported(window.log, 'probe-switched');
    await delay(1500);
    assert.deepEqual(await tooltipsOf(window), [], "the field's tooltip stays drawn over the next document");
  } finally {
    await ended(window);
  }
});
