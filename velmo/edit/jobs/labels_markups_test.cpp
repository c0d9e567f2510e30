// Numbering pages on a drawing whose file already holds markups, the app's
// own and another program's: the next save writes every markup once, with no
// copy of the old annotation left beside it, also after undoing the
// numbering. Counted in the saved file with qpdf, read back with the markup
// load.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "velmo/edit/jobs/clean_test_drawing.h"

namespace velmo::edit {
namespace {

using namespace testing;

// Every annotation of a page as the saved file has it: subtype -> count,
// the names, how many carry the Hidden or NoView flag, and how many markups
// lack the app's private dictionary (another program's).
struct PageAnnots {
  std::map<std::string, int> kinds;
  std::multiset<std::string> names;
  int hidden = 0;
  int foreign = 0;
};

// The same annotations, whoever wrote them.
bool same_annots(const PageAnnots& a, const PageAnnots& b) {
  return a.kinds == b.kinds && a.names == b.names && a.hidden == b.hidden;
}

std::vector<PageAnnots> annots_in_file(const fs::path& file) {
  QPDF qpdf;
  qpdf.processFile(file.string().c_str());
  std::vector<PageAnnots> out;
  for (QPDFObjectHandle page : qpdf.getAllPages()) {
    PageAnnots& seen = out.emplace_back();
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
      QPDFObjectHandle annot = annots.getArrayItem(i);
      QPDFObjectHandle subtype = annot.getKey("/Subtype");
      const std::string kind = subtype.isName() ? subtype.getName() : "?";
      ++seen.kinds[kind];
      QPDFObjectHandle name = annot.getKey("/NM");
      if (name.isString()) seen.names.insert(name.getUTF8Value());
      QPDFObjectHandle flags = annot.getKey("/F");
      if (flags.isInteger() && (flags.getIntValue() & 0x22) != 0) ++seen.hidden;
      if (kind != "/Link" && !annot.hasKey("/Velmo")) ++seen.foreign;
    }
  }
  return out;
}

// A4 portrait with another program's square, an A1 sheet whose boxes lie
// away from the origin with its circle and a link, and a 36 × 24 in sheet
// turned a quarter with nothing on it yet.
std::string drawing_with_foreign_markups() {
  const std::size_t first = first_extra_object(3);
  const std::vector<PageSpec> pages{
      {"0 g 72 700 200 40 re f", fmt::format("/MediaBox [0 0 595.28 841.89] /Annots [{} 0 R]", first)},
      {"0 g 300 1500 400 80 re f",
       fmt::format("/MediaBox [100 200 2483.94 1883.78] /CropBox [150 250 2433.94 1833.78] /Annots [{} 0 R {} 0 R]",
                   first + 2, first + 4)},
      {"0 g 200 1200 400 80 re f", "/MediaBox [0 0 2592 1728] /Rotate 90"},
  };
  std::vector<std::string> objects{
      fmt::format("<< /Type /Annot /Subtype /Square /Rect [100 100 300 250] /C [0 0 1] /BS << /W 2 >> "
                  "/NM (other-square) /T (Other Tool) /F 4 /AP << /N {} 0 R >> >>",
                  first + 1),
      stream_object("/Type /XObject /Subtype /Form /BBox [100 100 300 250]", "0 0 1 RG 2 w 101 101 198 148 re S"),
      fmt::format("<< /Type /Annot /Subtype /Circle /Rect [400 500 700 800] /C [1 0 0] /BS << /W 3 >> "
                  "/NM (other-circle) /T (Other Tool) /F 4 /AP << /N {} 0 R >> >>",
                  first + 3),
      stream_object("/Type /XObject /Subtype /Form /BBox [400 500 700 800]",
                    "1 0 0 RG 3 w 550 501.5 m 633 501.5 698.5 567 698.5 650 c 698.5 733 633 798.5 550 798.5 c "
                    "467 798.5 401.5 733 401.5 650 c 401.5 567 467 501.5 550 501.5 c S"),
      "<< /Type /Annot /Subtype /Link /Rect [1000 1000 1200 1100] /Border [0 0 0] "
      "/A << /S /URI /URI (https://example.com/) >> >>",
  };
  return pdf_with_pages(pages, "", std::move(objects));
}

// Markup name -> page, as the markup load reads them from the file.
std::map<std::string, std::uint64_t> markups_by_name(EditTestDrawing& d) {
  std::lock_guard lock(d.sessions.lock);
  std::map<std::string, std::uint64_t> out;
  for (const markup::Markup& m : d.session().store.markups) {
    EXPECT_FALSE(out.contains(m.nm)) << m.nm << " read twice";
    out.emplace(m.nm, m.page);
  }
  return out;
}

struct LabelCase {
  const char* name;
  std::vector<std::int32_t> travels;  // after numbering: -1 undo, +1 redo
  std::vector<std::optional<std::string>> labels;  // as the reopened file has them
};

TEST(LabelsAndMarkups, NumberingPagesThenSavingWritesEveryMarkupOnceAlsoAfterUndo) {
  const std::vector<std::optional<std::string>> numbered{"S-1", "S-2", "S-3"};
  const LabelCase cases[] = {
      {"numbered", {}, numbered},
      {"numbered then undone", {-1}, {std::nullopt, std::nullopt, std::nullopt}},
      {"numbered, undone and redone", {-1, 1}, numbered},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditTestDrawing d(fmt::format("labels-markups-{}", &c - cases), drawing_with_foreign_markups());
    // An app markup on the turned sheet, added to the file by a markup-only
    // save and read back: the file now holds markups of both kinds.
    ASSERT_FALSE(d.add_rect(2, 300, 400, 500, 200).is_null());
    const pdf::MarkupWriteTask write = pdf::markup_write_task();
    const pdf::MarkupFileSteps steps = pdf::markup_file_steps();
    const pdf::SaveDocContext markups_only{engine(), d.sessions,     write, steps, fresh_dir("versions"),
                                           d.units,  true, "/usr/bin/qpdf", false, std::nullopt};
    auto saved = pdf::save_doc(markups_only, d.id, std::nullopt, false);
    ASSERT_TRUE(saved) << saved.error();
    d.open();
    const std::vector<PageAnnots> before = annots_in_file(d.path);
    const std::map<std::string, std::uint64_t> markups = markups_by_name(d);
    ASSERT_EQ(markups.size(), 3u);
    EXPECT_EQ(markups.at("other-square"), 0u);
    EXPECT_EQ(markups.at("other-circle"), 1u);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0].kinds.at("/Square"), 1);
    EXPECT_EQ(before[1].kinds.at("/Circle"), 1);
    EXPECT_EQ(before[1].kinds.at("/Link"), 1);
    EXPECT_EQ(before[2].kinds.at("/Square"), 1);
    EXPECT_EQ(before[0].foreign, 1);
    EXPECT_EQ(before[1].foreign, 1);
    EXPECT_EQ(before[2].foreign, 0);

    EXPECT_EQ(d.ok(R"({"kind":"setLabels","ranges":[{"start":0,"style":"D","prefix":"S-","first":1}]})"),
              "Number pages");
    for (std::int32_t by : c.travels) d.travel(by);
    d.save();
    const std::vector<PageAnnots> after = annots_in_file(d.path);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
      EXPECT_TRUE(same_annots(after[i], before[i])) << "page " << i + 1 << ": " << after[i].names.size()
                                                    << " named annotations, " << after[i].hidden << " hidden";
      EXPECT_EQ(after[i].hidden, 0);
    }
    d.open();
    EXPECT_EQ(markups_by_name(d), markups);
    std::vector<std::optional<std::string>> labels;
    for (const pdf::PageEntry& p : d.pages()) labels.push_back(p.label);
    EXPECT_EQ(labels, c.labels);
  }
}

}  // namespace
}  // namespace velmo::edit
