// The command palette on a 300-sheet A1 set named A-101 … …,
// in Chromium against the real back end of `velmo-test`, reached through role
// queries and key presses: its ranking, its keyboard and pointer paths through
// a list longer than it shows, and queries that find nothing.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { eventually, startDrawingSetSession } from './support.mjs';

const here = import.meta.dirname;
const buildDir = path.resolve(here, process.env.VELMO_BUILD_DIR ?? '../../build');
const velmoTest = path.join(buildDir, 'velmo-test');
const skip = !existsSync(velmoTest) && `no ${velmoTest}`;

const SHEETS = 300;

describe('command palette on a 300-sheet set against the real back end', { skip }, () => {
  let session, page, act, palette, field, list, options;

  before(async () => {
    session = await startDrawingSetSession({ prefix: 'velmo-palette-', sheets: SHEETS, viewport: { width: 1400, height: 900 } });
    ({ page, act } = session);
    // Sheets 1-3 are A-101 … A-103 and the rest A-201 onwards, numbered by the back end.
    const numbered = await act(() => {
      const s = window.__velmo.getState();
      return window.__velmo.pages.numberSheets(s.active, [
        { start: 0, style: 'D', prefix: 'A-', first: 101 },
        { start: 3, style: 'D', prefix: 'A-', first: 201 },
      ]);
    });
    assert.equal(numbered, true);
    const labels = await act(() => {
      const s = window.__velmo.getState();
      return s.docs.find((d) => d.id === s.active).pages.map((p) => p.label);
    });
    assert.deepEqual([labels.length, ...labels.slice(0, 5), labels.at(-1)], [SHEETS, 'A-101', 'A-102', 'A-103', 'A-201', 'A-202', 'A-497']);
    await session.clearToasts();

    palette = page.getByRole('dialog', { name: 'Command palette' });
    field = palette.getByRole('combobox', { name: 'Type a command or a sheet' });
    list = palette.getByRole('listbox', { name: 'Commands' });
    options = list.getByRole('option');
  });

  after(() => session?.close());

  const state = () =>
    act(() => {
      const s = window.__velmo.getState();
      const d = s.docs.find((x) => x.id === s.active);
      return { page: d.page, zoom: d.view?.zoom ?? null, palette: s.palette };
    });

  async function openPalette() {
    await page.keyboard.press('Control+k');
    await palette.waitFor();
    assert.equal(await field.evaluate((el) => el === document.activeElement), true, 'the field has the focus');
  }

  async function closePalette() {
    await page.keyboard.press('Escape');
    await palette.waitFor({ state: 'detached' });
  }

  /** The list's titles (group and title) as the page shows them, waiting for the field's query to be listed. */
  async function shownFor(query) {
    await eventually(async () => assert.equal(await list.getAttribute('data-query'), query));
    return options.evaluateAll((rows) =>
      rows.map((r) => ({
        title: r.querySelector('.palette-title').textContent,
        group: r.querySelector('.palette-group').textContent,
        at: Number(r.getAttribute('aria-posinset')),
        of: Number(r.getAttribute('aria-setsize')),
      })),
    );
  }

  const highlighted = () =>
    page.evaluate(() => {
      const input = document.querySelector('[role="dialog"][aria-label="Command palette"] [role="combobox"]');
      const id = input.getAttribute('aria-activedescendant');
      const row = id ? document.getElementById(id) : null;
      return row && { id, title: row.querySelector('.palette-title').textContent, selected: row.getAttribute('aria-selected'), at: Number(row.getAttribute('aria-posinset')) };
    });

  /** Whether the row is drawn whole inside the list's visible box. */
  const rowShowsWhole = (id) =>
    page.evaluate((rowId) => {
      const row = document.getElementById(rowId).getBoundingClientRect();
      const box = document.getElementById('palette-results').getBoundingClientRect();
      return row.top >= box.top - 0.5 && row.bottom <= box.bottom + 0.5;
    }, id);

  const ranking = [
    {
      query: 'rdo',
      // Redo holds r, d, o in order with one letter skipped after the first match.
      check: (rows) => assert.deepEqual([rows[0].group, rows[0].title], ['Edit', 'Redo']),
    },
    {
      query: 'sheet a-1',
      check: (rows) => {
        assert.deepEqual(
          rows.slice(0, 3).map((r) => r.title),
          ['Go to sheet A-101', 'Go to sheet A-102', 'Go to sheet A-103'],
        );
        assert.ok(rows.slice(3).every((r) => !r.title.startsWith('Go to sheet ')), 'only three sheets are named A-1…');
      },
    },
    {
      query: 'sheet a-2',
      check: (rows) => {
        const jumps = rows.filter((r) => r.title.startsWith('Go to sheet '));
        assert.deepEqual(jumps.map((r) => r.title), ['Go to sheet A-201', 'Go to sheet A-202', 'Go to sheet A-203', 'Go to sheet A-204', 'Go to sheet A-205']);
        assert.deepEqual(jumps.map((r) => r.at), [1, 2, 3, 4, 5], 'the jumps come first');
      },
    },
    {
      query: '3',
      // Every sheet has a name and none starts with 3, so the number names no sheet (and no title holds a 3).
      check: (rows) => assert.deepEqual(rows, []),
    },
    {
      query: 'go to a-35',
      // "go to" is not part of a name; ten sheets (A-350 … A-359) start with a-35 and the first five are offered.
      check: (rows) => {
        const names = ['Go to sheet A-350', 'Go to sheet A-351', 'Go to sheet A-352', 'Go to sheet A-353', 'Go to sheet A-354'];
        assert.deepEqual(rows.slice(0, 5).map((r) => r.title), names);
        assert.deepEqual(rows.filter((r) => r.title.startsWith('Go to sheet ')).map((r) => r.title), names);
      },
    },
    {
      query: 'zoom',
      check: (rows) => {
        const titles = rows.map((r) => r.title);
        const zooms = titles.filter((t) => t.startsWith('Zoom'));
        assert.deepEqual(titles.slice(0, zooms.length), zooms, 'titles starting with Zoom come first');
        assert.deepEqual(zooms.slice(0, 3), ['Zoom in', 'Zoom out', 'Zoom to 100%'], 'in the list order');
        assert.equal(titles[zooms.length], 'Mouse wheel: switch between zoom and scroll');
      },
    },
  ];

  for (const { query, check } of ranking) {
    it(`ranks the query "${query}" as it is typed key by key`, async () => {
      await openPalette();
      try {
        await page.keyboard.type(query);
        const rows = await shownFor(query);
        check(rows);
        if (rows.length === 0) {
          await palette.getByText('No matching command').waitFor();
          return;
        }
        // Every row tells the list's length and its place, and the first is highlighted.
        assert.ok(rows.every((r, i) => r.of === rows[0].of && r.at === i + 1), JSON.stringify(rows.slice(0, 3)));
        const first = await highlighted();
        assert.deepEqual([first.at, first.selected, first.title], [1, 'true', rows[0].title]);
      } finally {
        await closePalette();
      }
    });
  }

  it('moves the highlight with the arrows to a row below the first ones shown, keeps it in view, and runs it with Enter', async () => {
    await state().then((s) => assert.notEqual(s.zoom, 4));
    await openPalette();
    const rows = await shownFor('');
    const total = rows[0].of;
    assert.ok(total > 60, `every command is listed (${total})`);
    // Down until "Zoom to 400%" is highlighted; the list scrolls to keep each step whole in view.
    let steps = 0;
    for (let h = await highlighted(); h.title !== 'Zoom to 400%'; h = await highlighted()) {
      assert.ok(steps < total, 'Zoom to 400% is in the list');
      await page.keyboard.press('ArrowDown');
      steps++;
      const now = await highlighted();
      assert.deepEqual([now.at, now.selected], [steps + 1, 'true']);
      assert.equal(await rowShowsWhole(now.id), true, `row ${now.at} is in view`);
    }
    assert.ok(steps > 12, `Zoom to 400% sits below the first rows (${steps + 1})`);
    assert.ok(await list.evaluate((el) => el.scrollTop > 0), 'the list scrolled');
    // Up one and down again stays on whole rows.
    await page.keyboard.press('ArrowUp');
    assert.equal((await highlighted()).at, steps);
    await page.keyboard.press('ArrowDown');
    assert.equal((await highlighted()).title, 'Zoom to 400%');
    await page.keyboard.press('Enter');
    await palette.waitFor({ state: 'detached' });
    await eventually(async () => assert.ok(Math.abs((await state()).zoom - 4) < 1e-9, `zoom ${(await state()).zoom}`));
  });

  it('stops the highlight at the last row and the first, and a new query starts again at the top', async () => {
    await openPalette();
    const total = (await shownFor(''))[0].of;
    await page.keyboard.press('ArrowUp');
    assert.equal((await highlighted()).at, 1);
    for (let i = 0; i < total + 3; i++) await page.keyboard.press('ArrowDown');
    const last = await highlighted();
    assert.equal(last.at, total);
    assert.equal(await rowShowsWhole(last.id), true);
    await page.keyboard.type('s');
    await shownFor('s');
    const first = await highlighted();
    assert.equal(first.at, 1);
    assert.equal(await rowShowsWhole(first.id), true);
    await closePalette();
  });

  it('highlights the row under the pointer and a click runs it, also after the wheel scrolled the list', async () => {
    await openPalette();
    await page.keyboard.type('sheet a-2');
    await shownFor('sheet a-2');
    const jump = options.filter({ hasText: 'Go to sheet A-203' });
    await jump.hover();
    assert.equal((await highlighted()).title, 'Go to sheet A-203');
    await jump.click();
    await palette.waitFor({ state: 'detached' });
    await eventually(async () => assert.equal((await state()).page, 5));

    // The whole list, scrolled by the wheel until "Zoom to 200%" shows.
    await openPalette();
    await shownFor('');
    await list.hover();
    const zoom = options.filter({ hasText: 'Zoom to 200%' });
    for (let turns = 0; !((await zoom.count()) === 1 && (await rowShowsWhole(await zoom.getAttribute('id')))); turns++) {
      assert.ok(turns < 100, 'the wheel reaches Zoom to 200%');
      await page.mouse.wheel(0, 60);
      await new Promise((r) => setTimeout(r, 30));
    }
    await zoom.hover();
    assert.equal((await highlighted()).title, 'Zoom to 200%');
    await zoom.click();
    await palette.waitFor({ state: 'detached' });
    await eventually(async () => assert.ok(Math.abs((await state()).zoom - 2) < 1e-9, `zoom ${(await state()).zoom}`));
  });

  it('finds nothing for a query of 10,000 characters or of only spaces, and goes on answering', async () => {
    for (const query of ['x'.repeat(10_000), 'sheet '.repeat(1_667).slice(0, 10_000), ' '.repeat(10_000), '   ']) {
      await openPalette();
      await field.fill(query);
      await eventually(async () => assert.equal((await list.getAttribute('data-query'))?.length, query.length));
      await palette.getByText('No matching command').waitFor();
      assert.equal(await options.count(), 0);
      assert.equal(await field.getAttribute('aria-activedescendant'), null);
      // Enter with nothing found runs nothing and leaves the palette open.
      await page.keyboard.press('Enter');
      assert.equal((await state()).palette, true);
      await field.fill('redo');
      assert.equal((await shownFor('redo'))[0].title, 'Redo');
      await closePalette();
    }
  });
});
