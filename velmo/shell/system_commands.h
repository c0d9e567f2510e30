// What the small system commands answer, apart from reading their arguments.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/ocr/languages.h"
#include "velmo/ocr/recogniser.h"
#include "velmo/base/environment.h"

namespace velmo::shell {

// {"flavour":"direct","version":<version>,"updates":true}, in that order.
nlohmann::ordered_json build_info_json(std::string_view version);

// One line of the performance log: label, tab, milliseconds with one decimal,
// tab, detail (nothing for null), line feed.
std::string perf_line(std::string_view label, double elapsed_ms, const std::optional<std::string>& detail);

// Appends the line to the performance log; a log that cannot be written only
// loses the line, as it is a measurement aid.
void append_perf_line(const std::string& path, const std::string& line);

// The page's own start times go on a line of this label just before the
// first-paint line. The exit switch does not end the app after it, so that a
// run the switch ends still writes its first-paint line; every other line
// ends it.
inline constexpr std::string_view kPageStartLabel = "page-start";
bool perf_line_ends_run(std::string_view label);

// A test variable's value: in a test build, when set and not empty.
std::optional<std::string> test_variable(bool test_mode, const EnvLookup& env, const char* name);

// A language the OCR engine can read: its BCP-47 tag and its English name.
struct OcrLanguage {
  std::string tag;
  std::string name;
  bool operator==(const OcrLanguage&) const = default;
};

// The installed Tesseract languages ("<code>.traineddata" in `tessdata`), in
// file-name order, tagged and named from the ISO 639 table of iso-codes
// (`iso_639_3`). A language the table does not know is left out; so are the
// orientation and equation models.
std::vector<OcrLanguage> ocr_languages_in(const std::filesystem::path& tessdata,
                                          const std::filesystem::path& iso_639_3);

// The folder of the installed Tesseract languages: TESSDATA_PREFIX when set,
// else the first of the system's folders that exists.
std::optional<std::filesystem::path> tessdata_folder(const EnvLookup& env);

inline constexpr const char* kIso639Table = ocr::kIso639Table;

// The Tesseract recogniser over the installed languages, the user's own
// taken from the locale variables (LC_ALL, LC_MESSAGES, LANG).
std::unique_ptr<ocr::Recogniser> make_ocr_recogniser(const EnvLookup& env);

// Whether Tesseract can read at least one language here. Reads the whole ISO
// 639 table, a few tens of milliseconds.
bool ocr_present(const EnvLookup& env);

}  // namespace velmo::shell
