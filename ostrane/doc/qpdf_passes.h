// The qpdf passes of a save, over its temporary file. A change of protection
// together with optimising runs as one qpdf pass doing both, so a large file
// is read and written by qpdf once; every other combination is the drawing
// app's sequence of passes.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "velmo/pdf/save_options.h"

namespace ostrane::doc {

// The arguments of the one pass that changes the protection and optimises,
// written from `in` to `out`; `password` is the document's open password.
std::vector<std::string> protect_and_optimize_args(const std::optional<std::string>& password,
                                                   const velmo::pdf::SecurityPlan& plan, bool linearize,
                                                   const std::string& in, const std::string& out);

// With `source` the first pass reads that file, and its result becomes the
// temporary file.
std::expected<void, std::string> run_save_passes(const std::optional<std::filesystem::path>& qpdf,
                                                 const std::filesystem::path& temp, const std::filesystem::path& step,
                                                 const velmo::pdf::SecurityPlan& plan,
                                                 const std::optional<velmo::pdf::Optimize>& optimize, bool clean_up,
                                                 const std::optional<std::string>& password,
                                                 const std::optional<std::filesystem::path>& source = std::nullopt);

// Whether the save runs any qpdf pass.
bool save_has_passes(const velmo::pdf::SecurityPlan& plan, const std::optional<velmo::pdf::Optimize>& optimize,
                     bool clean_up);

}  // namespace ostrane::doc
