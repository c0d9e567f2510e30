/*
 * Picks out pages that are blank or have white edges and turns the finding into a single history
 * step, a page removal or a set of crop boxes. Both jobs go through start_job first, which passes
 * on a failed lookup and detaches the markup annotations. They then note the revision, clear the
 * rendered page, collect page uids and hand the whole collection to apply_op_with_history. If
 * nothing was collected, they refuse and record no step.
 */
#include "velmo/edit/jobs/blank_margin_jobs.h"

#include "velmo/doc/detach_markups.h"
#include "velmo/doc/extra.h"
#include "velmo/doc/pages.h"
#include "velmo/doc/sheets.h"
#include "velmo/edit/history_labels.h"
#include "velmo/edit/jobs/page_structure_jobs.h"

namespace velmo::edit {
namespace {

namespace op = pdf::op;

std::expected<void, std::string> start_job(const DocLookup& found) {
  if (!found) return std::unexpected(found.error());
  return doc::detach_markup_annots(**found);
}

}  // namespace

EditResult delete_blank_job(DocLookup found, const std::set<std::uint32_t>& marked_page_uids) {
  if (auto started = start_job(found); !started) return std::unexpected(started.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  doc.rendered_page.clear();
  std::vector<std::uint32_t> blank;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    // A page that cannot be loaded ends the scan; the pages after it are not judged.
    auto page = pdfium::load_page(doc.pdf, doc.handle(), static_cast<int>(i));
    if (!page) break;
    auto verdict = doc::page_is_blank(doc, static_cast<int>(i), page->get());
    if (!verdict) return std::unexpected(verdict.error());
    // The markups were detached in start_job, so a page holding nothing else can be judged blank;
    // the set of marked uids is what keeps it.
    if (*verdict && !marked_page_uids.contains(doc.pages[i].uid)) blank.push_back(doc.pages[i].uid);
  }
  if (blank.empty()) return std::unexpected(std::string(kNoBlankPages));
  // Three blank pages out of three are refused, as no page would be left. One marked page among
  // them makes it two out of three, and those two go.
  if (blank.size() == doc.pages.size()) return std::unexpected(std::string(kEveryPageBlank));
  // The label needs the count, so it is built before the list is moved into the operation.
  const std::string label = delete_blank_label(blank.size());
  if (auto done = apply_op_with_history(doc, label, DocOp{op::RemovePages{std::move(blank)}}); !done)
    return std::unexpected(done.error());
  return edit_reply(doc, rev, label, kPagesChanged, {}, {});
}

EditResult crop_to_content_job(DocLookup found, const std::vector<std::uint32_t>& uids, float pad) {
  if (auto started = start_job(found); !started) return std::unexpected(started.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  doc.rendered_page.clear();
  op::Crop crop;
  for (std::uint32_t uid : uids) {
    auto index = doc::page_index(doc, uid);
    if (!index) return std::unexpected(index.error());
    const float w = doc.pages[*index].w, h = doc.pages[*index].h;
    std::array<float, 4> margins{};
    {
      // The page handle lives only in this block and is released before the crop box is worked
      // out.
      auto page = pdfium::load_page(doc.pdf, doc.handle(), static_cast<int>(*index));
      if (!page) return std::unexpected(page.error());
      auto found_margins = doc::white_margins(doc, page->get(), w, h, pad);
      if (!found_margins) return std::unexpected(found_margins.error());
      margins = *found_margins;
    }
    // One margin of at least kSmallestMargin is enough to keep the page in the running.
    if (std::ranges::all_of(margins, [](float m) { return m < doc::kSmallestMargin; })) continue;
    // A crop that would leave almost nothing skips the page without a word.
    auto box = page_crop_box(doc, uid, margins);
    if (!box) continue;
    // The two lists grow together: a box belongs to the uid at the same index.
    crop.uids.push_back(uid);
    crop.boxes.push_back(*box);
  }
  if (crop.uids.empty()) return std::unexpected(std::string(kNoWhiteMargins));
  const std::string label = crop_to_content_label(crop.uids.size());
  // Copied out before the crop is moved away, because the reply still has to name the reframed
  // pages.
  std::set<std::uint32_t> reframed(crop.uids.begin(), crop.uids.end());
  if (auto done = apply_op_with_history(doc, label, DocOp{std::move(crop)}); !done) return std::unexpected(done.error());
  return edit_reply(doc, rev, label, kPagesChanged, std::move(reframed), {});
}

}  // namespace velmo::edit
