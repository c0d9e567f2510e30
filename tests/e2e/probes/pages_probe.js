// Runs inside the real velmo window (VELMO_TEST_PROBE, test builds): once the
// drawing set is in, turns its first sheet right and moves it to the end
// through the page tools, waits until the rail has painted every sheet, and
// reports "probe-pages" with the page order and where each rail picture is.
// window_pages.test.mjs reads the report and the window's screenshot.
const readyDoc = (s) => s.docs.find((d) => d.meta && d.meta.load && d.meta.load.state === "ready" && d.view);
const railPictures = () =>
  [...document.querySelectorAll(".rail-thumb")].map((el) => {
    const canvas = el.querySelector("canvas");
    const r = el.querySelector(".rail-picture").getBoundingClientRect();
    return {
      uid: Number(el.dataset.uid),
      label: el.querySelector(".rail-label").textContent,
      painted: !!canvas && !canvas.hidden,
      rect: [r.x, r.y, r.width, r.height],
    };
  });

// Where the sheet's main picture is, and the page frame it stands for.
const sheetPicture = () => {
  const canvas = document.querySelector('.sheet-picture[data-kind="main"]');
  const r = canvas.getBoundingClientRect();
  return { rect: [r.x, r.y, r.width, r.height], shown: !canvas.hidden && canvas.style.display !== "none" };
};

async function run() {
  const doc = await until(readyDoc);
  const first = doc.pages[0].uid;
  const { pages } = window.__velmo;
  if (!(await pages.rotate(1, doc.id, [first]))) throw new Error("the rotate was refused");
  if (!(await pages.moveTo("end", doc.id, [first]))) throw new Error("the move was refused");
  const now = await until((s) => {
    const d = s.docs.find((x) => x.id === doc.id);
    return d && d.pages[d.pages.length - 1].uid === first && d;
  });
  for (;;) {
    const shown = railPictures();
    if (shown.length === now.pages.length && shown.every((p) => p.painted)) break;
    await delay(100);
  }
  // Two frames, so the pictures are on screen.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  await delay(500);
  await report("probe-pages", {
    before: doc.pages.map((p) => p.uid),
    pages: now.pages.map((p) => ({ uid: p.uid, w: p.w, h: p.h })),
    history: now.meta.history,
    rail: railPictures(),
    sheet: sheetPicture(),
    inner: [window.innerWidth, window.innerHeight],
    dpr: window.devicePixelRatio,
  });
}
