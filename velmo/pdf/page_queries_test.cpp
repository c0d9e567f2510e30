#include <cmath>

#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/utf16.h"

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
