// Turning, moving, removing, restoring, cropping and labelling pages. Removed
// pages are copied into the graveyard before they go, so that restoring them
// brings back the very same pages.
#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "velmo/doc/graveyard.h"
#include "velmo/doc/page_tree.h"
#include "velmo/doc/pages.h"
#include "velmo/doc/rising_run.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/page_annot_reset.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace velmo::doc {
namespace {

std::expected<pdfium::Page, std::string> load_page_at(pdf::DocumentRecord& doc, std::size_t index) {
  return pdfium::load_page(doc.pdf, doc.handle(), static_cast<int>(index));
}

// The loaded page the viewer keeps would outlive what these operations
// change under it (its index, its box, its turn).
void forget_loaded_pages(EngineDoc& doc) { doc.rendered_page.clear(); }

// Copies page `index` of `from` to position `at` of `to`.
std::expected<void, std::string> import_page(const pdfium::Pdfium& pdf, FPDF_DOCUMENT to, FPDF_DOCUMENT from,
                                             int index, int at) {
  const int indexes[] = {index};
  if (!pdf->FPDF_ImportPagesByIndex(to, from, indexes, 1, at)) return std::unexpected(pdfium::last_error_text(pdf));
  return {};
}

// Above this many pages to move, one call moving all pages is quicker than
// moving them one by one.
constexpr std::size_t kFewMoves = 256;

// PDFium takes a page out of the tree or puts one in by walking the kids from
// the first, about as many steps as the page's index on a flat tree: one call
// moving every page takes each out from the last down, about n²/2 steps;
// moving pages one by one walks to each page and to its place, about n each.
std::size_t flat_tree_steps(std::size_t pages, std::size_t to_move) {
  return to_move > kFewMoves ? pages * pages / 2 : to_move * pages;
}

// Rough costs, measured on 3,000-page sets: a step of that walk, and a page
// and a byte of the document saved, rewritten and loaded again.
constexpr double kNsPerWalkStep = 80;
constexpr double kNsPerRewrittenPage = 35'000;
constexpr double kNsPerRewrittenByte = 5;

// Whether writing the page tree anew beats PDFium's moves. The file's size
// stands for the document's: the rewrite copies every stream.
bool rewrite_is_quicker(const EngineDoc& doc, std::size_t to_move) {
  std::error_code unknown;
  const std::uintmax_t bytes = std::filesystem::file_size(doc.path, unknown);
  const double walk = static_cast<double>(flat_tree_steps(doc.pages.size(), to_move)) * kNsPerWalkStep;
  const double rewrite = static_cast<double>(doc.pages.size()) * kNsPerRewrittenPage +
                         (unknown ? 0.0 : static_cast<double>(bytes)) * kNsPerRewrittenByte;
  return walk > rewrite;
}

}  // namespace

// Marks one longest strictly rising run (not necessarily contiguous) of
// `values`: those positions can stay where they are.
std::vector<bool> longest_rising_run(const std::vector<int>& values) {
  std::vector<std::size_t> tails;  // position of the smallest tail of each run length
  std::vector<std::ptrdiff_t> previous(values.size(), -1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                               [&](std::size_t k, int v) { return values[k] < v; });
    if (at != tails.begin()) previous[i] = static_cast<std::ptrdiff_t>(*(at - 1));
    if (at == tails.end()) tails.push_back(i);
    else *at = i;
  }
  std::vector<bool> stays(values.size(), false);
  for (auto k = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); k >= 0; k = previous[k]) stays[k] = true;
  return stays;
}


std::expected<std::size_t, std::string> page_index(const pdf::DocumentRecord& doc, std::uint32_t uid) {
  for (std::size_t i = 0; i < doc.pages.size(); ++i)
    if (doc.pages[i].uid == uid) return i;
  return std::unexpected(std::string(pdf::kPageNotFound));
}

std::expected<Box, std::string> current_crop_box(pdf::DocumentRecord& doc, std::uint32_t uid) {
  auto index = page_index(doc, uid);
  if (!index) return std::unexpected(index.error());
  auto page = load_page_at(doc, *index);
  if (!page) return std::unexpected(page.error());
  Box box{};
  if (doc.pdf->FPDFPage_GetCropBox(page->get(), &box[0], &box[1], &box[2], &box[3])) return box;
  if (doc.pdf->FPDFPage_GetMediaBox(page->get(), &box[0], &box[1], &box[2], &box[3])) return box;
  return std::unexpected(std::string(kPageHasNoBox));
}

