/*
 * Picks a replacement for a PDF font from its name, flags and weight, finds an installed face
 * through fontconfig and embeds it in the document. choose_substitute gives an ordered list of
 * candidates, and load_substitute_font walks it until one works. For a candidate, stand_in_face
 * checks fontconfig's match against the characters needed and turns to a Noto face where some are
 * absent. The cache key depends on the face found, so the search comes before the cache lookup;
 * reading, the embedding check and loading follow on a miss. The document's font cache is the
 * state that calls share.
 */
#include "velmo/edit/text_edit/substitute_fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <memory>
#include <sstream>

#include "velmo/ocr/font_file.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/text/utf8.h"

namespace velmo::text_edit {
namespace {

// The constants of this type are told apart by address in family_to_ask and choose_substitute, so
// they have to be passed by reference: a copy would match none of them.
struct Family {
  std::string_view display;
  std::array<std::string_view, 4> files;  // regular, italic, bold, bold italic
};

constexpr Family kCourier{"Courier New", {"cour.ttf", "couri.ttf", "courbd.ttf", "courbi.ttf"}};
constexpr Family kCalibri{"Calibri", {"calibri.ttf", "calibrii.ttf", "calibrib.ttf", "calibriz.ttf"}};
constexpr Family kVerdana{"Verdana", {"verdana.ttf", "verdanai.ttf", "verdanab.ttf", "verdanaz.ttf"}};
// Tahoma has no italic files here, so the upright names are repeated to keep the style index
// valid.
constexpr Family kTahoma{"Tahoma", {"tahoma.ttf", "tahoma.ttf", "tahomabd.ttf", "tahomabd.ttf"}};
constexpr Family kGeorgia{"Georgia", {"georgia.ttf", "georgiai.ttf", "georgiab.ttf", "georgiaz.ttf"}};
constexpr Family kSegoe{"Segoe UI", {"segoeui.ttf", "segoeuii.ttf", "segoeuib.ttf", "segoeuiz.ttf"}};
constexpr Family kTrebuchet{"Trebuchet MS", {"trebuc.ttf", "trebucit.ttf", "trebucbd.ttf", "trebucbi.ttf"}};
constexpr Family kTimes{"Times New Roman", {"times.ttf", "timesi.ttf", "timesbd.ttf", "timesbi.ttf"}};
constexpr Family kArial{"Arial", {"arial.ttf", "ariali.ttf", "arialbd.ttf", "arialbi.ttf"}};

// Bits of the flags in a PDF font descriptor; they are tested as a mask, since several can be set
// at once.
constexpr int kFixedPitch = 1, kSerif = 2, kItalic = 64;

bool contains_any(const std::string& name, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return name.find(w) != std::string::npos; });
}

// Works by code point, not by byte, so letters outside ASCII are lowered too and the result can
// differ in byte length from the input. Invalid UTF-8 turns into the replacement character.
std::string lower_case(std::string_view name) {
  std::string out;
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t c = text::next_code_point_or_replacement(name, pos);
    text::append_utf8(out, c < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(c)))
                                    : static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))));
  }
  return out;
}

// Expects a name already in lower case. The order decides ties: the fixed-pitch flag beats a
// family name further down, while the serif flag is tested late, so a Georgia font with that flag
// stays Georgia instead of becoming Times New Roman. A name that matches nothing, with neither
// flag set, ends as Arial.
const Family& family_for(const std::string& name, int flags) {
  if (contains_any(name, {"courier", "consolas", "mono"}) || (flags & kFixedPitch)) return kCourier;
  if (contains_any(name, {"calibri"})) return kCalibri;
  if (contains_any(name, {"verdana"})) return kVerdana;
  if (contains_any(name, {"tahoma"})) return kTahoma;
  if (contains_any(name, {"georgia"})) return kGeorgia;
  if (contains_any(name, {"segoe"})) return kSegoe;
  if (contains_any(name, {"trebuchet"})) return kTrebuchet;
  if (contains_any(name, {"times", "garamond", "minion", "cambria", "palatino"}) || (flags & kSerif)) return kTimes;
  return kArial;
}

