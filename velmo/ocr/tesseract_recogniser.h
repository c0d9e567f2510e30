// The recogniser on Tesseract: one engine per language and thread at a time,
// kept for reuse by the next call on that language.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "velmo/ocr/languages.h"
#include "velmo/ocr/recogniser.h"

namespace tesseract {
class TessBaseAPI;
}

namespace velmo::ocr {

struct TesseractApi;

inline constexpr const char* kNoRecogniserForLanguage =
    "Tesseract has no text recognition for that language. Add it in your package manager (the tesseract-ocr "
    "language packages).";

class TesseractRecogniser final : public Recogniser {
 public:
  // `tessdata`: the folder of the trained data; `own_languages`: the user's
  // languages as tags, most wanted first, for calls that name none.
  TesseractRecogniser(std::filesystem::path tessdata, std::vector<InstalledLanguage> installed,
                      std::vector<std::string> own_languages);
  ~TesseractRecogniser() override;

  OcrResult recognise(const BgraView& picture, const LanguageTag& language) override;
  std::optional<std::uint32_t> max_side() const override { return kDefaultMaxSide; }

  // The model a call with `language` reads with, or the no-recogniser text.
  std::expected<std::string, std::string> model_for(const LanguageTag& language) const;

 private:
  struct EngineDeleter {
    const TesseractApi* api;
    void operator()(tesseract::TessBaseAPI* engine) const;
  };
  using Engine = std::unique_ptr<tesseract::TessBaseAPI, EngineDeleter>;
  std::expected<Engine, std::string> take_engine(const TesseractApi& api, const std::string& model);
  void give_back(const std::string& model, Engine engine);

  std::filesystem::path tessdata_;
  std::vector<InstalledLanguage> installed_;
  std::vector<std::string> own_languages_;
  std::mutex idle_lock_;
  std::map<std::string, std::vector<Engine>> idle_;  // by model, engines no call is using
};

// The user's languages from the locale variables (LC_ALL, LC_MESSAGES, LANG,
// the first one set), then English.
std::vector<std::string> own_languages_from_locale(const std::optional<std::string>& locale);

}  // namespace velmo::ocr
