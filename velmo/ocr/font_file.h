// Fonts the OCR text layer embeds for words the standard PDF fonts cannot
// show: found through fontconfig, and checked for what their licence allows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::ocr {

// The family installed here in place of a Windows one: Arial, Times New Roman
// and Courier New are Liberation Sans, Serif and Mono, Calibri is Carlito,
// Cambria is Caladea; any other family is itself.
std::string stand_in_family(const std::string& family);

// The file fontconfig gives for a family, asked for by its stand-in name
// ("Arial" is Liberation Sans here); none when it has no match or the match
// is not a TrueType or OpenType file.
std::optional<std::filesystem::path> font_file_for(const std::string& family);

// Whether a font file may be embedded: the OS/2 table's fsType must not ask
// for restricted-licence (2) or bitmap-only (0x0200) embedding. A file of 12
// bytes or less is refused; one without an OS/2 table is accepted.
bool embedding_allowed(std::string_view font_bytes);

}  // namespace velmo::ocr
