// A markup saved, read back and saved again keeps its numbers: five rounds of
// save and reopen on real sheet sizes, boxes away from the origin, a crop box
// and turned sheets give every round the geometry of the first.
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "velmo/markup/write/update_test_support.h"

namespace velmo::markup {
namespace {

using namespace testing;
using K = MarkupKind;

struct Sheet {
  const char* name;
  const char* entries;
};

const std::vector<Sheet> sheets{
    {"a4", "/MediaBox [0 0 595.276 841.89]"},
    {"a1_offset", "/MediaBox [100.5 200.25 2484.34 1884.1]"},
    {"arch_d_turned", "/MediaBox [0 0 2592 1728] /Rotate 90"},
    {"arch_d_cropped", "/MediaBox [0 0 2592 1728] /CropBox [36.125 48.375 2555.5 1679.75] /Rotate 180"},
    {"a4_turned_back", "/MediaBox [0 0 595.276 841.89] /Rotate 270"},
};

struct KindCase {
  MarkupKind kind;
  Geom geom;  // in page-view points, inside the smallest sheet
};

const std::vector<KindCase> kinds{
    {K::line, GeomPoly{{{120, 233.456}, {311.789, 402.1}}}},
    {K::polyline, GeomPoly{{{120.003, 100.5}, {240.25, 180.125}, {300.333, 90.667}}}},
    {K::rect, GeomRect{{120, 150.123, 201.555, 88.889}}},
    {K::text, GeomBox{{130.25, 300.75, 150.5, 60.125}, std::nullopt, std::nullopt}},
    {K::callout, GeomBox{{300.123, 230.456, 100.789, 40.111}, Point{450.5, 500.25}, Point{420.75, 480.125}}},
    {K::length, GeomPoly{{{60.06, 700.07}, {500.505, 650.65}}}},
};

std::vector<double> numbers_of(const Geom& geom) {
  std::vector<double> out;
  auto rect = [&](const Rect& r) { out.insert(out.end(), {r.x, r.y, r.w, r.h}); };
  auto point = [&](const Point& p) { out.insert(out.end(), {p.x, p.y}); };
  std::visit(
      [&](const auto& g) {
        using T = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<T, GeomRect>) rect(g.r);
        else if constexpr (std::is_same_v<T, GeomPoly>) for (const Point& p : g.pts) point(p);
        else if constexpr (std::is_same_v<T, GeomBox>) {
          rect(g.r);
          if (g.tip) point(*g.tip);
          if (g.knee) point(*g.knee);
        }
      },
      geom);
  return out;
}

std::string sheet_pdf(const Sheet& sheet) {
  auto doc = fixtures::make_document({{sheet.entries, {}}});
  return doc.file.build(doc.catalog);
}

// Saves `markups` over `file`, the way a save appends its update.
std::string saved(const OpenedFile& file, const std::vector<Markup>& markups) {
  auto update = file.update(markups);
  EXPECT_TRUE(update.has_value()) << (update ? "" : update.error());
  if (!update || !update->has_value()) return file.bytes;
  return file.with(**update);
}

TEST(SaveRoundTrip, EveryMarkupKeepsItsGeometryThroughFiveSavesOnEverySheet) {
  constexpr int kRounds = 5;
  for (const Sheet& sheet : sheets) {
    std::vector<Markup> markups;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      Markup m = sample(static_cast<std::uint32_t>(i + 1), kinds[i].kind, kinds[i].geom);
      if (m.kind == K::text || m.kind == K::callout) m.text = "Check";
      // Stroke widths follow the sheet's size, so half of one rarely ends on
      // three decimals: the annotation's rectangle then does not either.
      m.style.width = 1.333;
      markups.push_back(std::move(m));
    }
    OpenedFile file = OpenedFile::read(saved(OpenedFile::read(sheet_pdf(sheet)), markups));
    ASSERT_EQ(file.parsed.markups.size(), kinds.size()) << sheet.name;
    const std::vector<Markup> first = file.parsed.markups;
    for (int round = 1; round <= kRounds; ++round) {
      // A changed comment makes the save write every markup again from what was read.
      std::vector<Markup> edited = file.parsed.markups;
      for (Markup& m : edited) m.comment = fmt::format("round {}", round);
      file = OpenedFile::read(saved(file, edited));
      ASSERT_EQ(file.parsed.markups.size(), kinds.size()) << sheet.name << " round " << round;
      for (std::size_t i = 0; i < first.size(); ++i) {
        const Markup& now = file.parsed.markups[i];
        ASSERT_EQ(now.id, first[i].id) << sheet.name;
        EXPECT_EQ(now.comment, fmt::format("round {}", round)) << sheet.name << " round " << round;
        const auto want = numbers_of(first[i].geom);
        const auto got = numbers_of(now.geom);
        const auto drawn = numbers_of(kinds[i].geom);
        ASSERT_EQ(got.size(), want.size()) << sheet.name << " " << kind_name(now.kind);
        for (std::size_t k = 0; k < want.size(); ++k) {
          EXPECT_NEAR(got[k], want[k], 1e-4) << sheet.name << " " << kind_name(now.kind) << " number " << k
                                             << " round " << round;
          // The file holds three decimals: nothing moves further than its rounding.
          EXPECT_NEAR(got[k], drawn[k], 5e-4 + 1e-6) << sheet.name << " " << kind_name(now.kind) << " number " << k
                                                    << " round " << round;
        }
      }
    }
  }
}

}  // namespace
}  // namespace velmo::markup
