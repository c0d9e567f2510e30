// Repairing a damaged file: qpdf rewrites it into a temporary copy, which
// opens as a new untitled document named "<name> (repaired).pdf" beside the
// damaged file. The damaged file is never changed.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "ostrane/pdf/engine/engine_state.h"

namespace ostrane::pdf {

inline constexpr const char* kQpdfMissing = "qpdf is missing from this install";

// The stem a repaired copy takes when the damaged file's name has none.
inline constexpr const char* repaired_fallback_stem = "Repaired";

// "<folder>/<stem> (repaired).pdf" beside `source`.
std::filesystem::path repaired_path(const std::filesystem::path& source);

// The per-user work folder `name` for temporary files (0700, ours alone).
std::expected<std::filesystem::path, std::string> work_folder(const std::string& name);

// qpdf from `input` to `output`, nothing else on its command line.
std::expected<void, std::string> run_qpdf_repair(const std::filesystem::path& qpdf, const std::filesystem::path& input,
                                                 const std::filesystem::path& output);

std::expected<DocState, std::string> repair_document(Engine& engine, const std::filesystem::path& input);

}  // namespace ostrane::pdf
