#include <algorithm>
#include <cmath>
#include <regex>
#include <span>
#include <sstream>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/page_queries.h"
#include "velmo/pdf/region.h"
#include "velmo/pdf/text_commands.h"
#include "velmo/pdf/utf16.h"
#include "velmo/base/shell_test_util.h"

namespace velmo::pdf {
namespace {
using namespace testing;

std::vector<float> vectors_of(const std::string& content, const std::string& page_extra = "/MediaBox [0 0 612 792]") {
  static int n = 0;
  auto path = write_file(fmt::format("vectors{}.pdf", n++), pdf_with_pages({{content, page_extra}}));
  auto bytes = page_vectors(engine(), static_cast<DocId>(open_ok(path)), 0);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return bytes ? floats_of(*bytes) : std::vector<float>{};
}

TEST(PageVectors, SegmentsInViewSpace) {
  struct Case {
    std::string name, content;
    std::size_t segments;
  } cases[] = {
      {"line", "10 10 m 110 10 l S", 1},
      {"short line dropped, next starts at its end", "10 10 m 10.2 10 l 20 10 l S", 1},
      {"rectangle with close", "10 10 m 50 10 l 50 50 l 10 50 l h S", 4},
      {"rectangle closed by its last line", "10 10 m 50 10 l 50 50 l 10 50 l 10 10 l h S", 4},
      {"re operator", "10 10 40 40 re S", 4},
      {"cubic", "10 10 m 10 100 100 100 100 10 c S", 6},
      {"tiny cubic", "10 10 m 10.01 10.01 10.02 10.02 10.03 10.03 c S", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(vectors_of(c.content).size(), 4 * c.segments) << c.name;
  EXPECT_EQ(vectors_of("10 10 m 110 10 l S"), (std::vector<float>{10, 782, 110, 782}));
  // Rotated a quarter turn: page (x0, y0) is view (0, 0), (x1, y0) is (0, x1 - x0).
  EXPECT_EQ(vectors_of("0 0 m 612 0 l S", "/MediaBox [0 0 612 792] /Rotate 90"), (std::vector<float>{0, 0, 0, 612}));
  // Boxes PDFium cannot use: a crop box outside the media box leaves the
  // media box, a media box without area Letter at the origin.
  EXPECT_EQ(vectors_of("110 110 m 210 110 l S", "/MediaBox [100 100 712 892] /CropBox [800 900 900 1000]"),
            (std::vector<float>{10, 782, 110, 782}));
  EXPECT_EQ(vectors_of("10 10 m 110 10 l S", "/MediaBox [100 100 100 892]"), (std::vector<float>{10, 782, 110, 782}));
  // Sheets that are not Letter: landscape A4, and an A1 box with a non-zero origin and a crop box.
  EXPECT_EQ(vectors_of("100 300 m 700 300 l S", "/MediaBox [0 0 842 595]"), (std::vector<float>{100, 295, 700, 295}));
  EXPECT_EQ(vectors_of("200 300 m 700 300 l S", "/MediaBox [100 50 2484 1734]"),
            (std::vector<float>{100, 1434, 600, 1434}));
  EXPECT_EQ(vectors_of("200 300 m 700 300 l S", "/MediaBox [0 0 2384 1684] /CropBox [100 100 1100 900]"),
            (std::vector<float>{100, 600, 600, 600}));
}

TEST(PageVectors, FormsAreFollowedTwelveDeep) {
  // Form i draws form i+1; the last one draws a line. Depth 12 counts, 13 not.
  auto nested = [](int depth) {
    std::vector<std::string> forms;
    std::size_t first = first_extra_object(1);
    for (int i = 0; i < depth; ++i) {
      bool last = i == depth - 1;
      std::string resources = last ? "" : fmt::format("/Resources << /XObject << /X0 {} 0 R >> >>", first + i + 1);
      forms.push_back(stream_object("/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + resources,
                                    last ? "10 10 m 110 10 l S" : "/X0 Do"));
    }
    PageSpec page{"/X0 Do", "/MediaBox [0 0 612 792]", fmt::format("/XObject << /X0 {} 0 R >>", first)};
    return pdf_with_pages({page}, "", forms);
  };
  for (auto [depth, segments] : {std::pair{12, 1}, std::pair{13, 0}}) {
    std::string pdf = nested(depth);
    auto bytes = page_vectors(engine(), static_cast<DocId>(open_ok(write_file("nested.pdf", pdf))), 0);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), std::size_t(16 * segments)) << depth;
  }
}

std::vector<float> words_of(const std::string& content, const std::string& extra = "/MediaBox [0 0 612 792]") {
  static int n = 0;
  auto path = write_file(fmt::format("words{}.pdf", n++), pdf_with_pages({{content, extra}}));
  auto bytes = page_words(engine(), static_cast<DocId>(open_ok(path)), 0);
  EXPECT_TRUE(bytes);
  return bytes ? floats_of(*bytes) : std::vector<float>{};
}

TEST(PageWords, WordsSplitAtSpacesAndLines) {
  struct Case {
    std::string name, content;
    std::size_t words;
  } cases[] = {
      {"one word", "BT /F1 20 Tf 72 700 Td (AB) Tj ET", 1},
      {"space", "BT /F1 20 Tf 72 700 Td (AB CD) Tj ET", 2},
      {"two lines", "BT /F1 20 Tf 72 700 Td (A) Tj 0 -40 Td (B) Tj ET", 2},
      {"no text", "10 10 m 20 20 l S", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(words_of(c.content).size(), 4 * c.words) << c.name;
  auto upright = words_of("BT /F1 20 Tf 72 700 Td (AB) Tj ET");
  ASSERT_EQ(upright.size(), 4u);
  EXPECT_NEAR(upright[0], 72, 2);
  EXPECT_NEAR(upright[1] + upright[3], 792 - 700, 2);  // bottom edge on the baseline, in view space
  auto turned = words_of("BT /F1 20 Tf 72 700 Td (AB) Tj ET", "/MediaBox [0 0 612 792] /Rotate 90");
  ASSERT_EQ(turned.size(), 4u);
  EXPECT_GT(turned[3], turned[2]);  // the word runs down the displayed page
}

// A job on page 0 of an open document, on the engine thread.
template <class T, class Job>
EngineResult<T> on_first_page(DocId doc, Job job) {
  return engine().with_doc<T>(doc, [job](EngineDoc& d) -> EngineResult<T> {
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    if (!page) return std::unexpected(page.error());
    return job(d, page->get());
  });
}

// The drawn-object records of the vector comparison for page 0.
EngineResult<std::vector<VectorItem>> vector_items(DocId doc) {
  return on_first_page<std::vector<VectorItem>>(doc, [](EngineDoc& d, FPDF_PAGE page) {
    return collect_page_vectors(d.pdf, page);
  });
}

TEST(PageVectors, StyleHashesTellColoursApart) {
  // Two objects on one page; the vector comparison sees a change of colour
  // only through the style hash.
  struct Case {
    std::string name, first, second;
    bool same;
  } cases[] = {
      {"stroke colour", "1 0 0 RG 10 10 100 100 re S", "0 0 1 RG 10 10 100 100 re S", false},
      {"fill colour", "1 0 0 rg 10 10 100 100 re f", "0 1 0 rg 10 10 100 100 re f", false},
      {"text colour", "1 0 0 rg BT /F1 20 Tf 72 700 Td (AB) Tj ET", "0 0 1 rg BT /F1 20 Tf 72 700 Td (AB) Tj ET", false},
      {"stroke alpha", "/G0 gs 1 0 0 RG 10 10 100 100 re S", "1 0 0 RG 10 10 100 100 re S", false},
      {"same look", "0 0 1 RG 10 10 100 100 re S", "0 0 1 RG 10 10 100 100 re S", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    PageSpec page{"q " + c.first + " Q q " + c.second + " Q", "/MediaBox [0 0 612 792]",
                  "/Font << /F1 3 0 R >> /ExtGState << /G0 << /CA 0.5 >> >>"};
    const DocId doc = static_cast<DocId>(open_ok(write_file(fmt::format("styles{}.pdf", i), pdf_with_pages({page}))));
    auto items = vector_items(doc);
    ASSERT_TRUE(items) << items.error();
    ASSERT_EQ(items->size(), 2u) << c.name;
    EXPECT_EQ((*items)[0].style == (*items)[1].style, c.same) << c.name;
    close_doc(engine(), doc);
  }
}

// Page geometry on real sheets. A box in view space (left, top, right,
// bottom) or, where said, in page space (left, bottom, right, top).
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::string box_text(const Box& b) { return fmt::format("[{:.2f} {:.2f} {:.2f} {:.2f}]", b.x0, b.y0, b.x1, b.y1); }

void expect_within_half_point(const Box& got, const Box& want, std::string_view what) {
  const bool near = std::abs(got.x0 - want.x0) <= 0.5 && std::abs(got.y0 - want.y0) <= 0.5 &&
                    std::abs(got.x1 - want.x1) <= 0.5 && std::abs(got.y1 - want.y1) <= 0.5;
  EXPECT_TRUE(near) << what << ": " << box_text(got) << ", expected " << box_text(want);
}

Box grown(const Box& b, double by) { return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by}; }

// The box around x, y pairs.
Box box_of_points(std::span<const float> xy) {
  Box b{1e9, 1e9, -1e9, -1e9};
  for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
    b = {std::min(b.x0, double{xy[i]}), std::min(b.y0, double{xy[i + 1]}), std::max(b.x1, double{xy[i]}),
         std::max(b.y1, double{xy[i + 1]})};
  return b;
}

// Where one colour's ink lies in a rendered page, in points: the box of the
// pixels it covers at least half. `coverage` reads one RGBA pixel as 0 to 1.
template <class Coverage>
std::optional<Box> ink_box(const Bytes& image, double scale, Coverage coverage) {
  const std::uint32_t w = image_width(image), h = image_height(image);
  std::uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = image.data() + kImageHeaderSize + std::size_t{y} * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      if (coverage(row + 4 * x) < 0.5) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
  }
  if (x0 >= x1) return std::nullopt;
  return Box{x0 / scale, y0 / scale, x1 / scale, y1 / scale};
}

// Pure red or blue over white keeps its own channel and takes the others away.
double red_coverage(const std::uint8_t* p) { return p[0] > 200 ? (255.0 - p[1]) / 255 : 0; }
double blue_coverage(const std::uint8_t* p) { return p[2] > 200 ? (255.0 - p[0]) / 255 : 0; }

struct PopplerPage {
  double width = 0, height = 0;  // as the <page> element gives them: the crop box, not rotated
  std::vector<std::pair<std::string, Box>> words;
};

// poppler's reading of page 1, `pdftotext -cropbox -bbox`. Tried on rotated
// and cropped pages: with -cropbox the word boxes are in points from the
// top-left corner of the crop box (clipped to the media box) as the page is
// shown, /Rotate applied, y down: view space as it stands. Without -cropbox
// they are measured from the media box instead.
std::optional<PopplerPage> poppler_words(const fs::path& pdf) {
  const fs::path html = pdf.string() + ".html";
  if (velmo::testing::run_program({"pdftotext", "-q", "-f", "1", "-l", "1", "-cropbox", "-bbox", pdf.string(),
                                   html.string()}) != 0)
    return std::nullopt;
  std::stringstream read;
  read << std::ifstream(html).rdbuf();
  const std::string text = read.str();
  PopplerPage page;
  static const std::regex page_element(R"re(<page width="([-0-9.]+)" height="([-0-9.]+)">)re");
  static const std::regex word_element(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::smatch m;
  if (!std::regex_search(text, m, page_element)) return std::nullopt;
  page.width = std::stod(m[1]), page.height = std::stod(m[2]);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word_element); it != std::sregex_iterator(); ++it) {
    const auto& w = *it;
    page.words.emplace_back(w[5], Box{std::stod(w[1]), std::stod(w[2]), std::stod(w[3]), std::stod(w[4])});
  }
  return page;
}

// A Type 3 font whose one glyph is a solid block filling its whole cell: half
// an em wide, from 0.2 em below the baseline to 0.7 em above it. Its ink,
// PDFium's character boxes and poppler's word box are then one rectangle, so
// where they part, a mapping is wrong. The codes A to D read as "SITE".
// poppler sizes Type 3 text by a guess: a glyph named "m" is taken as 0.6 em
// wide, one with a one-letter name or else any glyph as 0.5 em. This glyph's
// name is neither and it is 0.5 em wide, so the guess is exact; and poppler
// would put its own descent in place of a /Descent of 0.
std::vector<std::string> block_font_objects(std::size_t first) {
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def "
      "1 begincodespacerange <00> <FF> endcodespacerange "
      "4 beginbfchar <41> <0053> <42> <0049> <43> <0054> <44> <0045> endbfchar "
      "endcmap CMapName currentdict /CMapDefineResource pop end end";
  return {fmt::format("<< /Type /Font /Subtype /Type3 /FontBBox [0 -200 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
                      "/CharProcs << /blk {} 0 R >> /Encoding << /Type /Encoding /Differences [65 /blk /blk /blk /blk] >> "
                      "/FirstChar 65 /LastChar 68 /Widths [500 500 500 500] /Resources << >> "
                      "/ToUnicode {} 0 R /FontDescriptor {} 0 R >>",
                      first + 1, first + 2, first + 3),
          stream_object("", "500 0 0 -200 500 700 d1 0 -200 500 900 re f"), stream_object("", to_unicode),
          "<< /Type /FontDescriptor /FontName /Block /Flags 32 /FontBBox [0 -200 500 700] /ItalicAngle 0 "
          "/Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 >>"};
}

struct Sheet {
  std::string name;
  std::string boxes;  // the /MediaBox and /CropBox entries
  bool inherited;     // boxes and /Rotate in the page tree instead of the page
  Box shown;          // page space: what should be visible, to draw inside it
};

constexpr double kPictureScale = 2;  // pixels per point: the ink is found within a quarter point
constexpr double kStrokeWidth = 2;

// A red stroked rectangle and the blue word "SITE" at fixed fractions of the
// visible box, neither in its middle, so every wrong turn or offset shows.
void check_sheet(const Sheet& sheet, int turns, const std::string& file) {
  const Box& b = sheet.shown;
  const double w = b.x1 - b.x0, h = b.y1 - b.y0;
  const Box drawn{b.x0 + 0.1 * w, b.y0 + 0.15 * h, b.x0 + 0.55 * w, b.y0 + 0.45 * h};  // page space
  const std::string drawing = fmt::format(
      "1 0 0 RG {} w {:.3f} {:.3f} {:.3f} {:.3f} re S 0 0 1 rg BT /B 20 Tf {:.3f} {:.3f} Td (ABCD) Tj ET",
      kStrokeWidth, drawn.x0, drawn.y0, drawn.x1 - drawn.x0, drawn.y1 - drawn.y0, b.x0 + 0.62 * w, b.y0 + 0.75 * h);
  const std::string rotate = fmt::format("/Rotate {}", 90 * turns);
  const std::string page_entries = sheet.inherited ? "" : sheet.boxes + " " + rotate;
  const std::string tree_entries = sheet.inherited ? sheet.boxes + " " + rotate : "";
  // A link over the rectangle, leading to the page itself.
  std::vector<std::string> objects = block_font_objects(first_extra_object(1));
  const std::size_t link_object = first_extra_object(1) + objects.size();
  objects.push_back(fmt::format("<< /Type /Annot /Subtype /Link /Rect [{:.3f} {:.3f} {:.3f} {:.3f}] /Border [0 0 0] "
                                "/Dest [4 0 R /Fit] >>",
                                drawn.x0, drawn.y0, drawn.x1, drawn.y1));
  PageSpec page{drawing, fmt::format("{} /Annots [{} 0 R]", page_entries, link_object),
                fmt::format("/Font << /B {} 0 R >>", first_extra_object(1))};
  const fs::path path = write_file(file, pdf_with_pages({page}, "", objects, tree_entries));
  auto opened = engine_open(engine(), path.string(), std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  const DocId doc = static_cast<DocId>(opened->id);
  const PageEntry size = opened->pages.at(0);

  // Where PDFium draws them, on a picture of the whole page.
  const Region whole{kPictureScale, 0, 0, static_cast<std::uint32_t>(std::ceil(size.w * kPictureScale)),
                     static_cast<std::uint32_t>(std::ceil(size.h * kPictureScale))};
  auto picture = render(engine(), doc, 0, whole, RenderKind::Main);
  ASSERT_TRUE(picture) << picture.error();
  auto rectangle_ink = ink_box(*picture, kPictureScale, red_coverage);
  auto word_ink = ink_box(*picture, kPictureScale, blue_coverage);
  ASSERT_TRUE(rectangle_ink && word_ink) << "nothing drawn on the page";
  // The stroke's ink reaches half its width beyond the path on every side.
  const Box rectangle_path = grown(*rectangle_ink, -kStrokeWidth / 2);

  // Where poppler reads the word; its page is the same size as PDFium's.
  auto poppler = poppler_words(path);
  ASSERT_TRUE(poppler) << "pdftotext failed on " << path;
  ASSERT_EQ(poppler->words.size(), 1u);
  EXPECT_EQ(poppler->words[0].first, "SITE");
  const bool sideways = turns % 2 == 1;
  EXPECT_NEAR(sideways ? poppler->height : poppler->width, size.w, 0.01);
  EXPECT_NEAR(sideways ? poppler->width : poppler->height, size.h, 0.01);
  expect_within_half_point(poppler->words[0].second, *word_ink, "poppler's word against the picture");

  auto words = page_words(engine(), doc, 0);
  ASSERT_TRUE(words) << words.error();
  auto boxes = floats_of(*words);
  ASSERT_EQ(boxes.size(), 4u);
  const Box word{boxes[0], boxes[1], double{boxes[0]} + boxes[2], double{boxes[1]} + boxes[3]};
  expect_within_half_point(word, *word_ink, "page_words against the picture");
  expect_within_half_point(word, poppler->words[0].second, "page_words against poppler");

  auto vectors = page_vectors(engine(), doc, 0);
  ASSERT_TRUE(vectors) << vectors.error();
  auto segments = floats_of(*vectors);
  ASSERT_EQ(segments.size(), 16u);
  expect_within_half_point(box_of_points(segments), rectangle_path, "page_vectors against the picture");

  auto items = vector_items(doc);
  ASSERT_TRUE(items) << items.error();
  ASSERT_EQ(items->size(), 2u);
  for (const VectorItem& item : *items) {
    const Box bounds{item.bbox[0], item.bbox[1], item.bbox[2], item.bbox[3]};
    if (item.kind == kPathItem) {
      expect_within_half_point(bounds, rectangle_path, "the compared path against the picture");
      expect_within_half_point(box_of_points(item.points), rectangle_path, "the compared path's points");
    } else {
      EXPECT_EQ(item.kind, kTextItem);
      expect_within_half_point(bounds, *word_ink, "the compared text against the picture");
    }
  }

  // The page's text, the text in a box around the word and nothing in a box
  // without it, a search hit and the link, all where the word and the
  // rectangle are drawn.
  const auto& poppler_word = poppler->words[0].second;
  auto text = page_text(engine(), doc, 0);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "SITE");
  const Box around = grown(poppler_word, 2);
  auto inside = text_in(engine(), doc, 0, {static_cast<float>(around.x0), static_cast<float>(around.y0),
                                           static_cast<float>(around.x1 - around.x0),
                                           static_cast<float>(around.y1 - around.y0)});
  ASSERT_TRUE(inside) << inside.error();
  EXPECT_EQ(*inside, "SITE");
  auto beside = text_in(engine(), doc, 0, {static_cast<float>(rectangle_path.x0), static_cast<float>(rectangle_path.y0),
                                           static_cast<float>(rectangle_path.x1 - rectangle_path.x0),
                                           static_cast<float>(rectangle_path.y1 - rectangle_path.y0)});
  ASSERT_TRUE(beside) << beside.error();
  EXPECT_EQ(*beside, "");
  auto found = search(engine(), doc, {"site", 0, 1, false, false});
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ((*found)["hits"].size(), 1u) << found->dump();
  const auto& hit = (*found)["hits"][0];
  EXPECT_EQ(hit["text"], "SITE");
  ASSERT_EQ(hit["rects"].size(), 1u);
  const auto& r = hit["rects"][0];
  const Box hit_box{r[0].get<double>(), r[1].get<double>(), r[0].get<double>() + r[2].get<double>(),
                    r[1].get<double>() + r[3].get<double>()};
  expect_within_half_point(hit_box, *word_ink, "the search hit against the picture");
  expect_within_half_point(hit_box, poppler_word, "the search hit against poppler");
  auto links = page_links(engine(), doc, 0);
  ASSERT_TRUE(links) << links.error();
  ASSERT_EQ(links->size(), 1u) << links->dump();
  const auto& l = (*links)[0]["rect"];
  const Box link_box{l[0].get<double>(), l[1].get<double>(), l[0].get<double>() + l[2].get<double>(),
                     l[1].get<double>() + l[3].get<double>()};
  expect_within_half_point(link_box, rectangle_path, "the link against the picture");
  EXPECT_EQ((*links)[0]["page"], 0);

  // The page-to-view transform of the page edits takes the path's corners there too.
  auto transform = on_first_page<PageViewTransform>(doc, page_view_transform);
  ASSERT_TRUE(transform) << transform.error();
  std::vector<float> corners;
  for (auto [x, y] : {std::pair{drawn.x0, drawn.y0}, std::pair{drawn.x1, drawn.y1}}) {
    const auto& t = *transform;
    corners.push_back(static_cast<float>(t.origin[0] + x * t.x_axis[0] + y * t.y_axis[0]));
    corners.push_back(static_cast<float>(t.origin[1] + x * t.x_axis[1] + y * t.y_axis[1]));
  }
  expect_within_half_point(box_of_points(corners), rectangle_path, "the page view transform against the picture");
  close_doc(engine(), doc);
}

TEST(PageGeometry, QueriesLandWherePdfiumDrawsAndPopplerReads) {
  const Sheet sheets[] = {
      {"Letter", "/MediaBox [0 0 612 792]", false, {0, 0, 612, 792}},
      {"A4", "/MediaBox [0 0 595.276 841.89]", false, {0, 0, 595.276, 841.89}},
      {"A1", "/MediaBox [0 0 1683.78 2383.94]", false, {0, 0, 1683.78, 2383.94}},
      {"36 x 24 in", "/MediaBox [0 0 2592 1728]", false, {0, 0, 2592, 1728}},
      {"Letter at 100, 100", "/MediaBox [100 100 712 892]", false, {100, 100, 712, 892}},
      // Far enough from the origin that nothing of it lies over 0, 0 to its width and height.
      {"A4 at 3000, 2000", "/MediaBox [3000 2000 3595.276 2841.89]", false, {3000, 2000, 3595.276, 2841.89}},
      {"crop box inside the media box", "/MediaBox [-50 -40 1250 950] /CropBox [120 80 1000 700]", false,
       {120, 80, 1000, 700}},
      // poppler gives a crop box that is wider or taller than the media box
      // the media box's whole width or height, where PDFium clips it; this one
      // reaches past two sides and is smaller both ways, so both clip it.
      {"crop box reaching past the media box", "/MediaBox [0 0 1683.78 2383.94] /CropBox [-30 100 1500 2450]", false,
       {0, 100, 1500, 2383.94}},
      {"boxes inherited from the page tree", "/MediaBox [100 100 712 892] /CropBox [150 120 600 850]", true,
       {150, 120, 600, 850}},
  };
  for (std::size_t i = 0; i < std::size(sheets); ++i) {
    for (int turns = 0; turns < 4; ++turns) {
      SCOPED_TRACE(fmt::format("{}, turned {}", sheets[i].name, 90 * turns));
      check_sheet(sheets[i], turns, fmt::format("sheet{}-{}.pdf", i, turns));
    }
  }
}

TEST(Outline, DepthAndCountLimits) {
  // A chain of bookmarks, each the only child of the one before.
  auto chain = [](int length) {
    std::vector<std::string> marks;
    std::size_t first = first_extra_object(1) + 1;
    marks.push_back(fmt::format("<< /Type /Outlines /First {0} 0 R /Last {0} 0 R /Count {1} >>", first, length));
    for (int i = 0; i < length; ++i) {
      std::string parent = fmt::format("/Parent {} 0 R", first + i - 1);
      std::string child = i + 1 < length ? fmt::format("/First {0} 0 R /Last {0} 0 R /Count 1", first + i + 1) : "";
      std::string title = i == 0 ? "(   )" : fmt::format("(level {})", i);
      marks.push_back(fmt::format("<< /Title {} {} {} /Dest [4 0 R /Fit] >>", title, parent, child));
    }
    return pdf_with_pages({{""}}, fmt::format("/Outlines {} 0 R", first - 1), marks);
  };
  auto deep = outline(engine(), static_cast<DocId>(open_ok(write_file("deep.pdf", chain(12)))));
  ASSERT_TRUE(deep) << deep.error();
  ASSERT_EQ(deep->size(), 9u);  // depths 0 to 8
  EXPECT_EQ((*deep)[0].dump(), R"({"title":"","page":0,"depth":0})");
  EXPECT_EQ((*deep)[8]["depth"], 8);

  // Siblings: 5001 top-level bookmarks list exactly 5000.
  std::vector<std::string> marks;
  std::size_t first = first_extra_object(1) + 1;
  const int count = 5001;
  marks.push_back(fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R /Count {} >>", first, first + count - 1, count));
  for (int i = 0; i < count; ++i) {
    std::string links = (i > 0 ? fmt::format("/Prev {} 0 R ", first + i - 1) : "") +
                        (i + 1 < count ? fmt::format("/Next {} 0 R", first + i + 1) : "");
    marks.push_back(fmt::format("<< /Title (m{}) /Parent {} 0 R {} >>", i, first - 1, links));
  }
  auto wide = outline(engine(), static_cast<DocId>(open_ok(write_file(
                                    "wide.pdf", pdf_with_pages({{""}}, fmt::format("/Outlines {} 0 R", first - 1), marks)))));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->size(), 5000u);
  EXPECT_TRUE((*wide)[0]["page"].is_null());
}

TEST(FloatBytes, LittleEndianAndEmptyListsGiveNoBytes) {
  // A page without words or lines answers with an empty list, whose data() may be null.
  EXPECT_EQ(floats_to_le_bytes({}), Bytes{});
  EXPECT_EQ(floats_to_le_bytes({1.0f, -2.5f}), (Bytes{0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x20, 0xc0}));
  EXPECT_EQ(floats_of(Bytes{}), std::vector<float>{});
  EXPECT_EQ(floats_of(floats_to_le_bytes({3.25f})), std::vector<float>{3.25f});
}

TEST(Utf16, LoneSurrogatesBecomeReplacementCharacters) {
  std::vector<std::uint16_t> units{0xD800, 'A', 0xD83D, 0xDE00, 0xDC00};
  EXPECT_EQ(utf16_to_string(units), "\xEF\xBF\xBD" "A" "\xF0\x9F\x98\x80" "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace velmo::pdf
