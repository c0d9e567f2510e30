// Files embedded in the PDF (its attachments): added by name, removed by
// name with their bytes kept for the undo, and the reading of a file the user
// chose to attach.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "velmo/pdf/engine_doc.h"

namespace velmo::doc {

// Files larger than this are refused; exactly this size is still attached.
inline constexpr std::uint64_t kAttachLimit = 268'435'456;

struct AttachFile {
  std::string name;  // the file name, without folders
  std::vector<std::uint8_t> bytes;
};

// The chosen file, read whole, refused over kAttachLimit.
std::expected<AttachFile, std::string> read_attach_file(const std::filesystem::path& path);

// Embeds `data` as the file `name`; refused when the PDF already has a file of
// that exact name.
std::expected<void, std::string> attach_file(pdf::EngineDoc& doc, const std::string& name,
                                             const std::vector<std::uint8_t>& data);

// Removes the first embedded file called `name` and answers its bytes.
std::expected<std::vector<std::uint8_t>, std::string> detach_file(pdf::EngineDoc& doc, const std::string& name);

// The names of the embedded files, in the document's order.
std::vector<std::string> attachment_names(const pdf::EngineDoc& doc);

}  // namespace velmo::doc
