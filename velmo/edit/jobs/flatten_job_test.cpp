// Flattening through edit_pages on the real engine, on an A4 sheet, an A1
// sheet whose boxes lie away from the origin and a 36 × 24 in sheet turned a
// quarter: markups, stamps and fields become page content where they were
// shown (poppler renders and reads the saved file), links stay links with
// their actions, and undo brings the annotations and the markups list back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "velmo/edit/jobs/clean_test_drawing.h"

namespace velmo::edit {
namespace {

using namespace testing;

// A filled red square as an annotation's appearance, `side` points wide.
std::string red_square_form(int side) {
  return stream_object(fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 {0} {0}]", side),
                       fmt::format("1 0 0 rg 0 0 {0} {0} re f", side));
}

// Objects: 1 catalog, 2 pages, 3 font, 4/5 A4 page and content, 6/7 A1 page
// and content, 8/9 turned page and content, then annotations and forms.
std::string sheets_with_annotations() {
  std::vector<std::string> o(21);
  auto at = [&](int number) -> std::string& { return o[number - 1]; };
  at(1) = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [12 0 R] /DA (/Helv 0 Tf 0 g) "
          "/DR << /Font << /Helv 3 0 R >> >> >> >>";
  at(2) = "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>";
  at(3) = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  // A4: a stamp with text, a field, and a link held directly in the list.
  at(4) = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R >> >> "
          "/Contents 5 0 R /Annots [10 0 R 12 0 R << /Type /Annot /Subtype /Link /Rect [72 500 250 530] "
          "/Border [0 0 0] /A << /S /URI /URI (https://example.com/a4) >> >>] >>";
  at(5) = stream_object("", "BT /F1 24 Tf 72 760 Td (A-001 Cover) Tj ET");
  // A1 with its media box away from the origin: a red square and a referenced link.
  at(6) = "<< /Type /Page /Parent 2 0 R /MediaBox [100 200 2483.94 1883.78] "
          "/Resources << /Font << /F1 3 0 R >> >> /Contents 7 0 R /Annots [14 0 R 16 0 R] >>";
  at(7) = stream_object("", "BT /F1 48 Tf 300 1700 Td (A-101 Plan) Tj ET");
  // 36 × 24 in turned a quarter: a red square and a referenced link.
  at(8) = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2592 1728] /Rotate 90 "
          "/Resources << /Font << /F1 3 0 R >> >> /Contents 9 0 R /Annots [17 0 R 19 0 R] >>";
  at(9) = stream_object("", "BT /F1 48 Tf 200 1200 Td (A-201 Sections) Tj ET");
  at(10) = "<< /Type /Annot /Subtype /FreeText /Rect [300 600 500 640] /F 4 /Contents (STAMPTEXT) "
           "/DA (/Helv 14 Tf 0 g) /AP << /N 11 0 R >> >>";
  at(11) = stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 40] /Resources << /Font << /Helv 3 0 R >> >>",
                         "BT /Helv 14 Tf 5 12 Td (STAMPTEXT) Tj ET");
  at(12) = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (checked_by) /V (FIELDVALUE) /F 4 /DA (/Helv 12 Tf 0 g) "
           "/Rect [300 700 500 730] /P 4 0 R /AP << /N 13 0 R >> >>";
  at(13) = stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font << /Helv 3 0 R >> >>",
                         "/Tx BMC BT /Helv 12 Tf 2 10 Td (FIELDVALUE) Tj ET EMC");
  at(14) = "<< /Type /Annot /Subtype /Square /Rect [300 400 500 600] /F 4 /C [1 0 0] /AP << /N 15 0 R >> >>";
  at(15) = red_square_form(200);
  at(16) = "<< /Type /Annot /Subtype /Link /Rect [300 1650 900 1760] /Border [0 0 0] "
           "/A << /S /URI /URI (https://example.com/a1) >> >>";
  at(17) = "<< /Type /Annot /Subtype /Square /Rect [200 300 400 500] /F 4 /C [1 0 0] /AP << /N 18 0 R >> >>";
  at(18) = red_square_form(200);
  at(19) = "<< /Type /Annot /Subtype /Link /Rect [200 1150 900 1260] /Border [0 0 0] /A 20 0 R >>";
  at(20) = "<< /S /URI /URI (https://example.com/sections) >>";
  at(21) = "<< /Producer (test) >>";
  return pdf_from_objects(o);
}

