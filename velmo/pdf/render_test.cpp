/*
 * Checks rendered pages pixel by pixel, along with the rules that order, skip or refuse render
 * requests. Small PDF files are written from hand-made content, opened in one shared engine, and
 * rendered either through the waiting helpers or by requests sent straight to the engine's lanes.
 * Work that touches a document or PDFium directly runs inside with_doc. Expected colours follow
 * from the position of known shapes, mostly a black square in the top-left corner of the page.
 */
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/render.h"

namespace velmo::pdf {
namespace {
using namespace testing;

// A black square at the page's top-left corner (page space 0..100, 692..792).
std::int32_t square_doc() {
  // The file is opened by the first test that asks and its id is shared afterwards, so a test must
  // neither edit nor close it. It has three pages, which makes index 3 the first one missing.
  static std::int32_t id = open_ok(write_file("square.pdf", pdf_with_pages({{"0 g 0 692 100 100 re f"}, {""}, {""}})));
  return id;
}

std::array<std::uint8_t, 4> pixel(const Bytes& image, std::uint32_t x, std::uint32_t y) {
  // Rows are packed with no padding. In an image 200 wide, pixel (10, 10) starts (10 * 200 + 10) *
  // 4 = 8040 bytes after the header. The coordinates must lie inside the image.
  const std::uint8_t* p = image.data() + kImageHeaderSize + (std::size_t{y} * image_width(image) + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

constexpr std::array<std::uint8_t, 4> kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};

TEST(Render, BytesAreHeaderThenOpaqueRgbaRows) {
  auto image = render(engine(), square_doc(), 0, {1, 0, 0, 200, 150}, RenderKind::Main);
  ASSERT_TRUE(image) << image.error();
  ASSERT_EQ(image->size(), 8u + 200 * 150 * 4);
  // Width and height are 32-bit numbers, low byte first; 200 and 150 each fit in their first byte.
  EXPECT_EQ(std::vector<std::uint8_t>(image->begin(), image->begin() + 8),
            (std::vector<std::uint8_t>{200, 0, 0, 0, 150, 0, 0, 0}));
  // At scale 1 the 100-point square covers pixels 0 to 99 both ways, so (10, 10) lies inside it
  // and (150, 120) outside.
  EXPECT_EQ(pixel(*image, 10, 10), kBlack);
  EXPECT_EQ(pixel(*image, 150, 120), kWhite);
  // Byte 11 is the alpha of the first pixel, after the 8 header bytes and R, G, B; each step of 4
  // reaches the next alpha.
  for (std::size_t i = 8 + 3; i < image->size(); i += 4) ASSERT_EQ((*image)[i], 255);
}

TEST(Render, SizesAreClampedAndRegionsShift) {
  auto empty = render(engine(), square_doc(), 0, {1, 0, 0, 0, 0}, RenderKind::Main);
  ASSERT_TRUE(empty);
  // Both zero sides become 1: 8 header bytes and a single 4-byte pixel.
  EXPECT_EQ(empty->size(), 12u);
  auto wide = render(engine(), square_doc(), 0, {1, 0, 0, 9000, 1}, RenderKind::Main);
  ASSERT_TRUE(wide);
  // 9000 is cut to kViewerMaxSide; the height of 1 keeps the buffer small.
  EXPECT_EQ(image_width(*wide), 8192u);
  // x -20: the page moves 20 pixels right, white to its left.
  auto shifted = render(engine(), square_doc(), 0, {2, -20, 0, 60, 10}, RenderKind::Main);
  ASSERT_TRUE(shifted);
  // The square's left edge lands on pixel 20, so 19 and 21 test either side without relying on how
  // the edge itself is drawn.
  EXPECT_EQ(pixel(*shifted, 19, 5), kWhite);
  EXPECT_EQ(pixel(*shifted, 21, 5), kBlack);
}

// Empties page 0 through a page handle of its own, as page edits do, and
// gives the page its new revision.
EngineResult<bool> clear_first_page(EngineDoc& d) {
  auto page = pdfium::load_page(d.pdf, d.handle(), 0);
  if (!page) return std::unexpected(page.error());
  // Removing an object shifts the rest down, so index 0 is taken until none are left. A removed
  // object belongs to the caller, hence the destroy call.
  while (d.pdf->FPDFPage_CountObjects(page->get()) > 0) {
    FPDF_PAGEOBJECT object = d.pdf->FPDFPage_GetObject(page->get(), 0);
    d.pdf->FPDFPage_RemoveObject(page->get(), object);
    d.pdf->FPDFPageObj_Destroy(object);
  }
  // Removal changes only the objects of this loaded page; generating the content writes the change
  // to the document, where another handle to the page can find it.
  d.pdf->FPDFPage_GenerateContent(page->get());
  refresh_page_sizes(d, {d.pages[0].uid});
  return true;
}

TEST(Render, TheKeptPageFollowsRevisionsAndRestoredSnapshots) {
  const DocId doc = static_cast<DocId>(open_ok(write_file("kept.pdf", pdf_with_pages({{"0 g 0 692 100 100 re f"}}))));
  // A failed render gives four zero bytes. Their alpha of 0 matches neither kBlack nor kWhite, so
  // the comparison fails instead of passing by accident.
  auto corner = [&] {
    auto image = render(engine(), doc, 0, {1, 0, 0, 20, 20}, RenderKind::Main);
    return image ? pixel(*image, 10, 10) : std::array<std::uint8_t, 4>{};
  };
  // Rendering before the edit matters: a page kept loaded from here would still show the square in
  // the next check if its new revision went unnoticed.
  ASSERT_EQ(corner(), kBlack);
  auto snapshot = engine().with_doc<std::size_t>(doc, [](EngineDoc& d) { return take_snapshot(d); });
  ASSERT_TRUE(snapshot) << snapshot.error();
  ASSERT_TRUE(engine().with_doc<bool>(doc, clear_first_page));
  EXPECT_EQ(corner(), kWhite);
  ASSERT_TRUE(engine().with_doc<bool>(doc, [&](EngineDoc& d) -> EngineResult<bool> {
    auto restored = restore_snapshot(d, *snapshot);
    if (!restored) return std::unexpected(restored.error());
    return true;
  }));
  // The restore must replace the emptied page just as the edit replaced the first one, so the
  // square is back.
  EXPECT_EQ(corner(), kBlack);
  close_doc(engine(), doc);
}

TEST(Render, KeepingAPageLoaded) {
  EXPECT_EQ(keep_page_loaded(engine(), square_doc(), 0), true);
  EXPECT_EQ(keep_page_loaded(engine(), square_doc(), 3).error(), "page not found");
  EXPECT_EQ(keep_page_loaded(engine(), 999999, 0).error(), "document is closed");
  // Rendering still works after the page was kept loaded and two requests were refused.
  auto image = render(engine(), square_doc(), 0, {1, 0, 0, 20, 20}, RenderKind::Main);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(pixel(*image, 10, 10), kBlack);
}

TEST(Render, Errors) {
  EXPECT_EQ(render(engine(), square_doc(), 3, {1, 0, 0, 10, 10}, RenderKind::Main).error(), "page not found");
  EXPECT_EQ(render(engine(), 999999, 0, {1, 0, 0, 10, 10}, RenderKind::Main).error(), "document is closed");
}

// Sends a render with a chosen issue instant and sequence number and waits.
EngineResult<Bytes> render_issued(DocId doc, std::uint64_t page, RenderKind kind, Instant issued,
                                  std::uint64_t sequence) {
  return engine().call<Bytes>(
      [&](ReplySender<Bytes> reply) {
        // The skip rule takes no region, so 4 by 4 pixels are enough. Instant and sequence number
        // come from the test, which lets it place a request before or after a set without
        // sleeping.
        return EngineRequest(request::Render{doc, page, {1, 0, 0, 4, 4}, kind, sequence, issued, std::move(reply)});
      },
      kind == RenderKind::Thumb ? 1 : 0);
}

TEST(Render, SkipRule) {
  const DocId doc = static_cast<DocId>(open_ok(write_file("skip.pdf", pdf_with_pages({{""}, {""}, {""}, {""}, {""}, {""}}))));
  // A full second on either side of the set makes the rule's strict time comparison certain,
  // however coarse the clock.
  const Instant before = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  set_wanted(engine(), doc, false, {3});
  const Instant after = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  struct Case {
    RenderKind kind;
    std::uint64_t page;
    Instant issued;
    bool skipped;
  } cases[] = {
      {RenderKind::Main, 3, before, false},   // the wanted page
      {RenderKind::Main, 5, before, true},    // superseded
      {RenderKind::Main, 5, after, false},    // issued after the set
      {RenderKind::Thumb, 5, before, false},  // the main view's set never skips thumbnails
  };
  for (const auto& c : cases) {
    auto result = render_issued(doc, c.page, c.kind, c.issued, 1);
    EXPECT_EQ(!result && result.error() == "skipped", c.skipped) << c.page;
  }
  // An empty set contains no page, so thumbnails issued earlier are all dropped. Main page 3 is
  // judged by the main view's own set and is still drawn.
  set_wanted(engine(), doc, true, {});
  EXPECT_EQ(render_issued(doc, 0, RenderKind::Thumb, before, 1).error(), "skipped");
  EXPECT_TRUE(render_issued(doc, 3, RenderKind::Main, before, 1));

  // Detail: only the newest of a document counts, and only within it.
  const std::uint64_t older = engine().next_render_sequence();
  const std::uint64_t newer = engine().next_render_sequence();
  // Noting the number by hand replaces sending a newer detail render. The older request is then
  // below the noted number and is skipped, while the newer one equals it and is drawn.
  engine().render_state().note_detail(doc, newer);
  EXPECT_EQ(render_issued(doc, 5, RenderKind::Detail, before, older).error(), "skipped");
  EXPECT_TRUE(render_issued(doc, 5, RenderKind::Detail, before, newer));
  // Numbers are noted per document, so the same older number passes in a document with no newer
  // detail render.
  EXPECT_TRUE(render_issued(static_cast<DocId>(square_doc()), 0, RenderKind::Detail, before, older));

  close_doc(engine(), doc);  // forgets the bookkeeping too
  // The same request was skipped while the set {3} stood; now it must report the closed document.
  EXPECT_EQ(render_issued(doc, 5, RenderKind::Main, before, 1).error(), "document is closed");
}

// Holds the engine thread until released, so requests can be queued behind it.
struct Gate {
  std::promise<void> open;
  // Declared after the promise because members are initialised in order and this one takes the
  // promise's future. A shared future can be copied into the blocking request.
  std::shared_future<void> opened = open.get_future().share();
  std::vector<std::string> log;
  std::mutex mutex;

  void block() {
    engine().send(request::WithEngine{[f = opened](const pdfium::Pdfium&) { f.wait(); }});
  }
  void mark(const std::string& name, int lane) {
    // The request keeps a pointer to the gate and writes to its log on the engine thread, so the
    // gate must outlive each queued mark.
    engine().send(request::WithEngine{[this, name](const pdfium::Pdfium&) {
                    std::lock_guard lock(mutex);
                    log.push_back(name);
                  }},
                  lane);
  }
};

TEST(Render, QueuedThumbnailsNeverDelayAMainRender) {
  const DocId doc = static_cast<DocId>(square_doc());
  Gate gate;
  // With the engine thread held first, everything below piles up in the queues, and the order of
  // work depends on the lanes and not on timing.
  gate.block();
  std::vector<ReplyReceiver<Bytes>> thumbs;
  gate.mark("first thumb", 1);
  for (int i = 0; i < 20; ++i) {
    auto [reply, waiting] = make_reply_slot<Bytes>();
    // No wanted set is recorded for this document, so the default Instant does not get these
    // thumbnails skipped.
    engine().send(request::Render{doc, 0, {1, 0, 0, 64, 64}, RenderKind::Thumb, 0, Instant{}, std::move(reply)}, 1);
    thumbs.push_back(std::move(waiting));
  }
  gate.mark("main", 0);
  gate.open.set_value();
  for (auto& t : thumbs) EXPECT_TRUE(t.wait());
  ASSERT_EQ(gate.log.size(), 2u);
  // The main mark was sent last, behind twenty thumbnails, yet must run first. In a single queue
  // "first thumb" would lead the log.
  EXPECT_EQ(gate.log[0], "main");
}

TEST(Render, FirstRenderHidesMarkupAnnotationsOnce) {
  // A red Square annotation with an appearance over the page's white.
  std::vector<std::string> extra{
      "<< /Type /Annot /Subtype /Square /Rect [0 692 100 792] /F 4 /AP << /N 7 0 R >> >>",
      stream_object("/Type /XObject /Subtype /Form /BBox [0 692 100 792]", "1 0 0 rg 0 692 100 100 re f")};
  // Object numbers 6 and 7 are written by hand: the annotation is the first extra object of this
  // one-page file and its appearance the second. They must change if the helper's object layout
  // does.
  fs::path path = write_file("annot.pdf", pdf_with_pages({{"", "/MediaBox [0 0 612 792] /Annots [6 0 R]"}}, "", extra));
  const DocId doc = static_cast<DocId>(open_ok(path));
  auto first = render(engine(), doc, 0, {1, 0, 0, 50, 50}, RenderKind::Main);
  ASSERT_TRUE(first);
  EXPECT_EQ(pixel(*first, 10, 10), kWhite);  // hidden: the viewer draws markups itself
  // The markup load then says the annotation is not one of ours: shown again, rev bumped.
  auto changed = engine_request(engine(), doc, {{}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(*changed, (RevisionChanges{{0, 1}}));
  auto second = render(engine(), doc, 0, {1, 0, 0, 50, 50}, RenderKind::Main);
  // Hiding the annotation again on this render would give white; red shows that markups are hidden
  // only the first time.
  EXPECT_EQ(pixel(*second, 10, 10), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}


// A page of colour: device RGB and CMYK fills, half-transparent and
// multiplied ones over them, an axial shading, thin slanted strokes, text
// and a small picture; its form fields come from a text field with a value.
fs::path colour_page_file() {
  // Each drawing but the text sits in its own q/Q pair, so colour, clip and graphics state do not
  // leak into the next. The inline picture's 12 bytes are four pixels: red, green, blue and
  // yellow.
  const std::string content =
      "q 0.2 0.6 0.9 rg 20 600 200 150 re f Q\n"
      "q /Half gs 1 0.5 0 rg 120 650 200 120 re f Q\n"
      "q /Mul gs 0 0.8 0.3 rg 80 560 150 150 re f Q\n"
      "q 0.1 0.2 0.7 0 k 350 600 100 100 re f Q\n"
      "q 50 300 300 150 re W n /Sh sh Q\n"
      "q 1 0 1 RG 1.3 w 10 10 m 600 780 l S 0 0 1 RG 0.4 w 30 20 m 590 500 l S Q\n"
      "BT /F1 24 Tf 0.8 0.1 0.2 rg 60 200 Td (Colour and glyphs) Tj ET\n"
      "q 100 0 0 80 400 200 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID ff000000ff000000ffffff00> EI Q";
  // References are computed from the first extra number, so the list order below is binding:
  // /Half, /Mul, /Sh, then the form field at extra + 3.
  const std::size_t extra = first_extra_object(1);
  std::vector<std::string> objects{
      "<< /Type /ExtGState /ca 0.5 /CA 0.5 >>",
      "<< /Type /ExtGState /ca 0.6 /BM /Multiply >>",
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [50 0 350 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
      fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled in) /Rect [300 100 550 140] "
                  "/F 4 /DA (/Helv 14 Tf 0 0.5 0 rg) /P 4 0 R >>"),
  };
  const std::string resources = fmt::format(
      "/Font << /F1 3 0 R >> /ExtGState << /Half {} 0 R /Mul {} 0 R >> /Shading << /Sh {} 0 R >>", extra, extra + 1,
      extra + 2);
  const std::string page_extra = fmt::format("/MediaBox [0 0 612 792] /Annots [{} 0 R]", extra + 3);
  // The field has no appearance stream of its own; /NeedAppearances asks for one built from its
  // value and /DA.
  const std::string form = fmt::format("/AcroForm << /Fields [{} 0 R] /DA (/Helv 0 Tf 0 g) /NeedAppearances true >>", extra + 3);
  return write_file("colour.pdf", pdf_with_pages({{content, page_extra, resources}}, form, objects));
}

// Renders drawn straight in R, G, B, A order are, pixel for pixel, PDFium's
// own B, G, R render with its channels swapped and every pixel opaque.
TEST(Render, RgbaRendersEqualTheBgrRenderSwappedOnAPageOfColour) {
  const DocId doc = static_cast<DocId>(open_ok(colour_page_file()));
  struct Compared {
    std::size_t pixels = 0, differing = 0, not_opaque = 0, coloured = 0;
    std::string error;
  };
  // The first region is the whole page, 612 by 792 points times 1.5. The others lie inside the
  // page at a reduced and an enlarged scale, with offsets that cut through the drawings.
  const std::vector<Region> regions{{1.5f, 0, 0, 918, 1188}, {0.7f, 13, 29, 300, 400}, {3.f, 200, 600, 640, 480}};
  for (const Region& region : regions) {
    // Both renders use the same loaded page, region and form handle within one engine task, so a
    // difference can only come from the drawing path.
    auto compared = engine().with_doc<Compared>(doc, [&](EngineDoc& d) -> EngineResult<Compared> {
      auto page = pdfium::load_page(d.pdf, d.handle(), 0);
      if (!page) return std::unexpected(page.error());
      auto rgba = render_page_rgba(d.pdf, page->get(), region, kViewerMaxSide, d.form_handle());
      if (!rgba) return std::unexpected(rgba.error());
      auto bgrx = render_page_bgrx(d.pdf, page->get(), region, kViewerMaxSide, d.form_handle());
      if (!bgrx) return std::unexpected(bgrx.error());
      Compared c;
      for (std::uint32_t y = 0; y < bgrx->height; ++y) {
        for (std::uint32_t x = 0; x < bgrx->width; ++x) {
          // Bitmap rows are stride bytes apart, which may be more than width * 4, while the RGBA
          // rows are packed.
          const std::uint8_t* b = bgrx->pixels + y * bgrx->stride + std::size_t{x} * 4;
          const auto p = pixel(*rgba, x, y);
          ++c.pixels;
          if (p[0] != b[2] || p[1] != b[1] || p[2] != b[0]) ++c.differing;
          if (p[3] != 255) ++c.not_opaque;
          // Grey, black and white have three equal channels and look the same swapped or not, so
          // only pixels with unequal channels prove the order.
          if (p[0] != p[1] || p[1] != p[2]) ++c.coloured;
        }
      }
      return c;
    });
    ASSERT_TRUE(compared) << compared.error();
    EXPECT_EQ(compared->pixels, std::size_t{region.w} * region.h);
    EXPECT_EQ(compared->differing, 0u) << "scale " << region.scale;
    EXPECT_EQ(compared->not_opaque, 0u) << "scale " << region.scale;
    // Guards against a blank page passing the comparison: at scale 1.5 more than 54529 of the
    // 1090584 pixels must be coloured.
    EXPECT_GT(compared->coloured, compared->pixels / 20) << "scale " << region.scale;
  }
  close_doc(engine(), doc);
}

}  // namespace
}  // namespace velmo::pdf
