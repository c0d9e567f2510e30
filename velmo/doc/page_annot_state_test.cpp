// The engine's record of hidden markup annotations is kept per page index;
// these check that it goes with its page when pages move, go and come back,
// and that undoing the move brings it back with the page.
#include "velmo/doc/annot_string.h"
#include "velmo/doc/doc_test_support.h"
#include "velmo/doc/pages.h"
#include "velmo/pdf/page_annot_reset.h"

namespace velmo::doc {
namespace {
using namespace testing;
namespace op = pdf::op;

// `count` sheets of the mixed sizes, sheet k (from 1) with one square named "Pk".
std::string named_sheets_pdf(std::size_t count) {
  const auto sheets = mixed_sheets();
  const std::size_t first = first_extra_object(count);
  std::vector<PageSpec> pages;
  std::vector<std::string> annots;
  for (std::size_t i = 0; i < count; ++i) {
    PageSpec page = sheets[i % sheets.size()];
    page.extra += fmt::format(" /Annots [{} 0 R]", first + i);
    pages.push_back(std::move(page));
    annots.push_back(fmt::format("<< /Type /Annot /Subtype /Square /Rect [160 300 260 400] /NM (P{}) >>", i + 1));
  }
  return pdf_with_pages(pages, "", std::move(annots));
}

// What the record says and what the pages show.
struct Seen {
  std::vector<std::uint32_t> recorded_pages;  // page indexes with hidden annotations recorded
  std::vector<std::string> recorded_names;    // the names of the annotations recorded there
  std::vector<std::string> flagged_names;     // every annotation of the document flagged hidden
  std::vector<std::size_t> prepared_at;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::string name_at(EngineDoc& d, FPDF_PAGE page, int index) {
  auto annot = pdfium::adopt<pdfium::Annotation>(d.pdf, d.pdf->FPDFPage_GetAnnot(page, index));
  return annot ? annot_string(d.pdf, annot.get(), "NM") : std::string();
}

Seen look(EngineDoc& d) {
  Seen seen;
  for (const auto& [index, record] : d.hidden_annots) {
    if (record.empty()) continue;
    seen.recorded_pages.push_back(index);
    auto page = pdfium::load_page(d.pdf, d.handle(), static_cast<int>(index));
    for (const auto& entry : record) seen.recorded_names.push_back(page ? name_at(d, page->get(), static_cast<int>(entry.first)) : "");
  }
  for (std::size_t i = 0; i < d.pages.size(); ++i) {
    if (i < d.prepared.size() && d.prepared[i]) seen.prepared_at.push_back(i);
    auto page = pdfium::load_page(d.pdf, d.handle(), static_cast<int>(i));
    if (!page) continue;
    for (int j = 0; j < d.pdf->FPDFPage_GetAnnotCount(page->get()); ++j) {
      auto annot = pdfium::adopt<pdfium::Annotation>(d.pdf, d.pdf->FPDFPage_GetAnnot(page->get(), j));
      if (annot && (d.pdf->FPDFAnnot_GetFlags(annot.get()) & FPDF_ANNOT_FLAG_HIDDEN))
        seen.flagged_names.push_back(name_at(d, page->get(), j));
    }
  }
  return seen;
}

Seen second_sheet_hidden_at(std::uint32_t index) { return {{index}, {"P2"}, {"P2"}, {index}}; }

// Every page's square is an app markup; the second sheet is drawn, which hides its square.
std::expected<void, std::string> hide_on_second_sheet(EngineDoc& d) {
  d.markup_lists = std::vector<std::vector<std::uint32_t>>(d.pages.size(), {0});
  auto page = pdfium::load_page(d.pdf, d.handle(), 1);
  if (!page) return std::unexpected(page.error());
  return pdf::prepare_page(d.pdf, d, 1, page->get());
}

// Shows the markup annotations of page `index` again, as a markup load that
// reports none of ours there would; true when the page changed.
bool show_again(EngineDoc& d, std::uint32_t index) {
  (*d.markup_lists)[index].clear();
  auto page = pdfium::load_page(d.pdf, d.handle(), static_cast<int>(index));
  return page && pdf::sync_hidden_annots(d.pdf, d, index, page->get());
}

struct ReverseCase {
  std::size_t sheets;  // the count picks the way pages move: one by one, in one call, or a new page tree
};

class ReverseSheets : public ::testing::TestWithParam<ReverseCase> {};

TEST_P(ReverseSheets, HiddenAnnotationsStayWithTheirPageAndComeBackOnUndo) {
  const std::size_t count = GetParam().sheets;
  DocId doc = open_bytes(fmt::format("hidden-follow-{}.pdf", count), named_sheets_pdf(count));
  struct Outcome {
    Seen before, reversed, undone, shown;
    bool showing_changed = false;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    if (auto hidden = hide_on_second_sheet(d); !hidden) return std::unexpected(hidden.error());
    o.before = look(d);
    std::vector<std::uint32_t> reversed;
    for (auto it = d.pages.rbegin(); it != d.pages.rend(); ++it) reversed.push_back(it->uid);
    auto undo = apply_doc_op(d, DocOp{op::Reorder{reversed}});
    if (!undo) return std::unexpected(undo.error());
    o.reversed = look(d);
    auto redo = apply_doc_op(d, *undo);
    if (!redo) return std::unexpected(redo.error());
    o.undone = look(d);
    o.showing_changed = show_again(d, 1);
    o.shown = look(d);
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  const auto last = static_cast<std::uint32_t>(count - 1);
  EXPECT_EQ(outcome->before, second_sheet_hidden_at(1));
  // The second sheet is the last but one now.
  EXPECT_EQ(outcome->reversed, second_sheet_hidden_at(last - 1));
  EXPECT_EQ(outcome->undone, second_sheet_hidden_at(1));
  // The record still holds the square's own flags: showing it clears the flag.
  EXPECT_TRUE(outcome->showing_changed);
  EXPECT_EQ(outcome->shown, (Seen{{}, {}, {}, {1}}));
}

INSTANTIATE_TEST_SUITE_P(PageAnnotState, ReverseSheets,
                         ::testing::Values(ReverseCase{4}, ReverseCase{300}, ReverseCase{1200}),
                         [](const auto& info) { return fmt::format("sheets_{}", info.param.sheets); });

struct RemoveCase {
  const char* name;
  std::size_t removed;    // index of the sheet taken out
  Seen while_out;
};

class RemoveSheet : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveSheet, HiddenAnnotationsFollowThroughRemovalAndRestore) {
  const RemoveCase& c = GetParam();
  DocId doc = open_bytes(fmt::format("hidden-remove-{}.pdf", c.name), named_sheets_pdf(4));
  struct Outcome {
    Seen out, back;
  };
  auto outcome = on_doc<Outcome>(doc, [&c](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    if (auto hidden = hide_on_second_sheet(d); !hidden) return std::unexpected(hidden.error());
    auto restore = apply_doc_op(d, DocOp{op::RemovePages{{d.pages[c.removed].uid}}});
    if (!restore) return std::unexpected(restore.error());
    o.out = look(d);
    if (auto removed = apply_doc_op(d, *restore); !removed) return std::unexpected(removed.error());
    o.back = look(d);
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->out, c.while_out);
  EXPECT_EQ(outcome->back, second_sheet_hidden_at(1));
}

INSTANTIATE_TEST_SUITE_P(PageAnnotState, RemoveSheet,
                         ::testing::Values(RemoveCase{"sheet_before", 0, second_sheet_hidden_at(0)},
                                           RemoveCase{"sheet_after", 2, second_sheet_hidden_at(1)},
                                           RemoveCase{"the_sheet_itself", 1, Seen{}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmo::doc
