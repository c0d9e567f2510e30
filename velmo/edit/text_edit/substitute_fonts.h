// When a text edit needs characters the file's own font cannot write, an
// installed font of the same kind takes its place, embedded into the
// document. The family is chosen from the old font's name, weight and flags;
// fontconfig finds the installed font (Liberation for Arial, Times New Roman
// and Courier New, Carlito for Calibri, the best match for the rest).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::pdf {
struct EngineDoc;
}

namespace velmo::text_edit {

struct SubstituteCandidate {
  std::string family;     // the family fontconfig is asked for ("Liberation Sans", "Georgia", …)
  std::string display;    // the family the rules chose ("Arial", "Courier New", …)
  std::string file_name;  // the font cache key ("arial.ttf", "courbd.ttf", …)
  bool bold = false;
  bool italic = false;
};

// The family rules in order, then regular Arial unless that was the choice.
// `flags` and `weight` are those PDFium reports for the font.
std::vector<SubstituteCandidate> choose_substitute(std::string_view base_font_name, int flags, int weight);

// The installed file fontconfig matches to the candidate's family and style,
// when it is a TrueType or OpenType file.
std::optional<std::string> installed_font_file(const SubstituteCandidate& candidate);

// The name without a subset tag (six capitals and "+").
std::string strip_subset_prefix(std::string_view name);

// The base font name as PDFium gives it, read as UTF-8 (invalid sequences
// become U+FFFD, trailing zeros dropped).
std::string base_font_name(const pdfium::Pdfium& pdf, FPDF_FONT font);

inline constexpr std::string_view kNoSubstituteFont =
    "The file's own font can't write these characters, and no font on this computer may be embedded in its place.";

struct LoadedSubstitute {
  FPDF_FONT font = nullptr;  // owned by the document's font cache
  std::string display_name;  // the installed family, as the user sees it
};

// The first candidate that is cached, or can be found, may be embedded and
// loads into the document; kNoSubstituteFont when none does.
std::expected<LoadedSubstitute, std::string> load_substitute_font(pdf::EngineDoc& doc, std::string_view base_name,
                                                                  FPDF_FONT block_font);

}  // namespace velmo::text_edit
