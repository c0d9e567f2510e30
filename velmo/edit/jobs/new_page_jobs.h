// The jobs that bring pages into a document: blank pages, pictures, the
// pages of other files, copies of pages, pasted pages and replacements.
// Every new page is made in the graveyard under a fresh uid first and then
// comes in through one restore, so undo and redo of an insertion are the
// same two operations as for deleting.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velmo/edit/jobs/job_frame.h"
#include "velmo/edit_records/values.h"
#include "velmo/doc/picture_decode.h"

namespace velmo::edit {

// Pages a markup-carrying file brings: per page its markups and the indexes
// of the annotations they were read from (taken off the copies).
struct FileMarkups {
  std::vector<PageMarkups> pages;
  std::vector<std::vector<int>> annots;
};

struct InsertedFile {
  std::string path;  // as the request gives it
  std::string bytes;
  bool is_pdf = false;
  FileMarkups markups;  // PDFs only
};

using MarkupsByUid = std::map<std::uint32_t, PageMarkups>;

// Pages of another document, exported for pasting.
struct ExportedPages {
  std::string pdf;
  std::vector<std::optional<std::string>> labels;
};

EditResult insert_blank_job(DocLookup found, std::uint64_t at, std::optional<Size> size);
EditResult insert_image_job(DocLookup found, const std::string& picture_bytes, std::uint64_t at);
EditResult insert_files_job(DocLookup found, const std::vector<InsertedFile>& files, std::uint64_t at);
EditResult duplicate_job(DocLookup found, const std::vector<std::uint32_t>& uids, const MarkupsByUid& markups);
EditResult paste_pages_job(DocLookup found, const std::vector<std::uint32_t>& uids, std::uint64_t at,
                           const MarkupsByUid& markups);
// The source half of a paste between two documents; records no history.
pdf::EngineResult<ExportedPages> export_pages_for_paste_job(DocLookup found, const std::vector<std::uint32_t>& uids);
// The target half.
EditResult paste_from_doc_job(DocLookup found, const ExportedPages& pages, const std::vector<std::uint32_t>& source_uids,
                              const MarkupsByUid& source_markups, std::uint64_t at);
EditResult replace_pages_job(DocLookup found, const std::string& file_bytes, const FileMarkups& markups,
                             const std::vector<std::uint32_t>& uids);

// Shared steps.
std::expected<std::uint32_t, std::string> copy_page_to_graveyard(EngineDoc& doc, std::uint32_t uid);
// Imports every page of another PDF into the graveyard; "password" when it
// needs one.
std::expected<std::vector<std::uint32_t>, std::string> read_other_pdf(EngineDoc& doc, const std::string& bytes,
                                                                      const std::vector<std::vector<int>>& annots_to_remove);
std::expected<std::uint32_t, std::string> insert_picture_page(EngineDoc& doc, const doc::Picture& picture);

// The page size a picture gets: 96 dpi, shrunk to fit an A4 sheet turned its way.
Size picture_page_size(std::uint32_t width_px, std::uint32_t height_px);

}  // namespace velmo::edit
