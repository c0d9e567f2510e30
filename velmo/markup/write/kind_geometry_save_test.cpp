// Every pairing of a markup kind with a geometry, from the command that makes
// it to the file it is saved in: a pairing the store takes must come back
// from the file, and one it refuses must be refused by every command, so that
// no markup is ever saved as an annotation other readers drop.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "velmo/markup/apply_cmd.h"
#include "velmo/markup/markup_eq.h"
#include "velmo/markup/session.h"
#include "velmo/markup/write/update_test_support.h"

namespace velmo::markup {
namespace {

using namespace testing;
using K = MarkupKind;

// One geometry of each variant, inside a 600 × 800 sheet; `kind` decides the
// number of points a line takes and whether a box has a leader.
Geom sample_geom(std::string_view tag, MarkupKind kind) {
  const bool two_points = kind == K::line || kind == K::arrow || kind == K::length;
  if (tag == "rect") return GeomRect{{40, 50, 100, 60}};
  if (tag == "poly")
    return two_points ? GeomPoly{{{40, 50}, {140, 90}}} : GeomPoly{{{40, 50}, {140, 50}, {100, 120}}};
  if (tag == "ink") return GeomInk{{{{40, 50}, {60, 80}, {90, 70}}}};
  if (tag == "box")
    return kind == K::callout ? GeomBox{{300, 230, 100, 40}, Point{450, 300}, Point{420, 280}}
                              : GeomBox{{40, 50, 120, 60}, std::nullopt, std::nullopt};
  if (tag == "point") return GeomPoint{{300, 200}};
  return GeomQuads{{{40, 50, 100, 14}, {40, 66, 70, 14}}};
}

// The geometry each kind is made of; a cloud also takes a box, which it keeps
// as the polygon of the box's corners.
struct KindRow {
  MarkupKind kind;
  std::vector<std::string_view> takes;
};
const std::vector<KindRow> kind_rows{
    {K::cloud, {"poly", "rect"}}, {K::rect, {"rect"}},        {K::ellipse, {"rect"}},   {K::line, {"poly"}},
    {K::arrow, {"poly"}},         {K::polyline, {"poly"}},    {K::polygon, {"poly"}},   {K::pen, {"ink"}},
    {K::highlight, {"quads"}},    {K::text, {"box"}},         {K::callout, {"box"}},    {K::note, {"point"}},
    {K::length, {"poly"}},        {K::path, {"poly"}},        {K::area, {"poly"}},      {K::count, {"poly"}},
    {K::angle, {"poly"}},         {K::radius, {"poly"}},      {K::strike, {"quads"}},   {K::underline, {"quads"}},
    {K::other, {}},
};

// The geometry the file gives back for what the store holds.
Geom stored_form(MarkupKind kind, const Geom& geom) {
  if (const auto* box = std::get_if<GeomRect>(&geom); box && kind == K::cloud) {
    const Rect& r = box->r;
    return GeomPoly{{{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}}};
  }
  return geom;
}

std::string sheet_pdf() {
  auto doc = fixtures::make_document({{"/MediaBox [0 0 600 800]", {}}});
  return doc.file.build(doc.catalog);
}

// A drawing whose one 600 × 800 sheet has a display unit of 1.
DocSession open_session() {
  DocSession s = new_doc_session("/drawings/sheet.pdf", std::nullopt, 1);
  s.store.page_boxes.assign(1, PageBox{0, 0, 600, 800, 0});
  s.store.load.kind = LoadState::Kind::ready;
  return s;
}

Draft draft_of(MarkupKind kind, Geom geom) {
  Draft d;
  d.kind = kind;
  d.geom = std::move(geom);
  if (kind == K::text || kind == K::callout) d.text = "Check this";
  return d;
}

std::expected<MarkupChange, std::string> run(DocSession& s, Cmd cmd) {
  return apply_cmd(s, cmd, "Ann", Units{});
}

// Adds the markup through the store, saves it into a file on disk, opens
// that file again and compares.
void expect_saved_and_read_back(MarkupKind kind, std::string_view tag, const fs::path& dir) {
  const std::string label = fmt::format("{} with {}", kind_name(kind), tag);
  DocSession s = open_session();
  auto added = run(s, cmd::Add{{draft_of(kind, sample_geom(tag, kind))}});
  ASSERT_TRUE(added.has_value()) << label << ": " << added.error();
  ASSERT_EQ(added->created.size(), 1u) << label;
  const Markup stored = *s.store.find(added->created[0]);

  const OpenedFile blank = OpenedFile::read(sheet_pdf());
  const std::vector<Markup> markups{stored};
  auto update = blank.update(markups);
  ASSERT_TRUE(update.has_value()) << label << ": " << update.error();
  ASSERT_TRUE(update->has_value()) << label;
  const fs::path file = dir / fmt::format("{}-{}.pdf", kind_name(kind), tag);
  write_bytes(file, blank.with(**update));

  const OpenedFile reopened = OpenedFile::read(read_bytes(file));
  ASSERT_EQ(reopened.parsed.markups.size(), 1u) << label << ": the annotation was not read back";
  const Markup& back = reopened.parsed.markups[0];
  Markup expected = stored;
  expected.geom = stored_form(kind, stored.geom);
  expected.id = back.id;
  expected.origin = back.origin;
  expected.modified = back.modified;
  EXPECT_EQ(back.kind, kind) << label;
  EXPECT_EQ(geom_tag(back.geom), geom_tag(expected.geom)) << label;
  EXPECT_TRUE(markup_eq(expected, back)) << label << ": " << markup_diff(expected, back);
}

// Every command that makes or reshapes a markup refuses the pairing with the same text.
void expect_refused(MarkupKind kind, std::string_view tag, const std::string& text) {
  const std::string label = fmt::format("{} with {}", kind_name(kind), tag);
  const Geom geom = sample_geom(tag, kind);
  DocSession s = open_session();
  auto added = run(s, cmd::Add{{draft_of(kind, geom)}});
  ASSERT_FALSE(added.has_value()) << label << ": added";
  EXPECT_EQ(added.error(), text) << label;
  EXPECT_TRUE(s.store.markups.empty()) << label;
  if (kind == K::other) return;  // pasting skips it, and it can't be made to reshape

  auto pasted = run(s, cmd::Paste{{Pasted{kind, geom, Style{}, "", "", ""}}, 0, 5, 5});
  ASSERT_FALSE(pasted.has_value()) << label << ": pasted";
  EXPECT_EQ(pasted.error(), text) << label;

  const auto& row = *std::ranges::find(kind_rows, kind, &KindRow::kind);
  auto fitting = run(s, cmd::Add{{draft_of(kind, sample_geom(row.takes.front(), kind))}});
  ASSERT_TRUE(fitting.has_value()) << label << ": " << fitting.error();
  const std::uint32_t id = fitting->created[0];
  const Markup before = *s.store.find(id);
  Patch reshape;
  reshape.geom = geom;
  auto updated = run(s, cmd::Update{{id}, reshape});
  ASSERT_FALSE(updated.has_value()) << label << ": reshaped";
  EXPECT_EQ(updated.error(), text) << label;
  EXPECT_TRUE(markup_eq(*s.store.find(id), before)) << label;
}

TEST(KindGeometrySave, EveryKindWithEveryGeometryIsSavedAndReadBackOrRefused) {
  const fs::path dir = test_folder("kind-geometry");
  std::size_t saved = 0, refused = 0;
  for (const KindRow& row : kind_rows) {
    for (std::string_view tag : geom_tags()) {
      if (std::ranges::find(row.takes, tag) != row.takes.end()) {
        expect_saved_and_read_back(row.kind, tag, dir);
        ++saved;
      } else {
        expect_refused(row.kind, tag,
                       row.kind == K::other
                           ? "a markup of kind other can only be read from a file"
                           : fmt::format("a {} markup takes {} geometry, not {}", kind_name(row.kind),
                                         row.takes.front(), tag));
        ++refused;
      }
    }
  }
  EXPECT_EQ(saved + refused, kind_count * geom_tags().size());
  EXPECT_EQ(saved, 21u);
}

// A markup that reaches the writer without a form of its own fails the save
// instead of being written without a subtype.
TEST(KindGeometrySave, AMarkupWithoutAnAnnotationFormFailsTheSave) {
  const OpenedFile blank = OpenedFile::read(sheet_pdf());
  const std::vector<Markup> markups{sample(1, K::text, GeomRect{{40, 50, 120, 60}}),
                                    sample(2, K::line, GeomPoly{{{40, 50}}})};
  for (const Markup& m : markups) {
    auto update = blank.update(std::span(&m, 1));
    ASSERT_FALSE(update.has_value()) << kind_name(m.kind);
    EXPECT_EQ(update.error(), fmt::format("markup {} can't be saved: a {} markup with {} geometry has no annotation form",
                                          m.no, kind_name(m.kind), geom_tag(m.geom)));
  }
}

}  // namespace
}  // namespace velmo::markup
