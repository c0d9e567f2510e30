/*
 * Lists the Tesseract models in a directory with a language tag and an English name for each, and
 * picks one of them for a requested tag. File names are split into a base code, looked up in the
 * ISO table, and suffixes that refine tag and name. The sorted list then feeds model_for_tag,
 * where the earliest entry wins among equals, so its order matters.
 */
#include "velmo/ocr/languages.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

namespace velmo::ocr {
namespace fs = std::filesystem;

namespace {

struct IsoLanguage {
  std::string tag;  // two letters when there are, else three
  std::string name;
};

using IsoTable = std::map<std::string, IsoLanguage, std::less<>>;

// Keyed by the terminological and the bibliographic three-letter code:
// Tesseract names some languages by the latter ("chi", "ger").
IsoTable read_iso_languages(const fs::path& table) {
  IsoTable languages;
  std::ifstream in(table, std::ios::binary);
  // Parsing without exceptions: a missing or malformed file gives a discarded value, and the table
  // stays empty.
  nlohmann::json root = nlohmann::json::parse(in, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return languages;
  auto list = root.find("639-3");
  if (list == root.end() || !list->is_array()) return languages;
  for (const auto& entry : *list) {
    const auto text = [&](const char* key) {
      auto it = entry.find(key);
      return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::string alpha3 = text("alpha_3"), name = text("name");
    if (alpha3.empty() || name.empty()) continue;
    std::string alpha2 = text("alpha_2");
    IsoLanguage language{alpha2.empty() ? alpha3 : alpha2, name};
    // emplace keeps an entry that is already there, so the first language to claim a code holds
    // it.
    languages.emplace(alpha3, language);
    if (std::string bibliographic = text("bibliographic"); !bibliographic.empty())
      languages.emplace(bibliographic, language);
  }
  return languages;
}

// Tesseract's model suffixes that name a script or a variant.
struct Variant {
  std::string_view suffix, subtag, label;
};
constexpr Variant kVariants[] = {
    {"sim", "Hans", "Simplified"},   {"tra", "Hant", "Traditional"}, {"cyrl", "Cyrl", "Cyrillic"},
    {"latn", "Latn", "Latin"},       {"frak", "Latf", "Fraktur"},    {"latf", "Latf", "Fraktur"},
    {"old", "", "Old"},              {"vert", "", "Vertical"},
};

// "chi_sim_vert" has the base "chi", found as "zh" and "Chinese"; "sim" adds "-Hans", and "vert",
// having no script subtag, adds "-x-vert". The result is "zh-Hans-x-vert", "Chinese (Simplified,
// Vertical)".
std::optional<InstalledLanguage> describe_model(const std::string& code, const IsoTable& iso) {
  std::string_view whole = code;
  std::string_view base = whole.substr(0, whole.find('_'));
  auto found = iso.find(base);
  if (found == iso.end()) return std::nullopt;
  InstalledLanguage language{code, found->second.tag, found->second.name};
  std::vector<std::string_view> labels;
  for (std::string_view rest = base.size() < whole.size() ? whole.substr(base.size() + 1) : std::string_view();
       !rest.empty();) {
    std::string_view part = rest.substr(0, rest.find('_'));
    // The last part has no underscore after it, so the extra one is capped at what is left.
    rest.remove_prefix(std::min(rest.size(), part.size() + 1));
    auto variant = std::find_if(std::begin(kVariants), std::end(kVariants),
                                [&](const Variant& v) { return v.suffix == part; });
    if (variant == std::end(kVariants)) {
      // An unknown suffix still goes into the tag, which keeps the model apart from its base
      // language, but the name does not show it.
      language.tag += fmt::format("-x-{}", part);
      continue;
    }
    if (!variant->subtag.empty()) language.tag += fmt::format("-{}", variant->subtag);
    else language.tag += fmt::format("-x-{}", part);
    labels.push_back(variant->label);
  }
  if (!labels.empty()) language.name += fmt::format(" ({})", fmt::join(labels, ", "));
  return language;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string primary_subtag(std::string_view tag) { return lower_ascii(tag.substr(0, tag.find_first_of("-_"))); }

}  // namespace

std::vector<InstalledLanguage> installed_languages(const fs::path& tessdata, const fs::path& iso_639_3) {
  std::vector<std::string> codes;
  std::error_code error;
  // A directory that cannot be opened sets `error` at once and leaves the list empty. increment
  // resets `error`, so an entry whose type cannot be read is skipped without ending the scan.
  for (fs::directory_iterator it(tessdata, error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() != ".traineddata" || !it->is_regular_file(error)) continue;
    std::string code = file.stem().string();
    if (code != "osd" && code != "equ") codes.push_back(std::move(code));
  }
  // Directory order is unspecified; sorting makes the choice in model_for_tag repeatable.
  std::sort(codes.begin(), codes.end());
  std::vector<InstalledLanguage> languages;
  if (codes.empty()) return languages;
  const IsoTable iso = read_iso_languages(iso_639_3);
  for (const std::string& code : codes)
    if (auto language = describe_model(code, iso)) languages.push_back(std::move(*language));
  return languages;
}

std::optional<std::string> model_for_tag(const std::vector<InstalledLanguage>& installed, std::string_view tag) {
  const std::string wanted = lower_ascii(tag);
  if (wanted.empty()) return std::nullopt;
  for (const InstalledLanguage& language : installed)
    if (lower_ascii(language.tag) == wanted) return language.code;
  const std::string primary = primary_subtag(wanted);
  // With both Chinese models installed, "zh-CN" matches neither tag in full and takes chi_sim,
  // which sorts before chi_tra.
  for (const InstalledLanguage& language : installed)
    if (primary_subtag(language.tag) == primary) return language.code;
  // Compared with the tag as given, not the lowered one, so model names must match in letter case.
  for (const InstalledLanguage& language : installed)
    if (language.code == tag) return language.code;
  return std::nullopt;
}

std::optional<std::string> locale_language(std::string_view locale) {
  // Cutting at the first of "_", "." or "@" also reduces "C.UTF-8" to "C", which then counts as no
  // language.
  std::string_view name = locale.substr(0, locale.find_first_of("_.@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  return lower_ascii(name);
}

}  // namespace velmo::ocr
