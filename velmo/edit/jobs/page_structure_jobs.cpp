/*
 * Runs the edits that act on whole pages, on page labels and on bookmarks. Each job hands a lambda
 * to run_page_job, which passes on a failed lookup, takes the markup annotations off and only then
 * lets the lambda apply one operation and build the reply. The outline edit is recorded with a
 * snapshot; the other jobs go through apply_op_with_history. Cropping first turns margins on the
 * shown page into boxes in page space, and applies nothing if one of them cannot be computed.
 */
#include "velmo/edit/jobs/page_structure_jobs.h"

#include <algorithm>
#include <cmath>

#include "velmo/doc/detach_markups.h"
#include "velmo/doc/pages.h"
#include "velmo/edit/history_labels.h"
#include "velmo/markup/write/page_labels.h"
#include "velmo/pdf/history.h"

namespace velmo::edit {
namespace {

namespace op = pdf::op;

// The common steps of a page job: the lookup, the revision at the start, the
// markup annotations taken off, the operation recorded, the reply.
template <class Build>
EditResult run_page_job(DocLookup found, Build build) {
  // A failed lookup ends the job here with its own error, so the lambda can rely on having a
  // document.
  if (!found) return std::unexpected(found.error());
  EngineDoc& doc = **found;
  // Read before the markups are detached, so that edit_reply gets the number the document had
  // before this job touched it.
  const std::uint32_t rev_threshold = doc.revision;
  if (auto detached = doc::detach_markup_annots(doc); !detached) return std::unexpected(detached.error());
  return build(doc, rev_threshold);
}

// Repeated uids collapse to one entry; the rotate and crop replies take their pages in this form.
std::set<std::uint32_t> as_set(const std::vector<std::uint32_t>& uids) { return {uids.begin(), uids.end()}; }

}  // namespace

// The lambda captures by reference, which holds because run_page_job calls it before returning.
EditResult rotate_job(DocLookup found, const std::vector<std::uint32_t>& uids, std::int32_t quarter_turns) {
  return run_page_job(std::move(found), [&](EngineDoc& doc, std::uint32_t rev) -> EditResult {
    std::string label = rotate_label(uids.size());
    if (auto done = apply_op_with_history(doc, label, DocOp{op::Rotate{uids, quarter_turns}}); !done)
      return std::unexpected(done.error());
    return edit_reply(doc, rev, label, kPagesChanged, as_set(uids), {});
  });
}

EditResult delete_job(DocLookup found, const std::vector<std::uint32_t>& uids) {
  // Both checks stand ahead of run_page_job so that a refused deletion leaves the markups where
  // they are. They test `found` first because a failed lookup has no page list to count; its error
  // then comes out of run_page_job.
  if (found && uids.empty()) return std::unexpected(std::string(kSelectPagesFirst));
  // Of 3 pages, 2 can go, but a request for 3 is refused.
  if (found && uids.size() >= (*found)->pages.size()) return std::unexpected(std::string(kKeepOnePage));
  return run_page_job(std::move(found), [&](EngineDoc& doc, std::uint32_t rev) -> EditResult {
    std::string label = delete_label(uids.size());
    if (auto done = apply_op_with_history(doc, label, DocOp{op::RemovePages{uids}}); !done)
      return std::unexpected(done.error());
    return edit_reply(doc, rev, label, kPagesChanged, {}, {});
  });
}

// Whether the order is acceptable is left to the operation, whose error is returned as it is.
EditResult reorder_job(DocLookup found, const std::vector<std::uint32_t>& order) {
  return run_page_job(std::move(found), [&](EngineDoc& doc, std::uint32_t rev) -> EditResult {
    std::string label = move_pages_label();
    if (auto done = apply_op_with_history(doc, label, DocOp{op::Reorder{order}}); !done)
      return std::unexpected(done.error());
    return edit_reply(doc, rev, label, kPagesChanged, {}, {});
  });
}

EditResult crop_job(DocLookup found, const std::vector<std::uint32_t>& uids, const Margins& margins) {
  return run_page_job(std::move(found), [&](EngineDoc& doc, std::uint32_t rev) -> EditResult {
    // The boxes are all computed before the operation is applied, so one page that cannot be
    // cropped stops the job with no page cropped.
    auto boxes = compute_crop_boxes(doc, uids, margins);
    if (!boxes) return std::unexpected(boxes.error());
    std::string label = crop_label(uids.size());
    if (auto done = apply_op_with_history(doc, label, DocOp{op::Crop{uids, std::move(*boxes)}}); !done)
      return std::unexpected(done.error());
    return edit_reply(doc, rev, label, kPagesChanged, as_set(uids), {});
  });
}

EditResult set_labels_job(DocLookup found, const std::vector<LabelRange>& ranges) {
  // Labels leave the pages alone, yet the reply forgets which annotations
  // are the app's markups: taken off first, they cannot be saved twice.
  return run_page_job(std::move(found), [&](EngineDoc& doc, std::uint32_t rev) -> EditResult {
    // One entry per page, worked out from the zero-based page index, so the operation carries
    // finished texts and not the ranges.
    std::vector<op::PageLabel> items;
    items.reserve(doc.pages.size());
    for (std::size_t i = 0; i < doc.pages.size(); ++i)
      items.push_back({doc.pages[i].uid, markup::page_label_text(ranges, static_cast<std::uint32_t>(i))});
    std::string label = number_pages_label();
    if (auto done = apply_op_with_history(doc, label, DocOp{op::SetLabels{std::move(items)}}); !done)
      return std::unexpected(done.error());
    return edit_reply(doc, rev, label, kContentOnly, {}, {});
  });
}

EditResult set_outline_job(DocLookup found, const std::vector<OutlineItem>& items) {
  return run_page_job(std::move(found), [&](EngineDoc& doc, std::uint32_t rev) -> EditResult {
    std::string label = edit_bookmarks_label();
    // The bookmark rewrite keeps no inverse of its own: a snapshot undoes it.
    if (auto done = apply_op_with_snapshot(doc, label, DocOp{op::SetOutline{items}}); !done)
      return std::unexpected(done.error());
    return edit_reply(doc, rev, label, kContentOnly, {}, {});
  });
}

std::expected<pdf::Box, std::string> page_crop_box(EngineDoc& doc, std::uint32_t uid, const Margins& margins) {
  // The one index serves both PDFium and doc.pages, so the two must list the pages in the same
  // order.
  auto index = doc::page_index(doc, uid);
  if (!index) return std::unexpected(index.error());
  auto page = pdfium::load_page(doc.pdf, doc.handle(), static_cast<int>(*index));
  if (!page) return std::unexpected(page.error());
  auto view = pdf::page_view_transform(doc, page->get());
  if (!view) return std::unexpected(view.error());
  return crop_box_from_margins(*view, doc.pages[*index].w, doc.pages[*index].h, margins);
}

std::expected<pdf::Box, std::string> crop_box_from_margins(const pdf::PageViewTransform& view, double w, double h,
                                                          const Margins& margins) {
  const auto [left, top, right, bottom] = margins;
  // Exactly 18 points is still allowed: a width of 100 less 50 on the left and 32 on the right
  // passes, less 33 on the right it does not.
  if (w - left - right < 18 || h - top - bottom < 18) return std::unexpected(std::string(kCropTooTight));
  // p' = M⁻¹ (p − O), M with columns U and V.
  const double ua = view.x_axis[0], ub = view.x_axis[1];
  const double va = view.y_axis[0], vb = view.y_axis[1];
  // With a zero determinant the mapping has no inverse, and the divisions below would be by zero.
  const double det = ua * vb - va * ub;
  if (det == 0) return std::unexpected(std::string(doc::kPageHasNoBox));
  // On a turned page the displayed top left can land on any corner in page space, so all four are
  // mapped and the extremes kept.
  const double corners[4][2] = {{left, top}, {w - right, top}, {left, h - bottom}, {w - right, h - bottom}};
  float lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
  for (const auto& corner : corners) {
    const double dx = corner[0] - view.origin[0];
    const double dy = corner[1] - view.origin[1];
    // For a 612 × 792 page with origin (0, 792), x axis (1, 0) and y axis (0, -1), det is -1.
    // Margins 10, 20, 30, 40 send the corner (10, 20) to (10, 772) and (582, 752) to (582, 40),
    // which gives the box 10, 40, 582, 772.
    const auto x = static_cast<float>((vb * dx - va * dy) / det);
    const auto y = static_cast<float>((-ub * dx + ua * dy) / det);
    lo_x = std::min(lo_x, x), lo_y = std::min(lo_y, y), hi_x = std::max(hi_x, x), hi_y = std::max(hi_y, y);
  }
  return pdf::Box{lo_x, lo_y, hi_x, hi_y};
}

std::expected<std::vector<pdf::Box>, std::string> compute_crop_boxes(EngineDoc& doc,
                                                                     const std::vector<std::uint32_t>& uids,
                                                                     const Margins& margins) {
  std::vector<pdf::Box> boxes;
  boxes.reserve(uids.size());
  // The boxes keep the order of `uids`, since op::Crop receives the two lists side by side.
  for (std::uint32_t uid : uids) {
    auto box = page_crop_box(doc, uid, margins);
    if (!box) return std::unexpected(box.error());
    boxes.push_back(*box);
  }
  return boxes;
}

}  // namespace velmo::edit
