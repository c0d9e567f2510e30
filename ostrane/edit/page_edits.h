// The edits that bring pages into a document: blank pages, the pages of
// other files, pictures, copies of its own pages and pages pasted from
// another open document. New pages are first made or copied at the end of
// the page graveyard under new uids; one `RestorePages` step then moves them
// in at their positions.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ostrane/edit/edit_request.h"
#include "ostrane/session/doc_session.h"

namespace ostrane::edit {

inline constexpr const char* kPasswordNeeded = "password";
inline constexpr const char* kNoPagesInFile = "that PDF has no pages";
inline constexpr const char* kPagesNotFound = "pages not found";

// A path whose text ends in ".pdf" in any letter case names a PDF; any other
// names a picture.
bool is_pdf_path(const std::string& path);

// "Rotate page" for one page, "Rotate 3 pages" otherwise.
std::string counted_label(std::string_view verb, std::size_t count);

// The next page uid, recorded as the graveyard's page `graveyard_page`.
pdf::PageUid new_graveyard_uid(pdf::DocSession& session, int graveyard_page);

// `at`, or the page count when that is smaller.
std::uint64_t insertion_point(const pdf::DocSession& session, std::uint64_t at);

std::expected<void, std::string> insert_blank_page(pdf::DocSession& session, const kind::InsertBlank& blank);
std::expected<void, std::string> duplicate_pages(pdf::DocSession& session, const Uids& uids);
std::expected<void, std::string> insert_files(pdf::DocSession& session, const kind::InsertFiles& files);
std::expected<void, std::string> replace_pages(pdf::DocSession& session, const kind::ReplacePages& replace);

// All pages of the PDF file at `path` at `position` as one step labelled
// "Insert <name>"; the number of pages added (0 for a file without pages,
// which records nothing).
std::expected<std::size_t, std::string> insert_pdf_file(pdf::DocSession& session, const std::filesystem::path& path,
                                                        std::uint64_t position);
std::expected<void, std::string> insert_image_file(pdf::DocSession& session, const std::filesystem::path& path,
                                                   std::uint64_t position);

// Copies `source`'s pages `uids`, in that order, to `target` at `at` as one
// step. `source` may be `target` itself.
std::expected<void, std::string> paste_pages(pdf::DocSession& target, const pdf::DocSession& source,
                                             const Uids& uids, std::uint64_t at);

}  // namespace ostrane::edit
