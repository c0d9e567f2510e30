/*
 * Prepares new pages in the graveyard, a second PDF document, and brings them into the open one
 * with a single recorded step. The inserting jobs share one path: start_job checks the lookup and
 * detaches markup annotations, the revision is noted, pages are made and registered under fresh
 * uids with a label stash entry, and finish applies RestorePages. Markups travel beside the pages,
 * as pairs of new uid and bundle in the reply. Exporting for a paste leaves the page list alone
 * and yields the bytes and labels that paste_from_doc_job takes in.
 */
#include "velmo/edit/jobs/new_page_jobs.h"

#include <algorithm>
#include <filesystem>

#include "velmo/doc/detach_markups.h"
#include "velmo/doc/graveyard.h"
#include "velmo/doc/pages.h"
#include "velmo/edit/history_labels.h"
#include "velmo/edit/jobs/page_structure_jobs.h"
#include "velmo/pdf/page_annot_reset.h"
#include "velmo/pdf/picture_object.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace velmo::edit {
namespace {

namespace op = pdf::op;

// A4 in points, 72 to the inch, rounded: 210 mm is about 595.3 and 297 mm about 841.9.
constexpr float kA4Short = 595;
constexpr float kA4Long = 842;

// Callers may dereference the lookup only after this succeeds, since a closed document is answered
// here as an error.
std::expected<void, std::string> start_job(const DocLookup& found) {
  if (!found) return std::unexpected(found.error());
  return doc::detach_markup_annots(**found);
}

// Records the step and answers it; every job here adds pages.
EditResult finish(EngineDoc& doc, std::uint32_t rev, const std::string& label, DocOp operation,
                  std::vector<std::pair<std::uint32_t, PageMarkups>> copies) {
  if (auto done = apply_op_with_history(doc, label, std::move(operation)); !done) return std::unexpected(done.error());
  // The reframed set stays empty because adding pages changes no existing page's box or turn.
  return edit_reply(doc, rev, label, kPagesChanged, {}, std::move(copies));
}

// Gives the pages consecutive final positions in list order: uids 7 and 8 from position 3 become 7
// at 3 and 8 at 4.
std::vector<op::PagePlace> places_from(const std::vector<std::uint32_t>& uids, std::uint64_t first) {
  std::vector<op::PagePlace> items;
  items.reserve(uids.size());
  for (std::size_t i = 0; i < uids.size(); ++i) items.push_back({uids[i], first + i});
  return items;
}

// A position past the end means appending: 10 in a document of six pages becomes 6.
std::uint64_t insertion_point(const EngineDoc& doc, std::uint64_t at) {
  return std::min<std::uint64_t>(at, doc.pages.size());
}

// Pairs new uids with the markups of the file's pages, in page order.
void pair_file_markups(const std::vector<std::uint32_t>& uids, const FileMarkups& markups,
                       std::vector<std::pair<std::uint32_t, PageMarkups>>& copies) {
  // Both lists follow the file's page order, so equal indexes mean the same page; the shorter list
  // ends the pairing.
  for (std::size_t i = 0; i < uids.size() && i < markups.pages.size(); ++i) copies.emplace_back(uids[i], markups.pages[i]);
}

// A source without an entry in the map yields no pair. Bundles are copied, not moved, so a page
// copied twice hands its markups to both copies.
std::vector<std::pair<std::uint32_t, PageMarkups>> copied_markups(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& source_and_copy, const MarkupsByUid& markups) {
  std::vector<std::pair<std::uint32_t, PageMarkups>> copies;
  for (const auto& [source, copy] : source_and_copy)
    if (auto found = markups.find(source); found != markups.end()) copies.emplace_back(copy, found->second);
  return copies;
}

// Drops the folders for the history label: "/plans/level3.pdf" becomes "level3.pdf".
std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// Takes pixels at 96 to the inch, so one pixel is 0.75 points, and shrinks what exceeds A4 without
// ever enlarging. A picture of 3000 × 1500 pixels is 2250 × 1125 points; the scale is 842 / 2250,
// about 0.374, giving 842 × 421. One of 400 × 200 stays at 300 × 150.
Size picture_page_size(std::uint32_t width_px, std::uint32_t height_px) {
  const float w = static_cast<float>(width_px) * 0.75f;
  const float h = static_cast<float>(height_px) * 0.75f;
  // Comparing longer with longer and shorter with shorter lets a wide picture fill a landscape A4
  // instead of being squeezed into a portrait one.
  const float longer = std::max(w, h), shorter = std::min(w, h);
  const float scale = std::min({1.0f, kA4Long / longer, kA4Short / shorter});
  // Keeps very thin pictures from getting a side near zero: 10000 × 1 pixels would scale to a
  // height of about 0.08 points and gets 1.
  return {std::max(1.0f, w * scale), std::max(1.0f, h * scale)};
}

// Appends a copy of one page to the graveyard and registers it under a new uid with the source
// page's label. The open document's page list is not touched, so positions looked up before the
// call still hold after it.
std::expected<std::uint32_t, std::string> copy_page_to_graveyard(EngineDoc& doc, std::uint32_t uid) {
  auto index = doc::page_index(doc, uid);
  if (!index) return std::unexpected(index.error());
  std::optional<std::string> label = doc.pages[*index].label;
  auto graveyard = doc::graveyard_doc(doc);
  if (!graveyard) return std::unexpected(graveyard.error());
  // The count before the import is the index the copy gets, and graveyard_insert below needs that
  // same index.
  const int at = doc.pdf->FPDF_GetPageCount(*graveyard);
  const int indexes[] = {static_cast<int>(*index)};
  if (!doc.pdf->FPDF_ImportPagesByIndex(*graveyard, doc.handle(), indexes, 1, at))
    return std::unexpected(pdfium::last_error_text(doc.pdf));
  const std::uint32_t copy = doc::fresh_uid(doc);
  doc::graveyard_insert(doc, copy, at);
  doc::label_stash_insert(doc, copy, std::move(label));
  return copy;
}

// Imports every page of another PDF into the graveyard and returns the new uids in file order. The
// outer index of annots_to_remove is the file's page; a list shorter than the file leaves the
// remaining pages as they are.
std::expected<std::vector<std::uint32_t>, std::string> read_other_pdf(
    EngineDoc& doc, const std::string& bytes, const std::vector<std::vector<int>>& annots_to_remove) {
  auto other = pdfium::load_document(doc.pdf, bytes);
  if (!other) {
    // The bare word "password" is a signal, not a message: insert_files_job and replace_pages_job
    // compare against it and put their own sentence in its place, so all three must change
    // together.
    if (other.error().needs_password() || other.error().text.find("Password") != std::string::npos)
      return std::unexpected(std::string("password"));
    return std::unexpected(other.error().text);
  }
  const int count = doc.pdf->FPDF_GetPageCount(other->get());
  // A file without pages is not an error here. insert_files_job carries on with its other files,
  // while replace_pages_job refuses.
  if (count <= 0) return std::vector<std::uint32_t>{};
  auto graveyard = doc::graveyard_doc(doc);
  if (!graveyard) return std::unexpected(graveyard.error());
  // Page j of the file ends up at first + j: with four pages already in the graveyard, a file of
  // three takes 4, 5 and 6.
  const int first = doc.pdf->FPDF_GetPageCount(*graveyard);
  std::vector<int> all(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) all[static_cast<std::size_t>(i)] = i;
  if (!doc.pdf->FPDF_ImportPagesByIndex(*graveyard, other->get(), all.data(), static_cast<unsigned long>(count), first))
    return std::unexpected(pdfium::last_error_text(doc.pdf));
  // Annotations are removed from the imported copy, not from the source file, and pages with
  // nothing to remove are not loaded.
  for (int j = 0; j < count && static_cast<std::size_t>(j) < annots_to_remove.size(); ++j) {
    if (annots_to_remove[static_cast<std::size_t>(j)].empty()) continue;
    auto page = pdfium::load_page(doc.pdf, *graveyard, first + j);
    if (!page) return std::unexpected(page.error());
    pdf::remove_annots_by_index(doc.pdf, page->get(), annots_to_remove[static_cast<std::size_t>(j)]);
  }
  // A document whose first page has no label is numbered plainly throughout.
  const bool labelled = pdf::page_label(doc.pdf, other->get(), 0).has_value();
  std::vector<std::uint32_t> uids;
  uids.reserve(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j) {
    const std::uint32_t uid = doc::fresh_uid(doc);
    doc::graveyard_insert(doc, uid, first + j);
    doc::label_stash_insert(doc, uid, labelled ? pdf::page_label(doc.pdf, other->get(), j) : std::nullopt);
    // File order matters to the callers, which match these uids by index with markups, labels and
    // source pages.
    uids.push_back(uid);
  }
  return uids;
}

// Makes a graveyard page that the picture fills completely, sized by picture_page_size, and
// returns its new uid. The page carries no label.
std::expected<std::uint32_t, std::string> insert_picture_page(EngineDoc& doc, const doc::Picture& picture) {
  const auto [width, height] = picture_page_size(picture.width, picture.height);
  auto graveyard = doc::graveyard_doc(doc);
  if (!graveyard) return std::unexpected(graveyard.error());
  const int at = doc.pdf->FPDF_GetPageCount(*graveyard);
  auto page = pdfium::adopt<pdfium::Page>(doc.pdf, doc.pdf->FPDFPage_New(*graveyard, at, width, height));
  if (!page) return std::unexpected(pdfium::last_error_text(doc.pdf));
  if (auto placed = pdf::place_rgba_image(doc.pdf, *graveyard, page.get(), {picture.rgba, picture.width, picture.height},
                                          width, height);
      !placed)
    return std::unexpected(placed.error());
  // PDFium keeps a newly placed object out of the page's content stream until this call; without
  // it the picture would be gone once the page is closed.
  if (!doc.pdf->FPDFPage_GenerateContent(page.get())) return std::unexpected(pdfium::last_error_text(doc.pdf));
  page.reset();
  const std::uint32_t uid = doc::fresh_uid(doc);
  doc::graveyard_insert(doc, uid, at);
  doc::label_stash_insert(doc, uid, std::nullopt);
  return uid;
}

EditResult insert_blank_job(DocLookup found, std::uint64_t at, std::optional<Size> size) {
  if (auto started = start_job(found); !started) return std::unexpected(started.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  const std::uint64_t p = insertion_point(doc, at);
  Size page_size{kA4Short, kA4Long};
  if (size) {
    page_size = *size;
  } else if (!doc.pages.empty()) {
    // The blank page copies the size of the page before the gap: position 3 looks at index 2.
    // Position 0 has no page before it, so the first page is used.
    const auto& next_to = doc.pages[std::min<std::uint64_t>(doc.pages.size() - 1, p == 0 ? 0 : p - 1)];
    page_size = {next_to.w, next_to.h};
  }
  auto graveyard = doc::graveyard_doc(doc);
  if (!graveyard) return std::unexpected(graveyard.error());
  const int g = doc.pdf->FPDF_GetPageCount(*graveyard);
  auto page = pdfium::adopt<pdfium::Page>(doc.pdf, doc.pdf->FPDFPage_New(*graveyard, g, page_size[0], page_size[1]));
  if (!page) return std::unexpected(pdfium::last_error_text(doc.pdf));
  // Nothing was drawn, so the page can be closed without generating content.
  page.reset();
  const std::uint32_t uid = doc::fresh_uid(doc);
  doc::graveyard_insert(doc, uid, g);
  doc::label_stash_insert(doc, uid, std::nullopt);
  return finish(doc, rev, insert_blank_label(), DocOp{op::RestorePages{{{uid, p}}}}, {});
}

EditResult insert_image_job(DocLookup found, const std::string& picture_bytes, std::uint64_t at) {
  if (auto started = start_job(found); !started) return std::unexpected(started.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // Decoding comes before any page is made, so an unreadable picture leaves the graveyard as it
  // was.
  auto picture = doc::decode_picture_bytes(picture_bytes);
  if (!picture) return std::unexpected("could not read image: " + picture.error());
  auto uid = insert_picture_page(doc, *picture);
  if (!uid) return std::unexpected(uid.error());
  return finish(doc, rev, paste_picture_label(), DocOp{op::RestorePages{{{*uid, insertion_point(doc, at)}}}}, {});
}

// Puts the pages of all files in one run, in the order given, as a single undo step. Any file that
// fails ends the job before finish, so neither the page list nor the history changes.
EditResult insert_files_job(DocLookup found, const std::vector<InsertedFile>& files, std::uint64_t at) {
  if (auto started = start_job(found); !started) return std::unexpected(started.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  std::vector<std::uint32_t> added;
  std::vector<std::pair<std::uint32_t, PageMarkups>> copies;
  for (const InsertedFile& file : files) {
    if (file.is_pdf) {
      auto uids = read_other_pdf(doc, file.bytes, file.markups.annots);
      if (!uids) {
        if (uids.error() == "password")
          return std::unexpected(file.path + " is password protected. Open it first, then copy its pages across.");
        return std::unexpected(uids.error());
      }
      // Only PDF pages get pairs; a picture's page has no markups to bring.
      pair_file_markups(*uids, file.markups, copies);
      added.insert(added.end(), uids->begin(), uids->end());
    } else {
      auto picture = doc::decode_picture_bytes(file.bytes);
      if (!picture) return std::unexpected("could not read " + file.path + ": " + picture.error());
      auto uid = insert_picture_page(doc, *picture);
      if (!uid) return std::unexpected(uid.error());
      added.push_back(*uid);
    }
  }
  // An empty file list also ends here, which is why files[0] can be read below.
  if (added.empty()) return std::unexpected(std::string("Those files have no pages."));
  const std::string label = insert_files_label(files.size(), file_name_of(files[0].path));
  return finish(doc, rev, label, DocOp{op::RestorePages{places_from(added, insertion_point(doc, at))}},
                std::move(copies));
}

// Uids that are no longer in the document are skipped, whereas paste_pages_job fails on them.
EditResult duplicate_job(DocLookup found, const std::vector<std::uint32_t>& uids, const MarkupsByUid& markups) {
  if (auto started = start_job(found); !started) return std::unexpected(started.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  std::vector<op::PagePlace> sources;
  for (std::uint32_t uid : uids)
    if (auto index = doc::page_index(doc, uid)) sources.push_back({uid, *index});
  // The position formula below counts the copies made so far, which is right only when the sources
  // come in ascending position.
  std::stable_sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
  std::vector<op::PagePlace> items;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> made;
  // For pages A B C D with B and D chosen, the copies go to 1 + 0 + 1 = 2 and 3 + 1 + 1 = 5,
  // giving A B B C D D.
  for (std::size_t k = 0; k < sources.size(); ++k) {
    auto copy = copy_page_to_graveyard(doc, sources[k].uid);
    if (!copy) return std::unexpected(copy.error());
    // Each copy lands right after its page, the earlier copies counted.
    items.push_back({*copy, sources[k].position + k + 1});
    made.emplace_back(sources[k].uid, *copy);
  }
  // The count is taken before items is moved into the operation.
  const std::string label = duplicate_label(items.size());
  return finish(doc, rev, label, DocOp{op::RestorePages{std::move(items)}}, copied_markups(made, markups));
}

// Copies keep the order of the uid list, not of the document: uids 5 and 2 pasted at 0 put the
// copy of 5 first. An unknown uid stops the job before anything is recorded.
EditResult paste_pages_job(DocLookup found, const std::vector<std::uint32_t>& uids, std::uint64_t at,
                           const MarkupsByUid& markups) {
  if (auto started = start_job(found); !started) return std::unexpected(started.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  const std::uint64_t p = insertion_point(doc, at);
  std::vector<op::PagePlace> items;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> made;
  for (std::size_t j = 0; j < uids.size(); ++j) {
    auto copy = copy_page_to_graveyard(doc, uids[j]);
    if (!copy) return std::unexpected(copy.error());
    items.push_back({*copy, p + j});
    made.emplace_back(uids[j], *copy);
  }
  const std::string label = paste_pages_label(uids.size());
  return finish(doc, rev, label, DocOp{op::RestorePages{std::move(items)}}, copied_markups(made, markups));
}

pdf::EngineResult<ExportedPages> export_pages_for_paste_job(DocLookup found, const std::vector<std::uint32_t>& uids) {
  if (auto started = start_job(found); !started) return std::unexpected(started.error());
  EngineDoc& doc = **found;
  ExportedPages exported;
  // Labels are collected in uid order to run parallel to the exported pages. A missing page gets
  // an empty entry here, but the loop below then fails on it.
  for (std::uint32_t uid : uids) {
    auto index = doc::page_index(doc, uid);
    exported.labels.push_back(index ? doc.pages[*index].label : std::nullopt);
  }
  auto target = pdfium::create_document(doc.pdf);
  if (!target) return std::unexpected(target.error().text);
  for (std::uint32_t uid : uids) {
    auto index = doc::page_index(doc, uid);
    if (!index) return std::unexpected(index.error());
    const int indexes[] = {static_cast<int>(*index)};
    // Appending at the current count makes the page order follow the uid list, which
    // paste_from_doc_job relies on.
    const int at = doc.pdf->FPDF_GetPageCount(target->get());
    if (!doc.pdf->FPDF_ImportPagesByIndex(target->get(), doc.handle(), indexes, 1, at))
      return std::unexpected(pdfium::last_error_text(doc.pdf));
  }
  auto bytes = pdfium::save_document(doc.pdf, target->get());
  if (!bytes) return std::unexpected(bytes.error());
  exported.pdf = std::move(*bytes);
  return exported;
}

// The source uids must be in the order used for the export, because page i of the exported PDF is
// matched with source_uids[i] to find its markups.
EditResult paste_from_doc_job(DocLookup found, const ExportedPages& pages, const std::vector<std::uint32_t>& source_uids,
                              const MarkupsByUid& source_markups, std::uint64_t at) {
  if (auto started = start_job(found); !started) return std::unexpected(started.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  auto uids = read_other_pdf(doc, pages.pdf, {});
  if (!uids) return std::unexpected(uids.error());
  // The exported labels are stashed under the new uids after read_other_pdf has stashed what it
  // read from the PDF itself.
  for (std::size_t i = 0; i < uids->size() && i < pages.labels.size(); ++i)
    doc::label_stash_insert(doc, (*uids)[i], pages.labels[i]);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> made;
  for (std::size_t i = 0; i < uids->size() && i < source_uids.size(); ++i) made.emplace_back(source_uids[i], (*uids)[i]);
  return finish(doc, rev, paste_pages_label(uids->size()),
                DocOp{op::RestorePages{places_from(*uids, insertion_point(doc, at))}},
                copied_markups(made, source_markups));
}

EditResult replace_pages_job(DocLookup found, const std::string& file_bytes, const FileMarkups& markups,
                             const std::vector<std::uint32_t>& uids) {
  if (auto started = start_job(found); !started) return std::unexpected(started.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  auto added = read_other_pdf(doc, file_bytes, markups.annots);
  if (!added) {
    if (added.error() == "password")
      return std::unexpected(std::string("That PDF is password protected. Open it first, then copy its pages across."));
    return std::unexpected(added.error());
  }
  // The lowest position among the pages found is where the new ones go; replacing positions 2 and
  // 4 gives 2. Unknown uids are passed over as long as one is found.
  std::optional<std::size_t> first;
  for (std::uint32_t uid : uids)
    if (auto index = doc::page_index(doc, uid)) first = std::min(first.value_or(*index), *index);
  if (!first) return std::unexpected(std::string("pages not found"));
  if (added->empty()) return std::unexpected(std::string("that PDF has no pages"));
  // Removal runs first, and the position stays valid because no removed page lies before it. With
  // positions 2 and 4 replaced by three pages, the new ones take 2, 3 and 4. The batch makes both
  // operations one undo step.
  std::vector<DocOp> steps;
  steps.push_back(DocOp{op::RemovePages{uids}});
  steps.push_back(DocOp{op::RestorePages{places_from(*added, *first)}});
  std::vector<std::pair<std::uint32_t, PageMarkups>> copies;
  pair_file_markups(*added, markups, copies);
  return finish(doc, rev, replace_label(uids.size()), DocOp{op::Batch{std::move(steps)}}, std::move(copies));
}

}  // namespace velmo::edit
