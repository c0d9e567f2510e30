// PDFium writes an XMP metadata stream (/Type /Metadata) with its
// compressed bytes but without its /Filter, so no reader can decode it after
// a save. The repair is an incremental update appended to the written file
// that restates each such stream with /FlateDecode and the same bytes: the
// file is never rewritten, and a file without such a stream is left alone.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmo::doc {

// The update to append to `file` (starting with a line feed when the file
// does not end a line), or an empty text when no stream needs it. A file
// libqpdf cannot read needs none: that is not this repair's to report.
std::expected<std::string, std::string> metadata_filter_update(std::span<const std::uint8_t> file,
                                                               const std::optional<std::string>& password);

// `bytes` with the update appended.
std::expected<void, std::string> repair_metadata_filters(std::vector<std::uint8_t>& bytes,
                                                         const std::optional<std::string>& password);

// The file at `path` with the update appended and flushed to the disk. The
// file is a private temporary one that nothing reads meanwhile.
std::expected<void, std::string> repair_metadata_filters(const std::filesystem::path& path,
                                                         const std::optional<std::string>& password);

}  // namespace velmo::doc
