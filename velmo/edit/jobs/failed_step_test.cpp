// A step on the snapshot path that fails gives the document back as it was,
// page list included: every page keeps its size and its revision, so the
// pictures the viewer holds of the pages stay good and nothing re-renders.
// The sheets are A4, A1 turned, 36 × 24 in with its boxes away from the
// origin and A4 landscape turned; poppler reads the content back.
#include <memory>

#include <fmt/format.h>

#include "velmo/doc/doc_test_support.h"
#include "velmo/edit/jobs/clean_jobs.h"
#include "velmo/edit/jobs/job_frame.h"

namespace velmo::edit {
namespace {
using namespace velmo::doc::testing;
namespace op = pdf::op;

struct FailedStep {
  const char* name;
  // Runs the failing step on the document and gives its error text.
  std::string (*run)(EngineDoc& d);
  const char* error;
};

// Each page as "uid rev w×h label", so that a difference reads plainly.
std::vector<std::string> described(const std::vector<pdf::PageEntry>& pages) {
  std::vector<std::string> out;
  for (const pdf::PageEntry& p : pages)
    out.push_back(fmt::format("uid {} rev {} {}×{} {}", p.uid, p.rev, p.w, p.h, p.label.value_or("-")));
  return out;
}

std::string error_of(const std::expected<void, std::string>& done) { return done ? "succeeded" : done.error(); }
std::string error_of(const EditResult& done) { return done ? "succeeded" : done.error(); }

const FailedStep kFailedSteps[] = {
    // Page 3 turns (new size, new revision) before the reorder fails.
    {"batch failing after a turn",
     [](EngineDoc& d) {
       std::vector<DocOp> members;
       members.push_back(DocOp{op::Rotate{{d.pages[2].uid}, 1}});
       members.push_back(DocOp{op::Reorder{{1, 2, 3, 99}}});
       return error_of(apply_op_with_snapshot(d, "Broken", DocOp{op::Batch{std::move(members)}}));
     },
     "page not found"},
    // Every page is flattened and refreshed before the turn of a missing page fails.
    {"flatten then a missing page",
     [](EngineDoc& d) {
       std::vector<DocOp> members;
       members.push_back(DocOp{op::Flatten{nullptr}});
       members.push_back(DocOp{op::Rotate{{424242}, 1}});
       return error_of(apply_op_with_snapshot(d, "Broken", DocOp{op::Batch{std::move(members)}}));
     },
     "page not found"},
    // Prepared bytes that are no PDF: the flatten job fails at the reload.
    {"flatten job with unreadable bytes",
     [](EngineDoc& d) {
       return error_of(flatten_job(DocLookup(&d), std::make_shared<const std::string>("not a PDF at all")));
     },
     nullptr},
};

TEST(FailedStep, EveryPageKeepsItsSizeAndRevisionAndTheContentComesBack) {
  for (const FailedStep& step : kFailedSteps) {
    SCOPED_TRACE(step.name);
    DocId doc = open_bytes(std::string("failed-step-") + step.name + ".pdf", mixed_sheets_pdf());
    struct Outcome {
      std::string error;
      std::vector<pdf::PageEntry> before, after;
      std::vector<SavedPage> saved_before, saved_after;
      std::size_t undo = 0;
    };
    auto outcome = on_doc<Outcome>(doc, [&step](EngineDoc& d) -> EngineResult<Outcome> {
      mark_markups_read(d);
      Outcome o;
      o.before = d.pages;
      o.saved_before = saved_pages(d, "failed-step-before.pdf");
      o.error = step.run(d);
      o.after = d.pages;
      o.saved_after = saved_pages(d, "failed-step-after.pdf");
      o.undo = d.history.undo.size();
      return o;
    });
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_NE(outcome->error, "succeeded");
    if (step.error) {
      EXPECT_EQ(outcome->error, step.error);
    }
    ASSERT_EQ(outcome->before.size(), 4u);
    EXPECT_EQ(described(outcome->after), described(outcome->before));
    EXPECT_EQ(outcome->after, outcome->before);
    EXPECT_EQ(outcome->saved_after, outcome->saved_before);
    EXPECT_EQ(outcome->undo, 0u);
  }
}

}  // namespace
}  // namespace velmo::edit
