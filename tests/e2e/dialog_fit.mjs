// Whether an open dialog keeps its content inside its box, and the check of
// it; shared by the Chromium test and the real window's probe.
import assert from 'node:assert/strict';

/** The dialogs the page opens by their store id with a document open. */
export const DIALOG_IDS = [
  'sign', 'profile', 'ocr', 'print', 'exportPages', 'properties', 'settings', 'shortcuts', 'about', 'scale',
  'protect', 'watermark', 'marks', 'background', 'sanitize', 'flatten', 'redactFind', 'redactApply', 'split', 'nup',
  'compress', 'crop', 'labels',
];

/**
 * Runs in the page (self-contained, so a probe can carry its source): the open
 * modal dialog's box, the window's size, whether it scrolls sideways, whether
 * it scrolls when it is taller than the window, the boxes that stick out past
 * its left or right edge, and whether its text names Windows.
 */
export function measureDialog() {
  const panel = document.querySelector('[role="dialog"][aria-modal="true"], [role="alertdialog"][aria-modal="true"]');
  if (!panel) return null;
  const box = panel.getBoundingClientRect();
  const outside = [];
  for (const child of panel.querySelectorAll('*')) {
    const r = child.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    if (r.left < box.left - 0.5 || r.right > box.right + 0.5) {
      const name = child.getAttribute('aria-label') || child.textContent.trim().slice(0, 30);
      outside.push(`${child.tagName.toLowerCase()}.${child.getAttribute('class') ?? ''} "${name}" ${Math.round(r.left)}…${Math.round(r.right)}`);
    }
  }
  const style = getComputedStyle(panel);
  return {
    name: panel.getAttribute('aria-label'),
    panel: [box.left, box.top, box.right, box.bottom].map(Math.round),
    window: [window.innerWidth, window.innerHeight],
    sideways: panel.scrollWidth > panel.clientWidth + 1,
    tall: panel.scrollHeight > panel.clientHeight + 1,
    scrolls: style.overflowY === 'auto' || style.overflowY === 'scroll',
    outside,
    windows: /\bWindows\b|\bExplorer\b/.test(panel.innerText),
  };
}

/** Fails unless the measured dialog lies in the window with its content inside its box. */
export function assertFits(fit, what) {
  assert.ok(fit, `${what}: no dialog is open`);
  const [left, top, right, bottom] = fit.panel;
  const [w, h] = fit.window;
  assert.ok(left >= 0 && right <= w && top >= 0 && bottom <= h, `${what}: the dialog ${fit.panel} lies in the window of ${w} × ${h}`);
  assert.equal(fit.sideways, false, `${what}: the dialog scrolls sideways`);
  assert.deepEqual(fit.outside, [], `${what}: boxes past the dialog's edges ${left}…${right}`);
  assert.ok(!fit.tall || fit.scrolls, `${what}: the dialog is taller than its box and does not scroll`);
  assert.equal(fit.windows, false, `${what}: the dialog's text names Windows`);
}
