// Rewriting a damaged PDF into a new copy with qpdf; the damaged file is only
// read.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmo::files {

inline constexpr std::string_view kQpdfMissingForRepair =
    "qpdf is missing from this install, so Velmo can't repair files. Reinstall Velmo to put it back.";

// "<folder>/<stem> (repaired).pdf" beside the source; "Document" when the
// source has no stem. Not made unique here.
std::filesystem::path repaired_copy_path(const std::filesystem::path& source);

// qpdf reads `source` and writes the temporary sibling of `dest`, which then
// replaces `dest`. A qpdf failure gives "This PDF is too damaged to repair
// (<qpdf's words>)." and leaves nothing behind; a failed rename gives the
// system's text. The answer is `dest` as text.
std::expected<std::string, std::string> repair_file(const std::filesystem::path& qpdf,
                                                    const std::filesystem::path& source,
                                                    const std::filesystem::path& dest);

}  // namespace velmo::files
