// A drawing saved, changed and saved again in the same session: the second
// save starts from what the first one wrote, not from the file as opened.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "velmo/markup/fingerprint.h"
#include "velmo/markup/load_job.h"
#include "velmo/markup/write/update_test_support.h"
#include "velmo/save/write_markups_task.h"

namespace velmo::markup {
namespace {

using namespace testing;

constexpr std::uint32_t doc_id = 3;

// Whether poppler draws dark ink anywhere on the outline of `box` (page
// points from the top-left, 72 dpi so one pixel per point).
bool poppler_draws_outline(const fs::path& file, const Rect& box) {
  const fs::path out = file.parent_path() / "render";
  // The options fix the geometry: the crop box at 72 dpi makes one pixel per point, and
  // -singlefile keeps the page number out of the name, so the result is render.pgm.
  const auto run = run_command("pdftoppm -cropbox -r 72 -gray -f 1 -l 1 -singlefile " + quoted(file) + " " + quoted(out));
  EXPECT_EQ(run.status, 0) << run.output;
  std::ifstream in(out.string() + ".pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  // Reading max stops before the single whitespace byte that ends the PGM header. Left in place,
  // it would shift every pixel by one.
  in.get();
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  // Only the pixel row of the top edge is sampled, which is enough to tell a drawn outline from a
  // missing one.
  const int y = static_cast<int>(box.y);
  int inked = 0;
  // Five pixels at each end are skipped to keep clear of the corners. For the box of 200 points,
  // 190 pixels are looked at and more than 100 must be darker than 160.
  for (int x = static_cast<int>(box.x) + 5; x < static_cast<int>(box.x + box.w) - 5; ++x)
    if (x >= 0 && x < width && y >= 0 && y < height && pixels[static_cast<std::size_t>(y) * width + x] < 160) ++inked;
  return inked > box.w / 2;
}

TEST(SavedAgain, AMarkupKeepsItsAppearanceWhenOnlyItsReviewFieldsChange) {
  const fs::path dir = test_folder("saved-again");
  const fs::path file = dir / "drawing.pdf";
  const std::string original = sheets_pdf();
  write_bytes(file, original);
  SessionMap sessions;
  {
    // Builds the session from the original bytes as opening the file would. Nothing below reads
    // the file into the session again, so later saves depend on what the earlier ones left in it.
    auto contents = read_file_markups(as_span(original), std::nullopt, 4);
    ASSERT_TRUE(contents.has_value()) << contents.error();
    DocSession s = new_doc_session(file.string(), std::nullopt, 4);
    fill_store(s, std::move(*contents), fingerprint_of(as_span(original)));
    sessions.docs.emplace(doc_id, std::move(s));
  }
  // A reference into the session and not a copy: the edits below must reach the store that the
  // save task works on.
  MarkupStore& store = sessions.docs.at(doc_id).store;
  const Rect box{100, 150, 200, 120};
  Markup rect = sample(store.next_id++, MarkupKind::rect, GeomRect{box});
  // Black, so that the outline falls below the grey threshold of poppler_draws_outline.
  rect.style.color = {0, 0, 0};
  store.put(rect);
  const auto save = [&] { return write_markups_task(sessions, doc_id, std::nullopt, false, Units{}); };
  ASSERT_TRUE(save().has_value());
  ASSERT_TRUE(poppler_draws_outline(file, box)) << "drawn after the first save";
  // The first save has filled in the markup's origin with the object it wrote. Later updates must
  // write that same object number again.
  const std::uint32_t annot = store.markups.back().origin->annotObject->num;
  // A dot does not match a line break here, so AP has to stand on the first line of this
  // annotation's own dictionary and not in a later object.
  const std::regex appearance(std::to_string(annot) + " 0 obj\n<<.*/AP <</N \\d+ 0 R>>");

  struct Change {
    const char* name;
    void (*apply)(Markup&);
  };
  const Change changes[] = {
      {"status", [](Markup& m) { m.status = "Resolved"; }},
      {"comment", [](Markup& m) { m.comment = "Check the lintel"; }},
      {"assignee", [](Markup& m) { m.assignee = "Bo"; }},
      {"status back", [](Markup& m) { m.status = "Open"; }},
  };
  // The changes add up, each saved over the result of the one before.
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // A save appends, so everything past the old length is the new update alone.
    const std::size_t before = read_bytes(file).size();
    change.apply(*store.find(rect.id));
    auto saved = save();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    ASSERT_TRUE(saved->written);
    const std::string update = read_bytes(file).substr(before);
    EXPECT_TRUE(std::regex_search(update, appearance)) << update;
    EXPECT_TRUE(poppler_draws_outline(file, box));
    expect_qpdf_clean(file);
  }
}

}  // namespace
}  // namespace velmo::markup
