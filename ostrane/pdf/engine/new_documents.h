// Documents the editor makes rather than opens: several files combined into
// one, and a document's pages laid out several to a sheet or as a booklet.
// Each is a new untitled session (dirty, empty history) under a new id.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "ostrane/pdf/engine/engine_state.h"

namespace ostrane::pdf {

inline constexpr const char* kNoFiles = "no files";

// "<stem>.pdf" for one path, "<stem> (combined).pdf" for more, in the first
// path's folder; the stem is "Combined" when the first path has none.
std::filesystem::path combined_path(const std::vector<std::filesystem::path>& paths);

// "<stem> (booklet).pdf" or "<stem> (<cols × rows> per sheet).pdf" beside the
// document; the stem is "Document" when its path has none.
std::filesystem::path n_up_path(const std::filesystem::path& source, std::uint8_t cols, std::uint8_t rows,
                                bool booklet);

// The files' pages in the given order (a picture is one page). All or
// nothing: a failing file leaves no document, though its id is used up.
std::expected<DocState, std::string> combine_documents(Engine& engine, const std::vector<std::filesystem::path>& paths);

// The document's pages as they stand now, unsaved edits included; the
// document itself is left as it is.
std::expected<DocState, std::string> n_up_document(Engine& engine, DocId doc, std::uint8_t cols, std::uint8_t rows,
                                                   bool booklet);

}  // namespace ostrane::pdf
