// Runs inside the ostrane window for ostrane_rail_panels_window.test.mjs: opens
// the file the test names, shows the rail panel the test names (bookmarks,
// attachments, or page numbering with the thumbnails' labels beside it) and
// reports "panel-shown" with what the panel lists once it is drawn.
const all = (selector, root = document) => [...root.querySelectorAll(selector)];
const text = (node) => (node ? node.textContent.trim() : null);
const box = (node) => {
  const r = node.getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height };
};
const panels = {
  bookmarks: {
    state: { railTab: "bookmarks" },
    ready: () => all(".rail-tree-row").length >= 5,
    read: () => ({
      panel: box(document.querySelector(".rail-panel")),
      rows: all(".rail-tree-row").map((row) => ({
        title: text(row.querySelector(".title")),
        indent: parseFloat(row.style.paddingLeft) || 0,
        toggle: text(row.querySelector("button.expand")) || null,
        box: box(row.querySelector(".title")),
      })),
    }),
  },
  files: {
    state: { railTab: "files" },
    ready: () => all("[data-attachment]").length >= 2,
    read: () => ({
      panel: box(document.querySelector(".rail-panel")),
      rows: all("[data-attachment]").map((row) => ({
        name: row.dataset.attachment,
        shown: text(row.querySelector(".name")),
        size: text(row.querySelector(".muted")),
        buttons: all("button", row).map(text),
        box: box(row),
      })),
    }),
  },
  numbering: {
    state: { railTab: "pages", dialog: "labels" },
    ready: () => all("[data-label-range]").length >= 3 && all(".rail-thumb-label").length >= 6,
    read: () => ({
      panel: box(document.querySelector(".modal")),
      rows: all("[data-label-range]").map(box),
      save: box([...document.querySelectorAll(".modal button")].find((b) => b.textContent.trim() === "Save")),
      ranges: all("[data-label-range]").map((row) => ({
        from: row.querySelector('[aria-label="From page"]').value,
        style: row.querySelector('[aria-label="Style"]').value,
        prefix: row.querySelector('[aria-label="Prefix"]').value,
        first: row.querySelector('[aria-label="start at"]').value,
      })),
      preview: text(document.querySelector(".label-preview")),
      thumbs: all(".rail-thumb-label").map(text),
    }),
  },
};
async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  const panel = panels[@PANEL@];
  await app.actions.openPath(@FILE@);
  app.setState({ toasts: [], rail: true, mode: "read", bookmarkEdit: false, ...panel.state });
  await poll(panel.ready);
  // Thumbnails drawn and fonts settled before the screenshot.
  await poll(() => all(".rail-thumb canvas").filter((c) => c.width > 0).length >= 1 || panel.state.railTab !== "pages");
  await delay(800);
  report("panel-shown", panel.read());
}
