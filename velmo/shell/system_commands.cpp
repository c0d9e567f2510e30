#include "velmo/shell/system_commands.h"

#include <fmt/format.h>

#include <system_error>

#include "velmo/ocr/languages.h"

namespace velmo::shell {
namespace fs = std::filesystem;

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
  std::vector<OcrLanguage> languages;
  for (ocr::InstalledLanguage& model : ocr::installed_languages(tessdata, iso_639_3))
    languages.push_back({std::move(model.tag), std::move(model.name)});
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

bool ocr_present(const EnvLookup& env) {
  auto folder = tessdata_folder(env);
  return folder && !ocr_languages_in(*folder, kIso639Table).empty();
}

}  // namespace velmo::shell
