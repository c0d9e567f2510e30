/*
 * Each edit here takes the same path: it reads the graveyard's page count, appends a page at that
 * index, registers the index under a fresh uid, and hands the (uid, position) pairs to
 * `apply_op_with_history`. The count has to be read before the append, because it becomes the new
 * page's index. The session's own page list is touched by that last call alone, so an error on the
 * way there returns before a step is recorded. Positions are clamped once at the start and then
 * advanced by the number of pages already placed.
 */
#include "ostrane/edit/page_edits.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "ostrane/edit/edit_model.h"
#include "ostrane/edit/picture_pages.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/base/file_read.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace ostrane::edit {

namespace pdfium = velmo::pdfium;
namespace op = pdf::op;
using pdf::DocOp;

namespace {

// A4 upright in whole points, the size of a blank page when the document has no page to copy one
// from.
constexpr float kA4Short = 595;
constexpr float kA4Long = 842;

std::string file_name(const std::filesystem::path& path) { return path.filename().string(); }

// Appends a single page. Callers read the graveyard's page count just before the call, as the copy
// lands at exactly that index.
std::expected<void, std::string> copy_to_graveyard(pdf::DocSession& target, FPDF_DOCUMENT from, int index) {
  const auto& pdf = target.pdf;
  const int at = pdf->FPDF_GetPageCount(target.graveyard.get());
  const int indexes[] = {index};
  if (!pdf->FPDF_ImportPagesByIndex(target.graveyard.get(), from, indexes, 1, at))
    return std::unexpected(pdfium::last_error_text(pdf));
  return {};
}

// Every page of `from` copied to the end of the graveyard, each under a new
// uid, placed from `position` on.
std::expected<std::vector<op::PagePlace>, std::string> take_in_all_pages(pdf::DocSession& target, FPDF_DOCUMENT from,
                                                                        std::uint64_t position) {
  const auto& pdf = target.pdf;
  const int count = pdf->FPDF_GetPageCount(from);
  const int first = pdf->FPDF_GetPageCount(target.graveyard.get());
  // A null index list makes PDFium import the whole document. An empty `from` skips the call and
  // yields an empty list instead of an error.
  if (count > 0 && !pdf->FPDF_ImportPagesByIndex(target.graveyard.get(), from, nullptr, 0, first))
    return std::unexpected(pdfium::last_error_text(pdf));
  std::vector<op::PagePlace> places;
  // With 4 pages in the graveyard, 3 taken in and `position` 2, the new uids stand for graveyard
  // pages 4, 5 and 6 and go to positions 2, 3 and 4.
  for (int k = 0; k < count; ++k) places.push_back({new_graveyard_uid(target, first + k), position + k});
  return places;
}

// A file to insert, opened without a password.
std::expected<pdfium::Document, std::string> open_other_pdf(const pdf::DocSession& session,
                                                            const std::filesystem::path& path) {
  auto bytes = velmo::pdf::read_whole_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  auto loaded = pdfium::load_document(session.pdf, std::move(*bytes));
  if (!loaded) {
    // PDFium's wording is swapped for the fixed word `kPasswordNeeded`, which callers can compare
    // with. The match is case-sensitive; other load errors pass through with their own text.
    if (loaded.error().text.find("Password") != std::string::npos) return std::unexpected(std::string(kPasswordNeeded));
    return std::unexpected(loaded.error().text);
  }
  return std::move(*loaded);
}

}  // namespace

bool is_pdf_path(const std::string& path) {
  std::string lower = path;
  // The `unsigned char` parameter matters: `std::tolower` is undefined for negative values, which
  // bytes of non-ASCII file names can be where `char` is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.ends_with(".pdf");
}

// Zero takes the plural branch too, giving "Rotate 0 pages".
std::string counted_label(std::string_view verb, std::size_t count) {
  if (count == 1) return fmt::format("{} page", verb);
  return fmt::format("{} {} pages", verb, count);
}

// `graveyard_page` must be the index the page really has, since this entry is what ties the uid to
// it.
pdf::PageUid new_graveyard_uid(pdf::DocSession& session, int graveyard_page) {
  const pdf::PageUid uid = session.next_page_uid++;
  session.lookups.graveyard_index[uid] = graveyard_page;
  return uid;
}

// An `at` past the end therefore means "append": 99 in a document of 3 pages gives 3.
std::uint64_t insertion_point(const pdf::DocSession& session, std::uint64_t at) {
  return std::min<std::uint64_t>(at, session.pages.size());
}

// The size comes from the request if it has one, else from the page before the insertion point,
// else from A4.
std::expected<void, std::string> insert_blank_page(pdf::DocSession& session, const kind::InsertBlank& blank) {
  const auto& pdf = session.pdf;
  const std::uint64_t position = insertion_point(session, blank.at);
  Size size{kA4Short, kA4Long};
  if (blank.size) {
    size = *blank.size;
  } else if (!session.pages.empty()) {
    // At position 0 there is no page before, so the first page lends its size; this also keeps
    // `position - 1` from wrapping around.
    const pdf::PageInfo& before = session.pages[position == 0 ? 0 : position - 1];
    size = {before.w, before.h};
  }
  const int at = pdf->FPDF_GetPageCount(session.graveyard.get());
  auto page = pdfium::adopt<pdfium::Page>(pdf, pdf->FPDFPage_New(session.graveyard.get(), at, size[0], size[1]));
  if (!page) return std::unexpected(pdfium::last_error_text(pdf));
  // Closes the page handle before the history step moves the page.
  page.reset();
  const pdf::PageUid uid = new_graveyard_uid(session, at);
  return pdf::apply_op_with_history(session, "Insert blank page", DocOp{op::RestorePages{{{uid, position}}}});
}

