#include "velmo/shell/system_commands.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

namespace velmo::shell {
namespace fs = std::filesystem;

namespace {

struct IsoLanguage {
  std::string tag;  // two letters when there are, else three
  std::string name;
};

// Keyed by the terminological and the bibliographic three-letter code:
// Tesseract names some languages by the latter ("chi", "ger").
std::map<std::string, IsoLanguage, std::less<>> read_iso_languages(const fs::path& table) {
  std::map<std::string, IsoLanguage, std::less<>> languages;
  std::ifstream in(table, std::ios::binary);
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

std::optional<OcrLanguage> describe_model(std::string_view code,
                                          const std::map<std::string, IsoLanguage, std::less<>>& iso) {
  std::string_view base = code.substr(0, code.find('_'));
  auto found = iso.find(base);
  if (found == iso.end()) return std::nullopt;
  OcrLanguage language{found->second.tag, found->second.name};
  std::vector<std::string_view> labels;
  for (std::string_view rest = base.size() < code.size() ? code.substr(base.size() + 1) : std::string_view();
       !rest.empty();) {
    std::string_view part = rest.substr(0, rest.find('_'));
    rest.remove_prefix(std::min(rest.size(), part.size() + 1));
    auto variant = std::find_if(std::begin(kVariants), std::end(kVariants),
                                [&](const Variant& v) { return v.suffix == part; });
    if (variant == std::end(kVariants)) {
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

}  // namespace

nlohmann::ordered_json build_info_json(std::string_view version) {
  nlohmann::ordered_json info;
  info["flavour"] = "direct";
  info["version"] = version;
  info["updates"] = true;
  return info;
}

std::string perf_line(std::string_view label, double elapsed_ms, const std::optional<std::string>& detail) {
  return fmt::format("{}\t{:.1f}\t{}\n", label, elapsed_ms, detail.value_or(""));
}

std::optional<std::string> test_variable(bool test_mode, const EnvLookup& env, const char* name) {
  if (!test_mode) return std::nullopt;
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::vector<OcrLanguage> ocr_languages_in(const fs::path& tessdata, const fs::path& iso_639_3) {
  std::vector<std::string> codes;
  std::error_code error;
  for (fs::directory_iterator it(tessdata, error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() != ".traineddata" || !it->is_regular_file(error)) continue;
    std::string code = file.stem().string();
    if (code != "osd" && code != "equ") codes.push_back(std::move(code));
  }
  std::sort(codes.begin(), codes.end());
  std::vector<OcrLanguage> languages;
  if (codes.empty()) return languages;
  const auto iso = read_iso_languages(iso_639_3);
  for (const std::string& code : codes)
    if (auto language = describe_model(code, iso)) languages.push_back(std::move(*language));
  return languages;
}

std::optional<fs::path> tessdata_folder(const EnvLookup& env) {
  if (auto prefix = env("TESSDATA_PREFIX"); prefix && !prefix->empty()) return fs::path(*prefix);
  for (const char* folder : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata"}) {
    std::error_code error;
    if (fs::is_directory(folder, error)) return fs::path(folder);
  }
  return std::nullopt;
}

}  // namespace velmo::shell
