// File steps of a save: comparing paths, checking that the drawing's file is
// still the one opened, and writing the new content to a temporary sibling
// that is flushed to disk before it replaces the target.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "velmo/markup/session.h"

namespace velmo::markup {

// True when both paths name one file: compared in canonical form when both
// resolve, else component by component.
bool same_file_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The bytes of the drawing's file as the session knows them: the kept copy,
// else the file read from disk. The file on disk must still be where it was
// opened, with the same length and fingerprint, whenever it is read or the
// save goes into it.
std::expected<std::vector<std::uint8_t>, std::string> check_original_unchanged(const DocSession& session,
                                                                               bool in_place);

// Creates (or truncates) the file, writes the parts in order and flushes
// them to disk; on failure the file is removed and the system's error text
// returned.
std::expected<void, std::string> write_temp_file(const std::filesystem::path& path,
                                                 std::span<const std::span<const std::uint8_t>> parts);

// Renames `from` over `to` and flushes the folder; the system's error text on failure.
std::expected<void, std::string> replace_with(const std::filesystem::path& from, const std::filesystem::path& to);

// "drawing.pdf" → "drawing.pdf.velmo-tmp", beside it.
std::filesystem::path temp_sibling(const std::filesystem::path& target);

std::string saved_path_text(const std::filesystem::path& path);
std::string saved_file_name(const std::filesystem::path& path);

}  // namespace velmo::markup
