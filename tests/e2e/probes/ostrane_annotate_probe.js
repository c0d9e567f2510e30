// Runs inside the ostrane window for ostrane_annotate_window.test.mjs: once
// the page is ready it opens the file the test names, adds one annotation of
// every kind to its first page through the page's own edit action, shows the
// annotate tools and reports "annots-ready" with the history's step count.
const file = @FILE@;
const redPng = () => {
  const c = document.createElement("canvas");
  c.width = 60;
  c.height = 30;
  const g = c.getContext("2d");
  g.fillStyle = "#d22";
  g.fillRect(0, 0, 60, 30);
  return c.toDataURL("image/png").replace(/^data:image\/png;base64,/, "");
};
const specs = () => [
  { kind: "markup", style: "highlight", rects: [[60, 60, 200, 20]], color: [255, 214, 0], opacity: 0.45, text: null },
  { kind: "markup", style: "underline", rects: [[60, 90, 200, 16]], color: [40, 85, 249], opacity: 1, text: null },
  { kind: "note", x: 300, y: 60, color: [40, 85, 249], contents: "Check" },
  { kind: "ink", strokes: [[[60, 130], [110, 170], [160, 130], [210, 170]]], color: [220, 38, 38], width: 3, opacity: 1 },
  { kind: "shape", ellipse: false, rect: [60, 200, 120, 70], color: [40, 85, 249], fill: [93, 214, 107], width: 2, opacity: 1 },
  { kind: "shape", ellipse: false, rect: [200, 200, 120, 70], color: [220, 38, 38], width: 2, opacity: 1, dash: "dashed", rounded: true },
  { kind: "shape", ellipse: true, rect: [340, 200, 120, 70], color: [24, 29, 40], width: 2, opacity: 1, dash: "dotted" },
  { kind: "line", from: [60, 300], to: [260, 340], arrow: true, color: [220, 38, 38], width: 2, opacity: 1, both: true },
  { kind: "image", rect: [300, 300, 60, 30], png: redPng(), label: "Image" },
  { kind: "text", x: 60, y: 370, text: "Typed text box\nsecond line", size: 16, color: [24, 29, 40] },
  { kind: "callout", x: 300, y: 380, text: "Callout text", size: 14, color: [40, 85, 249], tip: [250, 460] },
  { kind: "redact", rects: [[60, 470, 150, 24]], label: "Removed" },
];

async function run() {
  await until((s) => s.ready);
  const app = window.__ostrane;
  await app.actions.openPath(file);
  const s = app.getState();
  const doc = s.docs.find((d) => d.id === s.active);
  for (const spec of specs()) await app.actions.edit({ kind: "addAnnot", uid: doc.pages[0].uid, spec });
  app.setState((st) => ({ toasts: [], mode: "annotate", docs: st.docs.map((d) => ({ ...d, fit: "page" })) }));
  const now = app.getState().docs.find((d) => d.id === s.active);
  await delay(2000);
  report("annots-ready", now.steps.length);
}