OpResult rotate_pages(EngineDoc& doc, const op::Rotate& rotate) {
  forget_loaded_pages(doc);
  for (std::uint32_t uid : rotate.uids) {
    auto index = page_index(doc, uid);
    if (!index) return std::unexpected(index.error());
    auto page = load_page_at(doc, *index);
    if (!page) return std::unexpected(page.error());
    int current = doc.pdf->FPDFPage_GetRotation(page->get());
    if (current < 0 || current > 3) current = 0;
    // The low two bits of the sum: -1 turn from 0 gives 3.
    const auto turned = static_cast<std::uint32_t>(current) + static_cast<std::uint32_t>(rotate.quarter_turns);
    doc.pdf->FPDFPage_SetRotation(page->get(), static_cast<int>(turned & 3u));
  }
  pdf::refresh_page_sizes(doc, rotate.uids);
  return DocOp{op::Rotate{rotate.uids, -rotate.quarter_turns}};
}

namespace {

OpResult put_in_order(EngineDoc& doc, const op::Reorder& reorder) {
  std::vector<std::uint32_t> before;
  before.reserve(doc.pages.size());
  std::unordered_map<std::uint32_t, std::size_t> index_of;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    before.push_back(doc.pages[i].uid);
    index_of.emplace(doc.pages[i].uid, i);
  }
  std::unordered_set<std::uint32_t> named(reorder.order.begin(), reorder.order.end());
  if (reorder.order.size() != doc.pages.size() || named.size() != reorder.order.size())
    return std::unexpected(std::string(kReorderEveryPage));
  // Where each page of the new order stands now.
  std::vector<int> indexes;
  indexes.reserve(reorder.order.size());
  for (std::uint32_t uid : reorder.order) {
    auto found = index_of.find(uid);
    if (found == index_of.end()) return std::unexpected(std::string(pdf::kPageNotFound));
    indexes.push_back(static_cast<int>(found->second));
  }
  const std::vector<bool> stays = longest_rising_run(indexes);
  const std::size_t to_move = static_cast<std::size_t>(std::count(stays.begin(), stays.end(), false));
  if (to_move == 0) return DocOp{op::Reorder{std::move(before)}};
  forget_loaded_pages(doc);
  // A text edit in progress holds pages of the open document: it keeps it.
  if (!doc.text_edit && rewrite_is_quicker(doc, to_move)) {
    // Should the rewrite fail, the document is as it was and the moves below
    // still get there, only slower.
    if (rewrite_page_order(doc, indexes)) return DocOp{op::Reorder{std::move(before)}};
  }
  if (to_move > kFewMoves) {
    // Every page, in the new order, moved to the front in one call: PDFium
    // checks the whole list before it moves anything.
    if (!doc.pdf->FPDF_MovePages(doc.handle(), indexes.data(), static_cast<unsigned long>(indexes.size()), 0))
      return std::unexpected(std::string(kCouldNotMovePage));
    std::vector<pdf::PageEntry> moved;
    moved.reserve(doc.pages.size());
    for (int index : indexes) moved.push_back(std::move(doc.pages[static_cast<std::size_t>(index)]));
    doc.pages = std::move(moved);
    return DocOp{op::Reorder{std::move(before)}};
  }
  // Only the pages off the longest run already in order move, each to just
  // after the page that comes before it in the new order.
  for (std::size_t i = 0; i < reorder.order.size(); ++i) {
    if (stays[i]) continue;
    const std::size_t from = *page_index(doc, reorder.order[i]);
    std::size_t to = 0;
    if (i > 0) {
      const std::size_t after = *page_index(doc, reorder.order[i - 1]);
      to = from > after ? after + 1 : after;
    }
    if (from == to) continue;
    const int moved[] = {static_cast<int>(from)};
    if (!doc.pdf->FPDF_MovePages(doc.handle(), moved, 1, static_cast<int>(to)))
      return std::unexpected(std::string(kCouldNotMovePage));
    pdf::PageEntry entry = std::move(doc.pages[from]);
    doc.pages.erase(doc.pages.begin() + static_cast<std::ptrdiff_t>(from));
    doc.pages.insert(doc.pages.begin() + static_cast<std::ptrdiff_t>(to), std::move(entry));
  }
  return DocOp{op::Reorder{std::move(before)}};
}