// Three sheets, each with a square from another program: blue outline, its
// own appearance filled red, and red named as interior colour too when
// `interior` is set. Objects: 1 catalog,
// 2 pages, 3/4 A4 page and content, 5/6 A1 page (boxes away from the origin)
// and content, 7/8 36 × 24 in page turned a quarter and content, then each
// square and its appearance.
std::string sheets_with_filled_squares(bool interior) {
  std::vector<std::string> o(14);
  auto at = [&](int number) -> std::string& { return o[number - 1]; };
  at(1) = "<< /Type /Catalog /Pages 2 0 R >>";
  at(2) = "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>";
  at(3) = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 4 0 R /Annots [9 0 R] >>";
  at(4) = stream_object("", "0 g 20 20 10 10 re f");
  at(5) = "<< /Type /Page /Parent 2 0 R /MediaBox [100 200 2483.94 1883.78] /Contents 6 0 R /Annots [11 0 R] >>";
  at(6) = stream_object("", "0 g 120 220 10 10 re f");
  at(7) = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2592 1728] /Rotate 90 /Contents 8 0 R /Annots [13 0 R] >>";
  at(8) = stream_object("", "0 g 20 20 10 10 re f");
  const auto square = [interior](const char* rect, int form) {
    return fmt::format("<< /Type /Annot /Subtype /Square /Rect [{}] /F 4 /C [0 0 1] {} "
                       "/BS << /W 2 >> /T (Other App) /AP << /N {} 0 R >> >>",
                       rect, interior ? "/IC [1 0 0]" : "", form);
  };
  at(9) = square("300 400 500 600", 10);
  at(10) = red_square_form(200);
  at(11) = square("300 400 500 600", 12);
  at(12) = red_square_form(200);
  at(13) = square("200 300 400 500", 14);
  at(14) = red_square_form(200);
  return pdf_from_objects(o);
}

// A page of the file rendered by poppler at 72 dpi: one pixel a point.
struct Rendered {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  bool red(int x, int y) const {
    const auto [r, g, b] = at(x, y);
    return r > 200 && g < 60 && b < 60;
  }
  bool red_near(int x, int y, int reach = 3) const {
    for (int v = std::max(0, y - reach); v <= std::min(height - 1, y + reach); ++v)
      for (int u = std::max(0, x - reach); u <= std::min(width - 1, x + reach); ++u)
        if (red(u, v)) return true;
    return false;
  }
  std::size_t red_pixels() const {
    std::size_t n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += red(x, y);
    return n;
  }
};

Rendered render_page(const fs::path& file, int page) {
  const fs::path out = file.parent_path() / fmt::format("page-{}", page);
  EXPECT_EQ(run_command(fmt::format("pdftoppm -r 72 -f {0} -l {0} -singlefile '{1}' '{2}'", page, file.string(),
                                    out.string())),
            0);
  const std::string ppm = slurp(out.string() + ".ppm");
  Rendered r;
  int max = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &r.width, &r.height, &max, &used) != 3) return r;
  r.rgb.assign(ppm.begin() + used + 1, ppm.end());
  EXPECT_EQ(r.rgb.size(), static_cast<std::size_t>(r.width) * r.height * 3);
  return r;
}

bool any_dark_on_row(const Rendered& r, int y, int x0, int x1) {
  for (int x = x0; x < x1; ++x) {
    const auto [red, green, blue] = r.at(x, y);
    if (red + green + blue < 600) return true;
  }
  return false;
}

TEST(Flatten, MarkupsStampsAndFieldsBecomePageContentWhereTheyWereAndLinksStay) {
  CleanDrawing d("flatten-sheets", sheets_with_annotations());
  // The app's own markup on the A1 sheet, in view space (top-left origin).
  d.add_rect(1, 1000, 300, 400, 200);
  const Rendered a1_before = render_page(d.path, 2);
  ASSERT_FALSE(any_dark_on_row(a1_before, 300, 1050, 1350));

  EXPECT_EQ(d.ok(R"({"kind":"flatten"})"), "Flatten");
  EXPECT_EQ(d.markup_count(), 0u);
  d.save();

  EXPECT_EQ(annot_subtypes(d.path), (std::vector<std::multiset<int>>{{kLink}, {kLink}, {kLink}}));
  const std::string text = d.shell("pdftotext -layout", "-");
  EXPECT_NE(text.find("STAMPTEXT"), std::string::npos) << text;
  EXPECT_NE(text.find("FIELDVALUE"), std::string::npos) << text;
  const std::string qdf = d.qdf();
  for (const char* uri : {"https://example.com/a4", "https://example.com/a1", "https://example.com/sections"})
    EXPECT_NE(qdf.find(uri), std::string::npos) << uri;

  // Squares from other apps are read as rectangle markups and drawn again
  // with their red outline and the red fill of their own appearance. On the
  // A1 sheet the square lies at its rectangle less the media box's corner;
  // the app's rectangle along its top edge.
  const Rendered a1 = render_page(d.path, 2);
  ASSERT_EQ(a1.width, 2384);
  EXPECT_TRUE(a1.red_near(300, 1284));
  EXPECT_TRUE(a1.red_near(200, 1383));
  EXPECT_FALSE(a1.red_near(100, 1383));
  EXPECT_TRUE(any_dark_on_row(a1, 300, 1050, 1350) || any_dark_on_row(a1, 301, 1050, 1350));
  // The turned sheet shows page (x, y) at (y, x): the square's outline at
  // 300…500 across and 200…400 down.
  const Rendered turned = render_page(d.path, 3);
  ASSERT_EQ(turned.width, 1728);
  EXPECT_TRUE(turned.red_near(300, 300));
  EXPECT_TRUE(turned.red_near(400, 200));
  EXPECT_FALSE(turned.red_near(300, 1228));
  EXPECT_NEAR(static_cast<double>(turned.red_pixels()), 200.0 * 200.0, 1500.0);
}

