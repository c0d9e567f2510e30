/*
 * Does the work behind the small system commands: the build description, the performance log, test
 * variables and the search for Tesseract's languages. Environment values come through the lookup
 * passed in, so tests can supply their own. The text recognition functions build on
 * tessdata_folder, and a missing folder means no languages, not an error.
 */
#include "velmo/shell/system_commands.h"

#include <fmt/format.h>

#include <cstdio>
#include <system_error>

#include "velmo/ocr/languages.h"
#include "velmo/ocr/tesseract_recogniser.h"

namespace velmo::shell {
namespace fs = std::filesystem;

nlohmann::ordered_json build_info_json(std::string_view version) {
  // The ordered type writes members as they were inserted, so the order of these assignments is
  // the order of the output.
  nlohmann::ordered_json info;
  info["flavour"] = "direct";
  info["version"] = version;
  info["updates"] = true;
  return info;
}

std::string perf_line(std::string_view label, double elapsed_ms, const std::optional<std::string>& detail) {
  return fmt::format("{}\t{:.1f}\t{}\n", label, elapsed_ms, detail.value_or(""));
}

void append_perf_line(const std::string& path, const std::string& line) {
  // Append mode creates a missing file but not a missing folder; in that case the open fails and
  // the line is dropped.
  if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

bool perf_line_ends_run(std::string_view label) { return label != kPageStartLabel; }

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
  // A prefix that is set is taken without a look at the disk, so a wrong one hides the system
  // folders instead of falling back to them.
  if (auto prefix = env("TESSDATA_PREFIX"); prefix && !prefix->empty()) return fs::path(*prefix);
  for (const char* folder : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata"}) {
    std::error_code error;
    if (fs::is_directory(folder, error)) return fs::path(folder);
  }
  return std::nullopt;
}

std::unique_ptr<ocr::Recogniser> make_ocr_recogniser(const EnvLookup& env) {
  const fs::path folder = tessdata_folder(env).value_or(fs::path());
  std::optional<std::string> locale;
  // The first variable that is not empty wins: with LC_ALL empty and LANG set, LANG is used unless
  // LC_MESSAGES has a value.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (auto value = env(name); value && !value->empty()) {
      locale = value;
      break;
    }
  return std::make_unique<ocr::TesseractRecogniser>(folder, ocr::installed_languages(folder, ocr::kIso639Table),
                                                    ocr::own_languages_from_locale(locale));
}

bool ocr_present(const EnvLookup& env) {
  auto folder = tessdata_folder(env);
  // Without a folder the answer is no before the slow read of the table.
  return folder && !ocr_languages_in(*folder, kIso639Table).empty();
}

}  // namespace velmo::shell