OpResult take_out_pages(EngineDoc& doc, const op::RemovePages& remove) {
  if (remove.uids.empty()) return DocOp{op::RestorePages{}};
  std::vector<op::PagePlace> places;
  places.reserve(remove.uids.size());
  std::unordered_set<std::uint32_t> seen;
  for (std::uint32_t uid : remove.uids) {
    auto index = page_index(doc, uid);
    if (!index) return std::unexpected(index.error());
    // A uid named twice is one page: remove it once.
    if (seen.insert(uid).second) places.push_back({uid, *index});
  }
  std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
  forget_loaded_pages(doc);
  auto graveyard = graveyard_doc(doc);
  if (!graveyard) return std::unexpected(graveyard.error());
  // Copy every page first, then delete from the highest index down, so the
  // recorded indexes stay valid while the pages go.
  for (const auto& place : places) {
    const int at = doc.pdf->FPDF_GetPageCount(*graveyard);
    auto copied = import_page(doc.pdf, *graveyard, doc.handle(), static_cast<int>(place.position), at);
    if (!copied) return std::unexpected(copied.error());
    graveyard_insert(doc, place.uid, at);
  }
  for (auto it = places.rbegin(); it != places.rend(); ++it) {
    const auto index = static_cast<std::ptrdiff_t>(it->position);
    doc.pdf->FPDFPage_Delete(doc.handle(), static_cast<int>(index));
    label_stash_insert(doc, it->uid, std::move(doc.pages[index].label));
    doc.pages.erase(doc.pages.begin() + index);
  }
  return DocOp{op::RestorePages{std::move(places)}};
}

OpResult bring_back_pages(EngineDoc& doc, const op::RestorePages& restore) {
  if (restore.items.empty()) return DocOp{op::RemovePages{}};
  std::vector<op::PagePlace> items = restore.items;
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
  forget_loaded_pages(doc);
  std::vector<std::uint32_t> restored;
  restored.reserve(items.size());
  for (const auto& item : items) {
    auto kept = doc.graveyard_index.find(item.uid);
    if (kept == doc.graveyard_index.end()) return std::unexpected(std::string(kNotInGraveyard));
    // One uid is one page: a page already in the document is not brought in twice.
    if (page_index(doc, item.uid)) continue;
    auto graveyard = graveyard_doc(doc);
    if (!graveyard) return std::unexpected(graveyard.error());
    const std::size_t at = std::min<std::uint64_t>(item.position, doc.pages.size());
    auto copied = import_page(doc.pdf, doc.handle(), *graveyard, kept->second, static_cast<int>(at));
    if (!copied) return std::unexpected(copied.error());
    auto [w, h] = pdf::page_size_or_letter(doc.pdf, doc.handle(), static_cast<int>(at));
    std::optional<std::string> label;
    if (auto stashed = doc.label_stash.find(item.uid); stashed != doc.label_stash.end()) label = stashed->second;
    doc.pages.insert(doc.pages.begin() + static_cast<std::ptrdiff_t>(at),
                     pdf::PageEntry{item.uid, w, h, std::move(label), ++doc.revision});
    restored.push_back(item.uid);
  }
  return DocOp{op::RemovePages{std::move(restored)}};
}

// What the engine records per page index about annotations follows the pages
// by uid, also when an operation stops half way.
template <class Change>
OpResult with_annot_state_following(EngineDoc& doc, Change change) {
  auto states = pdf::page_annot_state_by_uid(doc);
  OpResult result = change();
  pdf::place_page_annot_state(doc, std::move(states));
  return result;
}

}  // namespace

OpResult reorder_pages(EngineDoc& doc, const op::Reorder& reorder) {
  return with_annot_state_following(doc, [&] { return put_in_order(doc, reorder); });
}

OpResult remove_pages(EngineDoc& doc, const op::RemovePages& remove) {
  return with_annot_state_following(doc, [&] { return take_out_pages(doc, remove); });
}

OpResult restore_pages(EngineDoc& doc, const op::RestorePages& restore) {
  return with_annot_state_following(doc, [&] { return bring_back_pages(doc, restore); });
}

OpResult crop_pages(EngineDoc& doc, const op::Crop& crop) {
  const std::size_t count = std::min(crop.uids.size(), crop.boxes.size());
  forget_loaded_pages(doc);
  std::vector<Box> before;
  before.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    auto previous = current_crop_box(doc, crop.uids[k]);
    if (!previous) return std::unexpected(previous.error());
    before.push_back(*previous);
    auto index = page_index(doc, crop.uids[k]);
    auto page = load_page_at(doc, *index);
    if (!page) return std::unexpected(page.error());
    const Box& box = crop.boxes[k];
    doc.pdf->FPDFPage_SetCropBox(page->get(), box[0], box[1], box[2], box[3]);
    page.value().reset();
    pdf::refresh_page_sizes(doc, {crop.uids[k]});
  }
  return DocOp{op::Crop{crop.uids, std::move(before)}};
}

OpResult set_page_labels(EngineDoc& doc, const op::SetLabels& labels) {
  std::vector<op::PageLabel> before;
  before.reserve(labels.items.size());
  for (const auto& item : labels.items) {
    auto index = page_index(doc, item.uid);
    if (!index) return std::unexpected(index.error());
    before.push_back({item.uid, std::exchange(doc.pages[*index].label, item.label)});
  }
  return DocOp{op::SetLabels{std::move(before)}};
}

}  // namespace velmo::doc
