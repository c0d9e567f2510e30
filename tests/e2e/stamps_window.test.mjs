// The real velmo window on a virtual X display with a form: a signature is
// placed and a field filled through the page's own actions, then the window
// is photographed. The screenshot shows the signature's ink where the page
// put it and the field's value; it is kept in the build folder for a look.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { endWindowDisplay, reported, startWindow, startWindowDisplay, stopChild } from './support.mjs';
import { writeFieldForm } from './forms_pdf.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');

// Runs inside the window: places a drawn signature and fills the Email field,
// then reports where both are on screen.
const PROBE = `(() => {
  if (window !== window.top || location.protocol !== 'velmo:') return;
  const shell = window.__SHELL__;
  const report = (label, detail) => shell.invoke('perf_report', { label, detail: JSON.stringify(detail) });
  const delay = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (test) => { for (;;) { const v = window.__velmo && test(window.__velmo.getState()); if (v) return v; await delay(50); } };
  async function go() {
    const doc = await until((s) => s.docs.find((d) => d.view && d.meta.load.state === 'ready'));
    const c = document.createElement('canvas');
    c.width = 420; c.height = 120;
    const g = c.getContext('2d');
    g.strokeStyle = '#181D28'; g.lineWidth = 7; g.lineCap = 'round';
    g.beginPath(); g.moveTo(20, 90);
    for (let x = 20; x <= 400; x += 10) g.lineTo(x, 60 + 35 * Math.sin(x / 18));
    g.stroke();
    const png = c.toDataURL('image/png').split(',')[1];
    window.__velmo.stamps.pend({ png, w: 170, h: 48.6, label: 'Signature' });
    await window.__velmo.stamps.placeAt(window.__velmo.getState().docs[0], [300, 420]);
    const d = window.__velmo.getState().docs[0];
    const fields = await window.__velmo.engine.listFields(d.id, d.pages[0].uid);
    const email = fields.find((f) => f.name === 'Email');
    await window.__velmo.forms.setField(d.pages[0].uid, email.index, { kind: 'text', value: 'ana@example.com' });
    const hit = await until(() => document.querySelector('[data-stamp]'));
    await delay(1500);
    const r = hit.getBoundingClientRect();
    const f = document.querySelector('[data-field="' + email.index + '"]').getBoundingClientRect();
    await report('probe-placed', { stamp: [r.left, r.top, r.width, r.height], field: [f.left, f.top, f.width, f.height], ratio: devicePixelRatio, inner: [innerWidth, innerHeight] });
  }
  go().catch((e) => report('probe-failed', String(e && e.stack || e)));
})();`;

const children = [];
let dir;
let display;

before(async () => {
  ({ dir, display } = await startWindowDisplay('velmo-window-stamps-', children));
});

after(() => endWindowDisplay(children, dir));

test('in the real window: a placed signature and a filled field show on the sheet', async () => {
  const file = path.join(dir, 'Form.pdf');
  writeFieldForm(file);
  const { child, log, screenshot } = await startWindow({ display, dir, children, args: [file], probe: PROBE });
  const placed = await reported(log, 'probe-placed');
  assert.equal(placed.ratio, 1);

  const picture = await screenshot(path.join(buildDir, 'window-stamps-screenshot.png'));
  // The window's own frame (drawn by the toolkit) lies evenly around the page.
  const dx = (picture.width - placed.inner[0]) / 2;
  const dy = (picture.height - placed.inner[1]) / 2;
  const darkIn = ([l, t, w, h], limit = 90) => {
    let dark = 0;
    for (let y = Math.ceil(t + dy); y < t + dy + h; y++)
      for (let xx = Math.ceil(l + dx); xx < l + dx + w; xx++) if (picture.gray(xx, y) < limit) dark++;
    return dark / (w * h);
  };
  // The signature's ink is in its box; the field shows its value in its box.
  assert.ok(darkIn(placed.stamp) > 0.03, `ink in the signature's box (${darkIn(placed.stamp)})`);
  assert.ok(darkIn(placed.field, 160) > 0.03, `the value in the field's box (${darkIn(placed.field, 160)})`);
  // Beside the signature, below it, the sheet is white paper.
  const [l, t, w, h] = placed.stamp;
  assert.ok(darkIn([l, t + h + 40, w, 30]) < 0.002, 'paper below the signature');
  await stopChild(child);
});