std::expected<void, std::string> duplicate_pages(pdf::DocSession& session, const Uids& uids) {
  std::vector<std::size_t> positions;
  for (pdf::PageUid uid : uids) {
    // A uid that is not in the document is passed over, so a list of unknown uids still records a
    // step, with no pages in it.
    if (auto position = doc::page_position(session, uid)) positions.push_back(*position);
  }
  // The shift added below counts the copies placed so far, which is right only in ascending order.
  // Positions 1 and 4 give copies at 1+0+1 = 2 and 4+1+1 = 6.
  std::sort(positions.begin(), positions.end());
  op::RestorePages restore;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const int at = session.pdf->FPDF_GetPageCount(session.graveyard.get());
    if (auto copied = copy_to_graveyard(session, session.handle(), static_cast<int>(positions[k])); !copied)
      return copied;
    // Every earlier copy shifts the pages after it by one.
    restore.items.push_back({new_graveyard_uid(session, at), positions[k] + k + 1});
  }
  const std::string label =
      positions.size() == 1 ? "Duplicate page" : fmt::format("Duplicate {} pages", positions.size());
  return pdf::apply_op_with_history(session, label, DocOp{std::move(restore)});
}

std::expected<std::size_t, std::string> insert_pdf_file(pdf::DocSession& session, const std::filesystem::path& path,
                                                        std::uint64_t position) {
  auto other = open_other_pdf(session, path);
  if (!other) return std::unexpected(other.error());
  auto places = take_in_all_pages(session, other->get(), position);
  if (!places) return std::unexpected(places.error());
  // Returns before the history call, so a file without pages leaves no empty step to undo.
  if (places->empty()) return 0;
  // Taken now because `places` is moved into the step below.
  const std::size_t added = places->size();
  auto recorded = pdf::apply_op_with_history(session, "Insert " + file_name(path),
                                             DocOp{op::RestorePages{std::move(*places)}});
  if (!recorded) return std::unexpected(recorded.error());
  return added;
}

std::expected<void, std::string> insert_image_file(pdf::DocSession& session, const std::filesystem::path& path,
                                                   std::uint64_t position) {
  auto bytes = velmo::pdf::read_whole_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return paste_image_page(session, *bytes, position, "Insert " + file_name(path));
}

std::expected<void, std::string> insert_files(pdf::DocSession& session, const kind::InsertFiles& files) {
  std::uint64_t position = insertion_point(session, files.at);
  // Every file becomes its own step. The first failure ends the loop and leaves the steps of
  // earlier files in place.
  for (const std::string& path : files.paths) {
    if (is_pdf_path(path)) {
      auto added = insert_pdf_file(session, path, position);
      if (!added) return std::unexpected(added.error());
      // Keeps the files in list order: a PDF of three pages inserted at 1 fills 1 to 3, and the
      // next file goes to 4.
      position += *added;
    } else {
      if (auto inserted = insert_image_file(session, path, position); !inserted) return inserted;
      position += 1;
    }
  }
  return {};
}

std::expected<void, std::string> replace_pages(pdf::DocSession& session, const kind::ReplacePages& replace) {
  std::optional<std::size_t> first;
  for (pdf::PageUid uid : replace.uids) {
    // Keeps the lowest position among the uids found, whatever their order in the list.
    if (auto position = doc::page_position(session, uid)) first = std::min(first.value_or(*position), *position);
  }
  if (!first) return std::unexpected(std::string(kPagesNotFound));
  auto other = open_other_pdf(session, replace.path);
  if (!other) return std::unexpected(other.error());
  // Checked before the batch is built, so an empty file cannot turn the replacement into a plain
  // removal.
  if (session.pdf->FPDF_GetPageCount(other->get()) <= 0) return std::unexpected(std::string(kNoPagesInFile));
  auto places = take_in_all_pages(session, other->get(), *first);
  if (!places) return std::unexpected(places.error());
  // Removal comes first, and `first` stays valid after it because no page before that position is
  // removed. Replacing uids 4 and 2 of five pages leaves 1, 3, 5, and the new pages go in at 1.
  // One batch makes both a single undo step.
  op::Batch batch;
  batch.ops.push_back(DocOp{op::RemovePages{replace.uids}});
  batch.ops.push_back(DocOp{op::RestorePages{std::move(*places)}});
  return pdf::apply_op_with_history(session, counted_label("Replace", replace.uids.size()), DocOp{std::move(batch)});
}

std::expected<void, std::string> paste_pages(pdf::DocSession& target, const pdf::DocSession& source,
                                             const Uids& uids, std::uint64_t at) {
  const std::uint64_t position = insertion_point(target, at);
  op::RestorePages restore;
  for (std::size_t i = 0; i < uids.size(); ++i) {
    auto found = doc::page_position(source, uids[i]);
    // One missing page refuses the whole paste, since the step is recorded only after the loop.
    if (!found) return std::unexpected(found.error());
    const int g = target.pdf->FPDF_GetPageCount(target.graveyard.get());
    // The loop only adds to the graveyard, so positions looked up in `source` stay right even when
    // it is `target` itself.
    if (auto copied = copy_to_graveyard(target, source.handle(), static_cast<int>(*found)); !copied) return copied;
    restore.items.push_back({new_graveyard_uid(target, g), position + i});
  }
  return pdf::apply_op_with_history(target, counted_label("Paste", uids.size()), DocOp{std::move(restore)});
}

}  // namespace ostrane::edit
