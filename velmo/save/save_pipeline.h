// Writing an open drawing to disk in full: the in-place guards, the bytes
// with the markups, a private temporary file beside the target, qpdf's runs,
// the kept version, one rename, and the read-back that brings the session in
// line with the file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "velmo/base/file_paths.h"
#include "velmo/markup/measure.h"
#include "velmo/markup/session.h"
#include "velmo/pdf/save_options.h"
#include "velmo/pdf/save_result.h"
#include "velmo/pdf/saved_bytes.h"

namespace velmo::pdf {

inline constexpr std::uint64_t kInPlaceSizeLimit = 268'435'456;  // 256 MiB

struct WriteRequest {
  std::vector<std::uint8_t> doc_bytes;  // the engine's save of the document
  std::optional<PageLabels> labels;
  std::optional<std::filesystem::path> dest;  // none: the session's own file
  bool copy = false;                          // write a copy, leave the session as it is
  markup::Units units;
  std::filesystem::path versions_root;
  SaveOptions options;
};

// The session must be held exclusively (the session map's lock) for the
// whole call.
std::expected<SaveResult, std::string> write_pdf_file(markup::DocSession& session, WriteRequest request,
                                                      const MarkupFileSteps& steps);

// The original file's bytes after checking that it is still the file the
// session last read or wrote (see the texts in the source).
std::expected<std::vector<std::uint8_t>, std::string> check_original_unchanged(const markup::DocSession& session,
                                                                               bool in_place);

using files::file_name_text;
using files::same_file_path;

}  // namespace velmo::pdf
