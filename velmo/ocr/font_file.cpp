#include "velmo/ocr/font_file.h"

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace velmo::ocr {
namespace {

// Callers check that four bytes are there. Going through uint8_t keeps bytes above 0x7F from being
// sign-extended into the higher ones.
std::uint32_t be32(std::string_view b, std::size_t at) {
  return (std::uint32_t{static_cast<std::uint8_t>(b[at])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(b[at + 1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(b[at + 2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(b[at + 3])};
}
std::uint16_t be16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(b[at]) << 8) | static_cast<std::uint8_t>(b[at + 1]));
}

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

}  // namespace

std::string stand_in_family(const std::string& family) {
  // Asked for by name: with other metric-compatible faces installed
  // (croscore's Arimo, Tinos, Cousine) fontconfig's own aliases may pick those.
  static constexpr std::pair<std::string_view, std::string_view> kStandIns[] = {
      {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
      {"Calibri", "Carlito"},       {"Cambria", "Caladea"},
  };
  // The comparison is exact, letter case included, so "arial" stays as it is.
  for (const auto& [windows, here] : kStandIns)
    if (family == windows) return std::string(here);
  return family;
}

std::optional<std::filesystem::path> font_file_for(const std::string& family) {
  const std::string asked = stand_in_family(family);
  Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(asked.c_str())));
  if (!pattern) return std::nullopt;
  // fontconfig expects both substitutions, the configured rules and then the defaults, before
  // FcFontMatch.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return std::nullopt;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
  // The string belongs to `match`; the path copies it before the pattern is released.
  std::filesystem::path path(reinterpret_cast<const char*>(file));
  const std::string extension = path.extension().string();
  if (extension != ".ttf" && extension != ".otf" && extension != ".TTF" && extension != ".OTF") return std::nullopt;
  return path;
}

bool embedding_allowed(std::string_view font) {
  constexpr std::uint16_t kRestricted = 0x0002, kBitmapOnly = 0x0200;
  if (font.size() <= 12) return false;
  const std::size_t tables = be16(font, 4);
  for (std::size_t i = 0; i < tables; ++i) {
    // Records of 16 bytes follow the 12-byte header: the tag at 0, the table's offset at 8. fsType
    // sits 8 bytes into OS/2.
    const std::size_t record = 12 + 16 * i;
    if (record + 16 > font.size()) break;
    if (font.substr(record, 4) != "OS/2") continue;
    const std::size_t at = be32(font, record + 8) + 8;
    if (at + 2 > font.size()) return true;
    const std::uint16_t fs_type = be16(font, at);
    // Only a low nibble of exactly 2 is restricted: 0x0002 is refused and 0x0006 accepted, while
    // 0x0204 fails on the bitmap bit.
    return (fs_type & 0x000F) != kRestricted && (fs_type & kBitmapOnly) == 0;
  }
  return true;
}

}  // namespace velmo::ocr
