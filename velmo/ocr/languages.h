// The languages Tesseract can read here: its trained-data files, named and
// tagged from the ISO 639 table of iso-codes, and the choice of a model for a
// language tag the front end sends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::ocr {

struct InstalledLanguage {
  std::string code;  // Tesseract's model name: "eng", "chi_sim"
  std::string tag;   // BCP-47: "en", "zh-Hans"
  std::string name;  // English name: "English", "Chinese (Simplified)"

  bool operator==(const InstalledLanguage&) const = default;
};

// The models ("<code>.traineddata" in `tessdata`) in file-name order. A model
// the table does not know is left out; so are the orientation and equation
// models.
std::vector<InstalledLanguage> installed_languages(const std::filesystem::path& tessdata,
                                                   const std::filesystem::path& iso_639_3);

// The model for a tag: the one with that tag (letter case aside), else the
// first whose tag has the same primary language ("en-US" reads with "en"),
// else a model named exactly so ("eng"). None when no model fits.
std::optional<std::string> model_for_tag(const std::vector<InstalledLanguage>& installed, std::string_view tag);

// The user's own language from a POSIX locale name ("de_DE.UTF-8" -> "de");
// none for the C and POSIX locales and for an empty name.
std::optional<std::string> locale_language(std::string_view locale);

inline constexpr const char* kIso639Table = "/usr/share/iso-codes/json/iso_639-3.json";

}  // namespace velmo::ocr
