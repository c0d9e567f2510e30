// When a text edit needs characters the file's own font cannot write, an
// installed font of the same kind takes its place, embedded into the
// document. The family is chosen from the old font's name, weight and flags;
// fontconfig finds the installed font (Liberation for Arial, Times New Roman
// and Courier New, Carlito for Calibri, the best match for the rest). Where
// that face cannot draw the characters (Arabic, CJK and other scripts), the
// Noto face of the same kind that can draw them all stands in.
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

struct InstalledFace {
  std::string file;
  std::string family;
  bool own = true;  // the candidate's own face, not a Noto face standing in
  // The document's font cache key: the candidate's file name for its own face,
  // the Noto file's name for a stand-in.
  std::string cache_key(const SubstituteCandidate& candidate) const;
};

// The face to embed for the candidate so that `text` can be drawn: the
// candidate's own face when it has every character of `text` (white space
// aside), else the Noto face that has them all, of the candidate's kind
// (serif, sans, mono) and style where there is a choice; the candidate's own
// face when no Noto face has them all.
std::optional<InstalledFace> stand_in_face(const SubstituteCandidate& candidate, std::u32string_view text);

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
// `text` is what the substitute must draw.
std::expected<LoadedSubstitute, std::string> load_substitute_font(pdf::EngineDoc& doc, std::string_view base_name,
                                                                  FPDF_FONT block_font, std::u32string_view text);

}  // namespace velmo::text_edit
