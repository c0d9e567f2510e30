// What the main toolbar looks like in a page, and the check that it fits its
// row; shared by the Chromium test and the real window's probe.
import assert from 'node:assert/strict';

/**
 * Runs in the page (self-contained, so a probe can carry its source): every
 * shown control of the main toolbar with its box, its name, the words it
 * shows beside its icon and whether its content is cut off.
 */
export function measureToolbar() {
  const bar = document.querySelector('[role="toolbar"][aria-label="Main toolbar"]');
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width };
  };
  const controls = [...bar.querySelectorAll('button, select')]
    .filter((el) => el.getClientRects().length > 0)
    .map((el) => {
      // Words kept only for screen readers are taken out of the page's flow.
      const word = [...el.querySelectorAll('span')]
        .filter((s) => s.getClientRects().length > 0 && getComputedStyle(s).position !== 'absolute')
        .map((s) => s.textContent.trim())
        .join(' ');
      const name = el.tagName === 'SELECT' ? 'Sheet picker' : (el.getAttribute('aria-label') ?? el.textContent.trim());
      return {
        name: name.startsWith('Page scale') ? 'Page scale' : name,
        box: box(el),
        word,
        icon: !!el.querySelector('svg'),
        clipped: el.tagName !== 'SELECT' && el.scrollWidth > el.clientWidth,
      };
    });
  const s = window.__velmo.getState();
  return {
    window: window.innerWidth,
    bar: { ...box(bar), scrollWidth: bar.scrollWidth, clientWidth: bar.clientWidth },
    controls,
    dirty: s.docs.find((d) => d.id === s.active).meta.dirty,
  };
}

/**
 * Runs in the page (self-contained, like `measureToolbar`): the buttons of the
 * tool row named `name` in order, with what each shows, and the row's box.
 */
export function measureToolRow(name) {
  const row = document.querySelector(`[role="toolbar"][aria-label="${name}"]`);
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
  };
  const buttons = [...row.querySelectorAll('button')]
    .filter((b) => b.hasAttribute('data-tool'))
    .map((b) => ({
      name: b.getAttribute('aria-label'),
      title: b.getAttribute('title'),
      word: [...b.querySelectorAll('span')].map((s) => s.textContent.trim()).join(' '),
      paths: [...b.querySelectorAll('svg path')].map((p) => p.getAttribute('d') ?? ''),
      box: box(b),
      clipped: b.scrollWidth > b.clientWidth,
    }));
  return {
    buttons,
    row: { ...box(row), scrollWidth: row.scrollWidth, clientWidth: row.clientWidth, overflowX: getComputedStyle(row).overflowX },
  };
}

// Icon-only controls are square buttons of the row's control height; the
// arrow half of the Save split button is narrower by design, and the sheet
// picker gives way down to a short sheet label.
const MIN_WIDTH = { 'More save options': 28, 'Sheet picker': 72 };
const ICON_BUTTON = 32;

/** One row at window width w: nothing scrolls, clips, squeezes or overlaps. */
export function assertFits(w, { window: win, bar, controls }) {
  const at = `at ${w} px`;
  assert.equal(win, w, at);
  assert.ok(bar.scrollWidth <= bar.clientWidth, `${at}: the toolbar's content is ${bar.scrollWidth} px wide in ${bar.clientWidth}`);
  assert.ok(bar.left >= 0 && bar.right <= w, `${at}: the toolbar lies at ${bar.left}…${bar.right}`);
  for (const c of controls) {
    const { left, right, top, bottom, width } = c.box;
    assert.ok(
      left >= bar.left && right <= bar.right && top >= bar.top && bottom <= bar.bottom,
      `${at}: ${c.name} at ${left}…${right} lies outside the toolbar`,
    );
    const min = MIN_WIDTH[c.name] ?? (c.word ? 0 : ICON_BUTTON);
    assert.ok(width >= min - 0.5, `${at}: ${c.name} is ${width} px wide, less than ${min}`);
    assert.ok(!c.clipped, `${at}: the content of ${c.name} is cut off`);
  }
  for (let i = 0; i < controls.length; i++) {
    for (let j = i + 1; j < controls.length; j++) {
      const a = controls[i].box;
      const b = controls[j].box;
      const across = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const down = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      assert.ok(across <= 0.5 || down <= 0.5, `${at}: ${controls[i].name} and ${controls[j].name} overlap by ${across} px`);
    }
  }
}
