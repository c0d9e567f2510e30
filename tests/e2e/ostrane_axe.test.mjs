// The PDF editor's screens checked by axe in Chromium against the real back
// end (the test host), in each of the four themes: the home screen, every
// mode and annotate tool row, every dialog and panel. Text must be readable
// against what is behind it, every button and input must have a name, and no
// id may be used twice.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { AxeBuilder } from '@axe-core/playwright';
import { writeApplicationForm } from './ostrane_form_fixtures.mjs';
import { startPageSession } from './support.mjs';
import { closeEveryDoc, pageUntil } from './ostrane_page_steps.mjs';

const THEMES = ['light', 'dark', 'sepia', 'contrast'];
const RULES = [
  'color-contrast',
  'button-name', 'input-button-name', 'label', 'select-name', 'aria-input-field-name', 'aria-toggle-field-name',
  'duplicate-id', 'duplicate-id-active', 'duplicate-id-aria',
];
const DIALOGS = [
  'shortcuts', 'export', 'print', 'crop', 'profile', 'labels', 'split', 'ocr', 'sign',
  'protect', 'optimize', 'properties', 'sanitize', 'redactFind', 'redactApply', 'marks', 'watermark', 'background',
];
const TOOLS = ['Select', 'Highlight', 'Text', 'Draw', 'Rectangle', 'Arrow'];

let session;
let form;
before(async () => {
  session = await startPageSession({
    app: 'ostrane',
    prefix: 'ostrane-axe-',
    viewport: { width: 1400, height: 900 },
    prepare: (dir) => writeApplicationForm(path.join(dir, 'application.pdf')),
  });
  form = path.join(session.dir, 'application.pdf');
  // axe checks a page of a context of its own making.
  const context = await session.browser.newContext({ viewport: { width: 1400, height: 900 } });
  await session.page.close();
  session.page = await context.newPage();
  session.act = (fn, ...args) => session.page.evaluate(fn, ...args);
  session.page.on('pageerror', (e) => assert.fail(`page error: ${e.message}`));
  await session.page.goto(`${session.base}/`);
  await session.page.waitForFunction(() => window.__ostrane?.getState().ready);
});
after(() => session?.close());

const setState = (patch) => session.act((p) => window.__ostrane.setState(p), patch);
/** After two frames and once the entry animations have run, so colours are read at their full strength. */
const settled = async () => {
  await session.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await session.page.evaluate(() => Promise.all(document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished)));
};
const shown = (selector, what) => pageUntil(async () => (await session.page.locator(selector).count()) > 0, what);
const PLAIN = { dialog: null, palette: false, find: false, onboarding: false, comments: false, mode: 'read', railTab: 'pages', rail: true, view: 'pdf' };

async function openForm() {
  await session.act((f) => window.__ostrane.actions.openPath(f), form);
  await shown('.form-field', 'the form fields drawn');
}

/** Each screen: a name and the steps that bring it up from a window with the form open. */
const SCREENS = [
  ['home', async () => { await closeEveryDoc(session, PLAIN); await shown('.home', 'the home screen'); }],
  ['onboarding', async () => { await closeEveryDoc(session, { ...PLAIN, onboarding: true }); await shown('.modal', 'the first-start guide'); }],
  ['read', async () => { await openForm(); await setState(PLAIN); }],
  ['edit', () => setState({ ...PLAIN, mode: 'edit' })],
  ['pages', () => setState({ ...PLAIN, mode: 'pages' })],
  ...TOOLS.map((tool) => [`annotate, ${tool}`, async () => {
    await setState({ ...PLAIN, mode: 'annotate' });
    await shown('.annotate-bar', 'the annotate tools');
    await session.page.locator(`.annotate-bar .tool[aria-label="${tool}"]`).click();
  }]),
  ['find bar', () => setState({ ...PLAIN, find: true })],
  ['palette', async () => { await setState({ ...PLAIN, palette: true }); await shown('.palette', 'the palette'); }],
  ['bookmarks', () => setState({ ...PLAIN, railTab: 'bookmarks' })],
  ['attachments', () => setState({ ...PLAIN, railTab: 'files' })],
  ['comments', () => setState({ ...PLAIN, mode: 'annotate', comments: true })],
  ...DIALOGS.map((dialog) => [`dialog ${dialog}`, async () => {
    await setState({ ...PLAIN, dialog });
    await shown('.modal', `the ${dialog} dialog`);
  }]),
  ['rich-text document', async () => {
    await setState(PLAIN);
    await pageUntil(() => session.act(() => !!window.__qzdocs), 'the document editor loaded');
    await session.act(() => window.__qzdocs.newDocument('<h1>Scope</h1><p>Body text</p>', 'Scope'));
    await shown('.qz-docview', 'the document editor');
  }],
];

/** The rule breaches axe finds on the page as it stands, one line each. */
async function breaches() {
  const result = await new AxeBuilder({ page: session.page }).withRules(RULES).analyze();
  return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')} — ${n.failureSummary.split('\n').slice(1).join(' ').trim()}`));
}

for (const theme of THEMES) {
  test(`every screen passes the checks in the ${theme} theme`, async () => {
    await session.act((t) => window.__ostrane.setState({ theme: t }), theme);
    const found = [];
    for (const [name, bringUp] of SCREENS) {
      await bringUp();
      await settled();
      for (const line of await breaches()) found.push(`${name}: ${line}`);
    }
    console.log(`${theme}: ${SCREENS.length} screens, ${found.length} breaches`);
    assert.equal(found.length, 0, `\n${found.join('\n')}`);
  });
}