// The family fontconfig should look for. Arial, Times New Roman and Courier
// New are asked for as their Liberation stand-ins by name: with other
// metric-compatible faces installed (croscore's Arimo, Tinos, Cousine),
// fontconfig's own aliases may pick those instead. Cambria-like serifs go to
// Caladea through fontconfig's metric aliases when asked for by name.
std::string family_to_ask(const Family& family, const std::string& lower_name) {
  // Has to come before the general Times line, which would otherwise send Cambria to Liberation
  // Serif. The candidate's display name is still Times New Roman in this case.
  if (&family == &kTimes && lower_name.find("cambria") != std::string::npos) return "Cambria";
  if (&family == &kArial) return "Liberation Sans";
  if (&family == &kTimes) return "Liberation Serif";
  if (&family == &kCourier) return "Liberation Mono";
  return std::string(family.display);
}

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;
struct CharSetFree {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
using CharSet = std::unique_ptr<FcCharSet, CharSetFree>;
struct ObjectSetFree {
  void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
struct FontSetFree {
  void operator()(FcFontSet* f) const { FcFontSetDestroy(f); }
};

// The strings are copies, because the ones fontconfig returns belong to the pattern. The pattern
// itself is kept so that has_all can read the face's character set without a second search.
struct FoundFont {
  std::string file;
  std::string family;
  Pattern match;  // fontconfig's description of the face
};

// TrueType and OpenType files and collections: what PDFium embeds. Of a
// collection PDFium reads the first face only.
bool embeddable_file(const std::string& path, int face_index) {
  // A path under four bytes gives an empty extension and is refused. Lower case lets "FONT.TTF"
  // pass as well. The face index matters for collections alone.
  const std::string extension = path.size() >= 4 ? lower_case(path.substr(path.size() - 4)) : "";
  if (extension == ".ttc") return face_index == 0;
  return extension == ".ttf" || extension == ".otf";
}

// fontconfig's best TrueType or OpenType match for the family and style.
std::optional<FoundFont> find_installed(const SubstituteCandidate& candidate) {
  Pattern pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(candidate.family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, candidate.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, candidate.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // fontconfig needs both substitutions, the configured rules and then the defaults, applied to
  // the pattern before FcFontMatch; without them aliases would not take effect and unset
  // properties could spoil the match.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  // A match is the nearest face fontconfig knows, not proof that the requested family is
  // installed. The family name is therefore read back from the match below.
  if (!match) return std::nullopt;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family) family = nullptr;
  std::string path(reinterpret_cast<const char*>(file));
  int index = 0;
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  if (!embeddable_file(path, index)) return std::nullopt;
  std::string name = family ? reinterpret_cast<const char*>(family) : candidate.family;
  return FoundFont{std::move(path), std::move(name), std::move(match)};
}

// White space is left out because a face need not have a glyph for it. Text of nothing but white
// space gives an empty set, which any face with a character set covers. A null result means the
// set could not be allocated, and stand_in_face then skips the coverage test.
CharSet charset_of(std::u32string_view text) {
  CharSet set(FcCharSetCreate());
  if (!set) return set;
  for (char32_t c : text)
    if (!text::is_unicode_white_space(c)) FcCharSetAddChar(set.get(), static_cast<FcChar32>(c));
  return set;
}

// The character set read here still belongs to the pattern and must not be destroyed. A face that
// reports none counts as lacking the characters.
bool has_all(FcPattern* face, const FcCharSet* needed) {
  FcCharSet* has = nullptr;
  return FcPatternGetCharSet(face, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetIsSubset(needed, has);
}

std::string string_of(FcPattern* face, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(face, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

int integer_of(FcPattern* face, const char* object, int fallback) {
  int value = fallback;
  return FcPatternGetInteger(face, object, 0, &value) == FcResultMatch ? value : fallback;
}

// The Noto family names of the candidate's kind begin with this.
std::string_view noto_kind(const SubstituteCandidate& candidate) {
  // Compares the display name, since the family field may already hold a Liberation name or
  // Cambria.
  if (candidate.display == kTimes.display || candidate.display == kGeorgia.display) return "Noto Serif";
  if (candidate.display == kCourier.display) return "Noto Sans Mono";
  return "Noto Sans";
}

// 0 for the candidate's kind, 1 for plain sans, 2 for any other Noto face.
int kind_rank(std::string_view family, std::string_view kind) {
  // "Noto Sans Mono" also begins with "Noto Sans", so the mono test keeps it out of rank 0 when
  // plain sans is wanted; it gets 2. For a serif candidate "Noto Sans Arabic" gets 1, which puts
  // it ahead of other non-serif Noto faces such as the mono ones.
  const bool mono = family.find("Mono") != std::string_view::npos;
  if (family.starts_with(kind) && (kind.find("Mono") != std::string_view::npos || !mono)) return 0;
  if (family.starts_with("Noto Sans") && !mono) return 1;
  return 2;
}

// Among the Noto faces that have every needed character: the candidate's
// kind first, then its weight and slant, then the shortest family name (the
// general face before its UI and display cuts), then by name.
std::optional<InstalledFace> noto_face_with(const SubstituteCandidate& candidate, const FcCharSet* needed) {
  Pattern pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  // With the character set in the pattern, FcFontList returns just the faces that cover it, so the
  // loop need not test coverage again.
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, needed);
  // The listed patterns carry only the properties named here; a property read in the loop has to
  // be in this list, or its fallback would be used for each face.
  std::unique_ptr<FcObjectSet, ObjectSetFree> objects(
      FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr));
  std::unique_ptr<FcFontSet, FontSetFree> faces(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!faces) return std::nullopt;
  const std::string_view kind = noto_kind(candidate);
  // Tuples compare field by field from the left, so the smallest one is the best face and a later
  // field counts only when the earlier ones are equal. The file path comes last and makes the
  // choice independent of fontconfig's listing order.
  std::optional<std::tuple<int, int, std::size_t, std::string, std::string>> best;
  for (int i = 0; i < faces->nfont; ++i) {
    FcPattern* face = faces->fonts[i];
    std::string family = string_of(face, FC_FAMILY), file = string_of(face, FC_FILE);
    if (!family.starts_with("Noto") || !embeddable_file(file, integer_of(face, FC_INDEX, 0))) continue;
    const bool bold = integer_of(face, FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_DEMIBOLD;
    const bool italic = integer_of(face, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
    // Wrong weight costs 2 and wrong slant 1. For a bold italic candidate, bold upright scores 1
    // and regular italic 2, so weight is kept before slant.
    const int style = (bold != candidate.bold ? 2 : 0) + (italic != candidate.italic ? 1 : 0);
    auto rank = std::make_tuple(kind_rank(family, kind), style, family.size(), family, file);
    if (!best || rank < *best) best = std::move(rank);
  }
  if (!best) return std::nullopt;
  return InstalledFace{std::get<4>(*best), std::get<3>(*best), false};
}

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // Copies the stream buffer in one go. An empty file comes back as an empty string, not as
  // nullopt.
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) return std::nullopt;
  return std::move(bytes).str();
}

}  // namespace

// Looks at family and style alone; unlike stand_in_face it does not ask whether the face has
// particular characters.
std::optional<std::string> installed_font_file(const SubstituteCandidate& candidate) {
  auto found = find_installed(candidate);
  if (!found) return std::nullopt;
  return found->file;
}

std::optional<InstalledFace> stand_in_face(const SubstituteCandidate& candidate, std::u32string_view text) {
  auto own = find_installed(candidate);
  CharSet needed = charset_of(text);
  // A Noto face is sought both when the own face lacks a character and when there is no usable own
  // face at all. If that search fails too, an incomplete own face is still returned below.
  if (needed && (!own || !has_all(own->match.get(), needed.get())))
    if (auto noto = noto_face_with(candidate, needed.get())) return noto;
  if (!own) return std::nullopt;
  return InstalledFace{own->file, own->family, true};
}

std::string InstalledFace::cache_key(const SubstituteCandidate& candidate) const {
  return own ? candidate.file_name : std::filesystem::path(file).filename().string();
}

std::vector<SubstituteCandidate> choose_substitute(std::string_view base_font_name, int flags, int weight) {
  const std::string name = lower_case(base_font_name);
  // A weight of 600 or more is bold. The name is searched as well, because the weight can be
  // missing: load_substitute_font passes 0 when it has no font to ask.
  const bool bold = weight > 599 || contains_any(name, {"bold", "black", "heavy"});
  bool italic = contains_any(name, {"italic", "oblique"}) || (flags & kItalic);
  const Family& family = family_for(name, flags);
  // Clears the slant so that fontconfig is asked for an upright face, in step with the repeated
  // Tahoma file names.
  if (&family == &kTahoma) italic = false;
  // Index into Family::files: bold italic gives 2 + 1 = 3, which for Arial is "arialbi.ttf".
  const std::size_t style = (bold ? 2 : 0) + (italic ? 1 : 0);
  std::vector<SubstituteCandidate> out{
      {family_to_ask(family, name), std::string(family.display), std::string(family.files[style]), bold, italic}};
  // Compares file names, not families, so bold Arial ("arialbd.ttf") still gets regular Arial as a
  // second try. Regular Arial alone yields a single candidate. The fallback leaves bold and italic
  // at false.
  if (out.front().file_name != kArial.files[0])
    out.push_back({family_to_ask(kArial, name), std::string(kArial.display), std::string(kArial.files[0])});
  return out;
}

std::string strip_subset_prefix(std::string_view name) {
  // Eight bytes are six capitals, the plus and at least one letter of the name: "ABCDEF+Arial"
  // becomes "Arial", while "ABCDEF+" is left as it is and not cut to nothing.
  if (name.size() >= 8 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return std::string(name.substr(7));
  return std::string(name);
}

std::string base_font_name(const pdfium::Pdfium& pdf, FPDF_FONT font) {
  // The first call, without a buffer, asks for the length in bytes, which includes the terminating
  // zero; that is why zeros are trimmed after decoding.
  const std::size_t length = pdf->FPDFFont_GetBaseFontName(font, nullptr, 0);
  if (length == 0) return {};
  std::string bytes(length, '\0');
  pdf->FPDFFont_GetBaseFontName(font, bytes.data(), length);
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

std::expected<LoadedSubstitute, std::string> load_substitute_font(pdf::EngineDoc& doc, std::string_view base_name,
                                                                  FPDF_FONT block_font, std::u32string_view text) {
  const pdfium::Pdfium& pdf = doc.pdf;
  const int flags = block_font ? pdf->FPDFFont_GetFlags(block_font) : 0;
  const int weight = block_font ? pdf->FPDFFont_GetWeight(block_font) : 0;
  // PDFium reports -1 for flags it cannot read. As a mask that has every bit set and would choose
  // italic Courier New, so it is raised to 0 first.
  for (const SubstituteCandidate& candidate : choose_substitute(base_name, std::max(flags, 0), weight)) {
    auto installed = stand_in_face(candidate, text);
    if (!installed) continue;
    const std::string key = installed->cache_key(candidate);
    if (auto cached = doc.fonts.find(key); cached != doc.fonts.end())
      return LoadedSubstitute{cached->second.get(), installed->family};
    auto bytes = read_whole_file(installed->file);
    if (!bytes || !ocr::embedding_allowed(*bytes)) continue;
    // The final argument 1 asks PDFium for a CID font, whose multi-byte codes can reach more than
    // the 256 characters of a simple font.
    FPDF_FONT loaded = pdf->FPDFText_LoadFont(doc.handle(), reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                              static_cast<std::uint32_t>(bytes->size()), FPDF_FONT_TRUETYPE, 1);
    // A failure here, as with an unreadable file or a forbidden embedding, moves on to the next
    // candidate; the error is returned only when the list is used up.
    if (!loaded) continue;
    doc.fonts.insert_or_assign(key, pdfium::adopt<pdfium::Font>(pdf, loaded));
    return LoadedSubstitute{loaded, installed->family};
  }
  return std::unexpected(std::string(kNoSubstituteFont));
}

}  // namespace velmo::text_edit
