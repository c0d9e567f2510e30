// A batch whose k-th member fails takes back the members before it: the
// document is as it was, no history step is recorded, and nothing of the
// batch reaches the next save.
#include <fmt/format.h>

#include "velmo/doc/annot_spec_json.h"
#include "velmo/doc/fields.h"
#include "velmo/doc/stamp_list.h"
#include "velmo/doc/stamp_test_support.h"
#include "velmo/edit/jobs/job_frame.h"
#include "velmo/edit/jobs/stamp_jobs.h"
#include "velmo/save/engine_save_jobs.h"

namespace velmo::doc {
namespace {

using namespace velmo::doc::stamp_testing;
using pdf::DocOp;
using pdf::testing::open_ok;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;
namespace op = pdf::op;

// The text goes into the JSON as it is, so it must hold no quotes or backslashes. The doubled
// braces are fmt's escape for single ones.
edit::AnnotSpec text_stamp(const std::string& text) {
  auto spec = de_annot_spec(
      fmt::format(R"({{"kind":"text","x":50,"y":60,"text":"{}","size":24,"color":[0,0,0]}})", text));
  EXPECT_TRUE(spec);
  return *spec;
}

// Two A4 pages, the first with a filled text field.
fs::path form_sheets(const std::string& name) {
  // The field's object number must be known before the PDF is built, because both the page's
  // /Annots and the form's /Fields refer to it. The field itself is the one extra object passed
  // last.
  const std::size_t widget = pdf::testing::first_extra_object(2);
  return write_file(name, pdf_with_pages({{"", fmt::format("/MediaBox [0 0 595 842] /Annots [{} 0 R]", widget)},
                                          {"", "/MediaBox [0 0 595 842]"}},
                                         fmt::format("/AcroForm << /Fields [{} 0 R] >>", widget),
                                         {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (client) /V (Before) "
                                          "/Rect [100 700 300 720] /F 4 /P 4 0 R >>"}));
}

// What a user sees of the document: each page's turn, label, stamps shown
// and the field's value, then the history.
std::string described(pdf::EngineDoc& d) {
  // Everything goes into one string, so a single comparison before and after a batch covers it all
  // and a failure prints both states in full.
  std::string out;
  for (const pdf::PageEntry& entry : d.pages) {
    // Stays -1 when the page cannot be loaded, which no real rotation gives.
    int turn = -1;
    // The loop variable is a reference into d.pages, so its address gives the page's index. A copy
    // would break this.
    if (auto page = pdfium::load_page(d.pdf, d.handle(), static_cast<int>(&entry - d.pages.data())))
      turn = d.pdf->FPDFPage_GetRotation(page->get());
    // A list that fails is shown as 99 stamps.
    auto stamps = list_stamps_job(d, entry.uid);
    out += fmt::format("page {} turn {} label {} stamps {}; ", entry.uid, turn, entry.label.value_or("-"),
                       stamps ? stamps->size() : 99);
  }
  // A field that cannot be read puts its error text in place of the value, so losing the field
  // shows up as a difference too.
  auto value = read_field_state(d, 1, 0, edit::FieldText{});
  out += "field " + (value ? std::get<edit::FieldText>(*value).text : value.error());
  // The undo count and the dirty flag are part of the text, so a history step left behind by a
  // failed batch changes it.
  out += fmt::format("; undo {} dirty {}", d.history.undo.size(), d.history.dirty());
  return out;
}

// `members` is a function rather than a list, so each case builds its operations when it runs and
// not during static initialization. Only lambdas without captures convert to it.
struct FailingBatch {
  const char* name;
  std::vector<DocOp> (*members)();
  const char* error;
};

// In each case the last member fails, on page 99 or field 7, after at least one member that can
// succeed. Without a member that changed something first, there would be nothing to take back.
const FailingBatch kFailingBatches[] = {
    {"the third stamp's page is gone",
     [] {
       std::vector<DocOp> m;
       m.push_back(DocOp{op::AddStamps{1, "zk-9-1", text_stamp("FIRST")}});
       m.push_back(DocOp{op::AddStamps{2, "zk-9-2", text_stamp("SECOND")}});
       m.push_back(DocOp{op::AddStamps{99, "zk-9-3", text_stamp("THIRD")}});
       return m;
     },
     "page not found"},
    {"a turn, then a missing page",
     [] {
       // The first member turns both pages, so the rollback has to restore more than one page for
       // a single member.
       std::vector<DocOp> m;
       m.push_back(DocOp{op::Rotate{{1, 2}, 1}});
       m.push_back(DocOp{op::Rotate{{99}, 1}});
       return m;
     },
     "page not found"},
    {"labels, then a crop of a missing page",
     [] {
       // The pages start without labels, so described prints "-" for both and must do so again
       // after the crop fails.
       std::vector<DocOp> m;
       m.push_back(DocOp{op::SetLabels{{{1, "A-1"}, {2, "A-2"}}}});
       m.push_back(DocOp{op::Crop{{99}, {pdf::Box{0, 0, 100, 100}}}});
       return m;
     },
     "page not found"},
    {"a filled field, then a field that is not there",
     [] {
       // Field 0 goes from "Before" to "After", and the page has no field 7. The rollback has to
       // bring "Before" back.
       std::vector<DocOp> m;
       m.push_back(DocOp{op::SetFields{1, 0, edit::FieldText{"After"}}});
       m.push_back(DocOp{op::SetFields{1, 7, edit::FieldText{"Other"}}});
       return m;
     },
     "field not found"},
    {"a nested batch that succeeded, then a failing stamp",
     [] {
       // The inner batch completes as a single member of the outer one, so taking it back means
       // undoing both its turn and its stamp.
       std::vector<DocOp> inner;
       inner.push_back(DocOp{op::Rotate{{2}, 2}});
       inner.push_back(DocOp{op::AddStamps{1, "zk-9-4", text_stamp("INNER")}});
       std::vector<DocOp> m;
       m.push_back(DocOp{op::Batch{std::move(inner)}});
       m.push_back(DocOp{op::AddStamps{99, "zk-9-5", text_stamp("OUTER")}});
       return m;
     },
     "page not found"},
};

// Each case opens a fresh document, so what one batch might leave behind cannot hide or cause a
// failure in the next.
TEST(FailingBatch, LeavesTheDocumentAsItWasWithoutAHistoryStep) {
  for (const FailingBatch& c : kFailingBatches) {
    SCOPED_TRACE(c.name);
    const auto doc = open_ok(form_sheets("batch-rollback.pdf"));
    auto outcome = on_doc<std::string>(doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<std::string> {
      const std::string before = described(d);
      // The batch goes through the call that records history, because a failed batch must leave no
      // undo step as well as no change.
      auto done = edit::apply_op_with_history(d, "Broken", DocOp{op::Batch{c.members()}});
      // A batch that succeeds by mistake becomes the word "succeeded", which then differs from the
      // expected error.
      EXPECT_EQ(done ? std::string("succeeded") : done.error(), c.error);
      EXPECT_EQ(described(d), before);
      return before;
    });
    ASSERT_TRUE(outcome) << outcome.error();
    pdf::close_doc(engine(), doc);
  }
}

// Takes the stamp job's path instead of a batch operation and looks at the saved bytes, where a
// stamp that was merely hidden would still be found.
TEST(FailingBatch, StampsPlacedBeforeTheFailingItemNeverReachTheSavedFile) {
  const auto doc = open_ok(form_sheets("batch-rollback-stamps.pdf"));
  auto failed = on_doc<std::string>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<std::string> {
    if (!d.markup_lists) d.markup_lists.emplace(d.pages.size());
    // Pages 1 and 2 exist and 77 does not, and the bad item stands last so that two good ones come
    // before it.
    const std::vector<edit::StampPlacement> items = {
        {1, text_stamp("PLACEDONE")}, {2, text_stamp("PLACEDTWO")}, {77, text_stamp("NOWHERE")}};
    auto reply = edit::add_stamps_job(edit::DocLookup(&d), items, "Tester");
    EXPECT_FALSE(reply.has_value());
    EXPECT_FALSE(d.history.dirty());
    EXPECT_TRUE(d.history.undo.empty());
    return reply ? std::string("succeeded") : reply.error();
  });
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, "page not found");
  auto data = pdf::fetch_doc_bytes(engine(), doc, true, std::nullopt);
  ASSERT_TRUE(data) << data.error();
  const fs::path saved = write_file("batch-rollback-stamps-saved.pdf", std::string(data->bytes.begin(), data->bytes.end()));
  const std::string qdf = qdf_text(saved);
  // The checks below look for text that must be absent and would pass on empty output, so this
  // first makes sure there is a PDF to search.
  ASSERT_NE(qdf.find("%PDF"), std::string::npos);
  // Three views of the file: no stamp annotation of any kind, no trace of the first stamp's text,
  // and no such text on page 1 as poppler extracts it.
  EXPECT_EQ(qdf.find("/Stamp"), std::string::npos);
  EXPECT_EQ(qdf.find("PLACEDONE"), std::string::npos);
  EXPECT_EQ(poppler_text(saved, 1).find("PLACED"), std::string::npos);
  pdf::close_doc(engine(), doc);
}

}  // namespace
}  // namespace velmo::doc
