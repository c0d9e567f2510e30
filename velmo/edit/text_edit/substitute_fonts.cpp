#include "velmo/edit/text_edit/substitute_fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <sstream>

#include "velmo/ocr/font_file.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/text/utf8.h"

namespace velmo::text_edit {
namespace {

struct Family {
  std::string_view display;
  std::array<std::string_view, 4> files;  // regular, italic, bold, bold italic
};

constexpr Family kCourier{"Courier New", {"cour.ttf", "couri.ttf", "courbd.ttf", "courbi.ttf"}};
constexpr Family kCalibri{"Calibri", {"calibri.ttf", "calibrii.ttf", "calibrib.ttf", "calibriz.ttf"}};
constexpr Family kVerdana{"Verdana", {"verdana.ttf", "verdanai.ttf", "verdanab.ttf", "verdanaz.ttf"}};
constexpr Family kTahoma{"Tahoma", {"tahoma.ttf", "tahoma.ttf", "tahomabd.ttf", "tahomabd.ttf"}};
constexpr Family kGeorgia{"Georgia", {"georgia.ttf", "georgiai.ttf", "georgiab.ttf", "georgiaz.ttf"}};
constexpr Family kSegoe{"Segoe UI", {"segoeui.ttf", "segoeuii.ttf", "segoeuib.ttf", "segoeuiz.ttf"}};
constexpr Family kTrebuchet{"Trebuchet MS", {"trebuc.ttf", "trebucit.ttf", "trebucbd.ttf", "trebucbi.ttf"}};
constexpr Family kTimes{"Times New Roman", {"times.ttf", "timesi.ttf", "timesbd.ttf", "timesbi.ttf"}};
constexpr Family kArial{"Arial", {"arial.ttf", "ariali.ttf", "arialbd.ttf", "arialbi.ttf"}};

constexpr int kFixedPitch = 1, kSerif = 2, kItalic = 64;

bool contains_any(const std::string& name, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return name.find(w) != std::string::npos; });
}

std::string lower_case(std::string_view name) {
  std::string out;
  for (std::size_t pos = 0; pos < name.size();) {
    const char32_t c = text::next_code_point_or_replacement(name, pos);
    text::append_utf8(out, c < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(c)))
                                    : static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))));
  }
  return out;
}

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

struct FoundFont {
  std::string file;
  std::string family;
};

// fontconfig's best TrueType or OpenType match for the family and style.
std::optional<FoundFont> find_installed(const SubstituteCandidate& candidate) {
  Pattern pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(candidate.family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, candidate.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, candidate.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return std::nullopt;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family) family = nullptr;
  std::string path(reinterpret_cast<const char*>(file));
  std::string extension = path.size() >= 4 ? lower_case(path.substr(path.size() - 4)) : "";
  if (extension != ".ttf" && extension != ".otf") return std::nullopt;
  return FoundFont{path, family ? reinterpret_cast<const char*>(family) : candidate.family};
}

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.good() && !in.eof()) return std::nullopt;
  return std::move(bytes).str();
}

}  // namespace

std::optional<std::string> installed_font_file(const SubstituteCandidate& candidate) {
  auto found = find_installed(candidate);
  if (!found) return std::nullopt;
  return found->file;
}

std::vector<SubstituteCandidate> choose_substitute(std::string_view base_font_name, int flags, int weight) {
  const std::string name = lower_case(base_font_name);
  const bool bold = weight > 599 || contains_any(name, {"bold", "black", "heavy"});
  bool italic = contains_any(name, {"italic", "oblique"}) || (flags & kItalic);
  const Family& family = family_for(name, flags);
  if (&family == &kTahoma) italic = false;
  const std::size_t style = (bold ? 2 : 0) + (italic ? 1 : 0);
  std::vector<SubstituteCandidate> out{
      {family_to_ask(family, name), std::string(family.display), std::string(family.files[style]), bold, italic}};
  if (out.front().file_name != kArial.files[0])
    out.push_back({family_to_ask(kArial, name), std::string(kArial.display), std::string(kArial.files[0])});
  return out;
}

std::string strip_subset_prefix(std::string_view name) {
  if (name.size() >= 8 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return std::string(name.substr(7));
  return std::string(name);
}

std::string base_font_name(const pdfium::Pdfium& pdf, FPDF_FONT font) {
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
                                                                  FPDF_FONT block_font) {
  const pdfium::Pdfium& pdf = doc.pdf;
  const int flags = block_font ? pdf->FPDFFont_GetFlags(block_font) : 0;
  const int weight = block_font ? pdf->FPDFFont_GetWeight(block_font) : 0;
  for (const SubstituteCandidate& candidate : choose_substitute(base_name, std::max(flags, 0), weight)) {
    auto installed = find_installed(candidate);
    if (!installed) continue;
    if (auto cached = doc.fonts.find(candidate.file_name); cached != doc.fonts.end())
      return LoadedSubstitute{cached->second.get(), installed->family};
    auto bytes = read_whole_file(installed->file);
    if (!bytes || !ocr::embedding_allowed(*bytes)) continue;
    FPDF_FONT loaded = pdf->FPDFText_LoadFont(doc.handle(), reinterpret_cast<const std::uint8_t*>(bytes->data()),
                                              static_cast<std::uint32_t>(bytes->size()), FPDF_FONT_TRUETYPE, 1);
    if (!loaded) continue;
    doc.fonts.insert_or_assign(candidate.file_name, pdfium::adopt<pdfium::Font>(pdf, loaded));
    return LoadedSubstitute{loaded, installed->family};
  }
  return std::unexpected(std::string(kNoSubstituteFont));
}

}  // namespace velmo::text_edit
