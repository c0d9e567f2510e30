// Turning, moving, removing, restoring and cropping pages. A removed page is
// copied into the graveyard before it goes, so that restoring it brings back
// the very same page under the same uid.
#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "ostrane/doc/doc_operations.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/doc/rising_run.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/page_copy.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace ostrane::doc {

namespace pdfium = velmo::pdfium;
namespace op = pdf::op;

namespace {

// Graveyard pages put back into the document from `at` on, in one import.
std::expected<void, std::string> restore_run(pdf::DocSession& session, std::span<const op::PagePlace> items,
                                             std::span<const int> graveyard_pages, std::size_t at) {
  const auto& pdf = session.pdf;
  auto copied = velmo::pdf::copy_pages(pdf, session.handle(), session.graveyard.get(), graveyard_pages,
                                       static_cast<int>(at));
  if (!copied) return copied;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const int index = static_cast<int>(at + k);
    auto [w, h] = velmo::pdf::page_size_or_letter(pdf, session.handle(), index);
    session.pages.insert(session.pages.begin() + index,
                         pdf::PageInfo{.uid = items[k].uid, .w = w, .h = h, .rev = ++session.revision});
  }
  return {};
}

}  // namespace

OpResult rotate_pages(pdf::DocSession& session, const op::Rotate& rotate) {
  const auto& pdf = session.pdf;
  for (PageUid uid : rotate.uids) {
    auto loaded = load_page_by_uid(session, uid);
    if (!loaded) return std::unexpected(loaded.error());
    int current = pdf->FPDFPage_GetRotation(loaded->get());
    if (current < 0 || current > 3) current = 0;
    // The low two bits of the sum: one turn back from 0 gives 3.
    const auto turned = static_cast<std::uint32_t>(current) + static_cast<std::uint32_t>(rotate.quarter_turns);
    pdf->FPDFPage_SetRotation(loaded->get(), static_cast<int>(turned & 3u));
  }
  touch_pages(session, rotate.uids);
  // Negating the smallest turn count would overflow; the same turn modulo 4 undoes it.
  const std::int32_t back = rotate.quarter_turns == INT32_MIN ? 0 : -rotate.quarter_turns;
  return DocOp{op::Rotate{rotate.uids, back}};
}

OpResult reorder_pages(pdf::DocSession& session, const op::Reorder& reorder) {
  std::vector<PageUid> before;
  before.reserve(session.pages.size());
  std::unordered_map<PageUid, std::size_t> position_of;
  for (std::size_t i = 0; i < session.pages.size(); ++i) {
    before.push_back(session.pages[i].uid);
    position_of.emplace(session.pages[i].uid, i);
  }
  std::unordered_set<PageUid> named(reorder.order.begin(), reorder.order.end());
  if (reorder.order.size() != session.pages.size() || named.size() != reorder.order.size())
    return std::unexpected(std::string(kReorderEveryPage));
  for (PageUid uid : reorder.order)
    if (!position_of.contains(uid)) return std::unexpected(std::string(pdf::kPageNotFound));
  // Only the pages off one longest run already in order move, each to just
  // after the page that comes before it in the new order: dragging a few
  // pages of a long document moves those few.
  std::vector<int> positions;
  positions.reserve(reorder.order.size());
  for (PageUid uid : reorder.order) positions.push_back(static_cast<int>(position_of[uid]));
  const std::vector<bool> stays = velmo::doc::longest_rising_run(positions);
  for (std::size_t i = 0; i < reorder.order.size(); ++i) {
    if (stays[i]) continue;
    const std::size_t from = *page_position(session, reorder.order[i]);
    std::size_t to = 0;
    if (i > 0) {
      const std::size_t after = *page_position(session, reorder.order[i - 1]);
      to = from > after ? after + 1 : after;
    }
    if (from == to) continue;
    const int moved[] = {static_cast<int>(from)};
    if (!session.pdf->FPDF_MovePages(session.handle(), moved, 1, static_cast<int>(to)))
      return std::unexpected(std::string(kCouldNotMovePage));
    pdf::PageInfo page = session.pages[from];
    session.pages.erase(session.pages.begin() + static_cast<std::ptrdiff_t>(from));
    session.pages.insert(session.pages.begin() + static_cast<std::ptrdiff_t>(to), page);
  }
  return DocOp{op::Reorder{std::move(before)}};
}

