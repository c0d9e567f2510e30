/*
 * Turns requests to add, move, hide or fade stamps into document operations with a history label.
 * Each job checks its lookup and arguments first, then hands `run_stamp_job` a function that
 * builds the label and the operation; the shared part detaches the markups, calls that function,
 * applies the result through the history and makes the reply. Jobs on an existing stamp ask
 * `stamp_kind_name` for the word in their label, which also refuses a stamp that is no longer
 * there. An error at any step ends the job with its text.
 */
#include "velmo/edit/jobs/stamp_jobs.h"

#include <algorithm>
#include <string_view>

#include "velmo/doc/annot_string.h"
#include "velmo/doc/detach_markups.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/doc/stamps.h"
#include "velmo/edit/history_labels.h"

namespace velmo::edit {
namespace {

namespace op = pdf::op;

// An `unexpected` converts to each of the result types used here, so one helper serves jobs and
// builders alike.
std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The match is exact and case-sensitive; other contents, including none, give "picture".
std::string picture_name(std::string_view contents) {
  if (contents == "Tick") return "tick";
  if (contents == "Cross") return "cross";
  if (contents == "Initials") return "initials";
  if (contents == "Signature") return "signature";
  return "picture";
}

// The steps every stamp job shares after its own checks: the markups taken
// off, the operation recorded with its inverse, a reply that keeps markups.
template <class Build>
EditResult run_stamp_job(EngineDoc& doc, Build build) {
  // Read before the steps below can change the document, so the reply is made against the revision
  // the job began with.
  const std::uint32_t rev = doc.revision;
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  auto built = build(doc);
  if (!built) return fail(built.error());
  // Only `operation` is moved from; `label` is still needed for the reply.
  auto& [label, operation] = *built;
  if (auto done = apply_op_with_history(doc, label, std::move(operation)); !done) return fail(done.error());
  return edit_reply(doc, rev, label, kContentOnly, {}, {});
}

using LabelledOp = std::expected<std::pair<std::string, DocOp>, std::string>;

// The bounding box in page space (left, bottom, right, top) of a display
// rectangle [x, y, w, h].
pdf::Box page_box(const pdf::PageViewTransform& view, const Rect& rect) {
  const auto [x, y, w, h] = rect;
  // All four corners are converted because a turned or flipped view changes which one is lowest.
  // If a view swaps the axes, x 10, y 20, w 100, h 50 becomes the box 20, 10, 70, 110.
  const doc::Point corners[4] = {doc::to_page(view, x, y), doc::to_page(view, x + w, y),
                                 doc::to_page(view, x, y + h), doc::to_page(view, x + w, y + h)};
  double lo_x = corners[0].x, hi_x = corners[0].x, lo_y = corners[0].y, hi_y = corners[0].y;
  for (const doc::Point& c : corners) {
    lo_x = std::min(lo_x, c.x), hi_x = std::max(hi_x, c.x);
    lo_y = std::min(lo_y, c.y), hi_y = std::max(hi_y, c.y);
  }
  return {static_cast<float>(lo_x), static_cast<float>(lo_y), static_cast<float>(hi_x), static_cast<float>(hi_y)};
}

}  // namespace

std::expected<std::string, std::string> stamp_kind_name(EngineDoc& doc, std::uint32_t uid, const std::string& id) {
  auto loaded = doc::load_page_view(doc, uid);
  if (!loaded) return fail(loaded.error());
  auto found = doc::find_annot_by_name(doc.pdf, loaded->page.get(), id);
  if (!found) return fail(doc::kStampGone);
  // The second key is read only when the first gives nothing. The prefix test below needs "kind"
  // as the first member and no spaces; other specs are named by their contents.
  std::string spec = doc::annot_string(doc.pdf, found->annot.get(), "ZkSpec");
  if (spec.empty()) spec = doc::annot_string(doc.pdf, found->annot.get(), "OstraneSpec");
  if (spec.starts_with(R"({"kind":"text")")) return std::string("date");
  return picture_name(doc::annot_string(doc.pdf, found->annot.get(), "Contents"));
}

EditResult add_stamp_job(DocLookup found, std::uint32_t uid, const AnnotSpec& spec, const std::string& author) {
  if (!found) return fail(found.error());
  return run_stamp_job(**found, [&](EngineDoc& doc) -> LabelledOp {
    doc.annotation_author = author;
    return std::pair{add_stamp_label(spec), DocOp{op::AddStamps{uid, doc::new_stamp_id(doc), spec}}};
  });
}

EditResult add_stamps_job(DocLookup found, const std::vector<StampPlacement>& items, const std::string& author) {
  if (!found) return fail(found.error());
  // Refused here, before the markups are detached, so an empty batch never becomes a history step.
  if (items.empty()) return fail(kNoOtherPages);
  return run_stamp_job(**found, [&](EngineDoc& doc) -> LabelledOp {
    doc.annotation_author = author;
    // One batch makes one step, so a single undo takes back all the stamps; each still gets its
    // own id.
    op::Batch batch;
    for (const auto& [uid, spec] : items) batch.ops.push_back(DocOp{op::AddStamps{uid, doc::new_stamp_id(doc), spec}});
    return std::pair{add_stamps_label(items), DocOp{std::move(batch)}};
  });
}

EditResult move_stamp_job(DocLookup found, std::uint32_t uid, const std::string& id, const Rect& rect) {
  if (!found) return fail(found.error());
  // Written as a negated "greater than" so that a NaN size is refused too; a side of exactly 1
  // also fails.
  if (!(rect[2] > 1 && rect[3] > 1)) return fail(kStampTooSmall);
  return run_stamp_job(**found, [&](EngineDoc& doc) -> LabelledOp {
    auto name = stamp_kind_name(doc, uid, id);
    if (!name) return fail(name.error());
    pdf::Box box;
    {
      auto loaded = doc::load_page_view(doc, uid);
      if (!loaded) return fail(loaded.error());
      box = page_box(loaded->view, rect);
    }  // the page closes before the stamp is moved
    return std::pair{move_stamp_label(*name), DocOp{op::UpdateStamp{uid, id, box, std::nullopt}}};
  });
}

EditResult delete_stamp_job(DocLookup found, std::uint32_t uid, const std::string& id) {
  if (!found) return fail(found.error());
  return run_stamp_job(**found, [&](EngineDoc& doc) -> LabelledOp {
    auto name = stamp_kind_name(doc, uid, id);
    if (!name) return fail(name.error());
    // Deleting sets a hidden flag on the stamp instead of taking it out of the document.
    return std::pair{delete_stamp_label(*name), DocOp{op::SetStampHidden{uid, id, true}}};
  });
}

EditResult stamp_opacity_job(DocLookup found, std::uint32_t uid, const std::string& id, float opacity) {
  if (!found) return fail(found.error());
  return run_stamp_job(**found, [&](EngineDoc& doc) -> LabelledOp {
    auto name = stamp_kind_name(doc, uid, id);
    if (!name) return fail(name.error());
    // The box stays unset, the reverse of a move, which leaves the opacity unset.
    return std::pair{stamp_opacity_label(*name), DocOp{op::UpdateStamp{uid, id, std::nullopt, opacity}}};
  });
}

}  // namespace velmo::edit