// Where each sheet shows its square, in pixels at 72 dpi from the top left:
// the A4 one from (300, 242); the A1 one less the media box's corner, from
// (200, 1284); the turned one at page (y, x), from (300, 200).
struct SquareOnSheet {
  int page;
  int left, top;
};
constexpr SquareOnSheet kFilledSquares[] = {{1, 300, 242}, {2, 200, 1284}, {3, 300, 200}};

// The share of red pixels in the inner part of a square 200 points wide.
double red_inside(const Rendered& r, const SquareOnSheet& s) {
  std::size_t red = 0, all = 0;
  for (int y = s.top + 30; y < s.top + 170; y += 2)
    for (int x = s.left + 30; x < s.left + 170; x += 2) {
      ++all;
      red += r.red(x, y);
    }
  return static_cast<double>(red) / static_cast<double>(all);
}

TEST(Flatten, SquaresFilledByAnotherProgramStayFilledAfterFlattenAndAfterSave) {
  struct Case {
    const char* name;
    bool flatten;
    bool interior;  // the fill named by IC, or only drawn in the appearance
  };
  const Case cases[] = {{"flatten", true, true},
                        {"save", false, true},
                        {"flatten-appearance-fill", true, false},
                        {"save-appearance-fill", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CleanDrawing d(std::string("filled-squares-") + c.name, sheets_with_filled_squares(c.interior));
    {
      std::lock_guard lock(d.sessions.lock);
      const auto& markups = d.session().store.markups;
      ASSERT_EQ(markups.size(), 3u);
      for (const auto& m : markups) {
        EXPECT_EQ(m.kind, markup::MarkupKind::rect);
        EXPECT_EQ(m.style.fill, (markup::Rgb{255, 0, 0}));
      }
    }
    for (const SquareOnSheet& s : kFilledSquares) EXPECT_GT(red_inside(render_page(d.path, s.page), s), 0.95);
    // A markup of the app's own on the first sheet, so that the save writes the markups.
    d.add_rect(0, 60, 600, 100, 100);
    if (c.flatten) {
      EXPECT_EQ(d.ok(R"({"kind":"flatten"})"), "Flatten");
      EXPECT_EQ(d.markup_count(), 0u);
    }
    d.save();
    if (c.flatten) EXPECT_EQ(annot_subtypes(d.path), (std::vector<std::multiset<int>>{{}, {}, {}}));
    for (const SquareOnSheet& s : kFilledSquares) {
      SCOPED_TRACE(s.page);
      const Rendered page = render_page(d.path, s.page);
      EXPECT_GT(red_inside(page, s), 0.95);
      // The outline stays blue along the top edge, the fill does not spill past it.
      bool blue_edge = false;
      for (int y = s.top - 2; y <= s.top + 3; ++y) {
        const auto [r, g, b] = page.at(s.left + 100, y);
        blue_edge = blue_edge || (b > 150 && r < 120 && g < 120);
      }
      EXPECT_TRUE(blue_edge);
      EXPECT_FALSE(page.red_near(s.left + 100, s.top - 12, 2));
    }
  }
}

TEST(Flatten, UndoBringsTheAnnotationsAndMarkupsBackAndRedoFlattensAgain) {
  CleanDrawing d("flatten-undo", sheets_with_annotations());
  d.add_rect(0, 100, 100, 200, 100);
  const std::size_t markups = d.markup_count();
  d.ok(R"({"kind":"flatten"})");
  ASSERT_EQ(d.markup_count(), 0u);

  d.travel(-1);
  EXPECT_EQ(d.markup_count(), markups);
  d.save();
  auto kinds = annot_subtypes(d.path);
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds[1].count(kLink), 1u);
  EXPECT_EQ(kinds[1].size(), 2u);  // the square is an annotation again
  EXPECT_EQ(kinds[0].count(kWidget), 1u);

  EXPECT_EQ(d.travel(+1), "Flatten");
  EXPECT_EQ(d.markup_count(), 0u);
  d.save();
  EXPECT_EQ(annot_subtypes(d.path), (std::vector<std::multiset<int>>{{kLink}, {kLink}, {kLink}}));
}

}  // namespace
}  // namespace velmo::edit