OpResult remove_pages(pdf::DocSession& session, const op::RemovePages& remove) {
  if (remove.uids.empty()) return DocOp{op::RestorePages{}};
  std::vector<op::PagePlace> places;
  places.reserve(remove.uids.size());
  for (PageUid uid : remove.uids) {
    auto position = page_position(session, uid);
    if (!position) return std::unexpected(position.error());
    places.push_back({uid, *position});
  }
  std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
  const auto& pdf = session.pdf;
  FPDF_DOCUMENT graveyard = session.graveyard.get();
  // In one import, so that the pages keep sharing what they share.
  std::vector<int> positions;
  for (const op::PagePlace& place : places) positions.push_back(static_cast<int>(place.position));
  const int first = pdf->FPDF_GetPageCount(graveyard);
  if (auto copied = velmo::pdf::copy_pages(pdf, graveyard, session.handle(), positions, first); !copied)
    return std::unexpected(copied.error());
  for (std::size_t k = 0; k < places.size(); ++k)
    session.lookups.graveyard_index[places[k].uid] = first + static_cast<int>(k);
  // From the highest position down, so the lower positions stay valid.
  for (auto place = places.rbegin(); place != places.rend(); ++place) {
    auto page = pdfium::load_page(pdf, session.handle(), static_cast<int>(place->position));
    if (!page) return std::unexpected(page.error());
    pdf->FPDFPage_Delete(session.handle(), static_cast<int>(place->position));
    session.pages.erase(session.pages.begin() + static_cast<std::ptrdiff_t>(place->position));
  }
  return DocOp{op::RestorePages{std::move(places)}};
}

OpResult restore_pages(pdf::DocSession& session, const op::RestorePages& restore) {
  if (restore.items.empty()) return DocOp{op::RemovePages{}};
  std::vector<op::PagePlace> items = restore.items;
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
  std::vector<int> kept;
  kept.reserve(items.size());
  for (const op::PagePlace& item : items) {
    auto found = session.lookups.graveyard_index.find(item.uid);
    if (found == session.lookups.graveyard_index.end()) return std::unexpected(std::string(kNotInGraveyard));
    kept.push_back(found->second);
  }
  std::vector<PageUid> uids;
  uids.reserve(items.size());
  // Each page lands at its position, or at the end when the document is
  // shorter; pages that land side by side come back in one import, so that
  // what they share stays shared.
  for (std::size_t first = 0; first < items.size();) {
    const std::size_t at = std::min<std::uint64_t>(items[first].position, session.pages.size());
    std::size_t end = first + 1;
    while (end < items.size() && std::min<std::uint64_t>(items[end].position, session.pages.size() + (end - first)) ==
                                     at + (end - first))
      ++end;
    if (auto copied = restore_run(session, std::span(items).subspan(first, end - first),
                                  std::span(kept).subspan(first, end - first), at);
        !copied)
      return std::unexpected(copied.error());
    for (std::size_t k = first; k < end; ++k) uids.push_back(items[k].uid);
    first = end;
  }
  return DocOp{op::RemovePages{std::move(uids)}};
}

OpResult crop_pages(pdf::DocSession& session, const op::Crop& crop) {
  const std::size_t pairs = std::min(crop.uids.size(), crop.boxes.size());
  op::Crop inverse;
  for (std::size_t i = 0; i < pairs; ++i) {
    auto before = page_box(session, crop.uids[i]);
    if (!before) return std::unexpected(before.error());
    auto loaded = load_page_by_uid(session, crop.uids[i]);
    if (!loaded) return std::unexpected(loaded.error());
    const Box& box = crop.boxes[i];
    session.pdf->FPDFPage_SetCropBox(loaded->get(), box[0], box[1], box[2], box[3]);
    touch_pages(session, {crop.uids[i]});
    inverse.boxes.push_back(*before);
  }
  inverse.uids = crop.uids;
  return DocOp{std::move(inverse)};
}

}  // namespace ostrane::doc
