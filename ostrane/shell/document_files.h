// The files of the page's rich-text document editor: documents read whole for
// it, exported documents written safely, and crash copies of unsaved ones.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrane::shell {

// Files above this size are not read: their JSON form would run to a gigabyte.
inline constexpr std::uint64_t kDocumentReadLimit = 200ull * 1024 * 1024;

// A temporary sibling to write a document through, new at every call: the
// target's whole name, a random part and ".ostrane-tmp"
// ("plan.docx" -> "plan.docx.3f09a1c2b7e4.ostrane-tmp"), so saves of
// plan.docx and plan.md, or two saves of one file, never share one; in the
// target's folder, so the rename over the target stays atomic. A name too
// long for the file system is cut before the random part.
std::filesystem::path document_temp_path(const std::filesystem::path& target);

// "<id>-<title>.html", the title with every character but letters and digits
// of any script, space, "-" and "_" made "_", then trimmed.
std::string recovery_file_name(std::uint32_t id, std::string_view title);

// The bytes as a JSON array of numbers ("[]" when empty).
std::string bytes_as_json_array(std::string_view bytes);

// Body of `read_document_bytes`: the file as JSON numbers. Errors "could not
// read file: <reason>" (a pipe or device: "not a regular file"), "that
// document is larger than 200 MB".
std::expected<std::string, std::string> read_document_bytes(const std::filesystem::path& path);

// Body of `write_document_bytes`: the bytes through a temporary sibling,
// renamed over the target. Errors "could not write file: <reason>" and
// "could not replace <path>: <reason>", both leaving the target untouched and
// no temporary behind. A missing folder is not made.
std::expected<void, std::string> write_document_bytes(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes);

// The name of this run's folder of crash copies: its start time and process
// id, so that a later run never writes over an earlier run's copies.
const std::string& recovery_run_name();

// Body of `autosave_document`: the HTML as "recovery/<run>/<id>-<title>.html"
// in the app folder, written through a temporary sibling and renamed over the
// last copy of that document, so a crash mid-write leaves the last copy whole.
std::expected<void, std::string> autosave_document(const std::filesystem::path& app_dir, std::string_view run,
                                                   std::uint32_t id, std::string_view title, std::string_view html);

struct RecoveredDocument {
  std::filesystem::path path;
  std::string title;  // the cleaned title the copy was saved under
};

// Body of `recovered_documents`: the crash copies every earlier run left and
// nobody brought back or let go, run by run from the oldest, each run's in
// file-name order; none when there are none.
std::vector<RecoveredDocument> recovered_documents(const std::filesystem::path& app_dir, std::string_view current_run);

// Body of `drop_document_copy`: this run's copies of document `id`, under
// any title it had, removed once the document is saved or closed without
// saving, so no later run offers what the user already kept or let go.
// Nothing to remove is no error.
std::expected<void, std::string> drop_document_copy(const std::filesystem::path& app_dir, std::string_view run,
                                                       std::uint32_t id);

inline constexpr const char* kNotARecoveryCopy = "that is not a recovery copy";

// Body of `drop_recovered_copy`: a copy an earlier run left, removed once
// it has been brought back, and its run's folder with it when that is left
// empty. Only a copy file directly inside an earlier run's folder is removed:
// any other path gives kNotARecoveryCopy.
std::expected<void, std::string> drop_recovered_copy(const std::filesystem::path& app_dir,
                                                        std::string_view current_run,
                                                        const std::filesystem::path& copy);

}  // namespace ostrane::shell
