#include "velmo/ocr/tesseract_recogniser.h"

#include <dlfcn.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <fmt/format.h>

#include <limits>

#include "velmo/ocr/picture_ops.h"

namespace velmo::ocr {
namespace {

// The engine's picture resolution: our page pictures are drawn at 300 dpi.
constexpr int kPictureDpi = 300;

// Tesseract's neural network runs its loops on OpenMP threads of its own; with
// one engine per worker already, they only fight over the cores. OpenMP keeps
// this setting per calling thread, so every call makes it on its own thread.
void keep_this_thread_single_threaded() {
  using SetLevels = void (*)(int);
  static const auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  if (set) set(0);
}

struct DeleteText {
  void operator()(char* text) const { delete[] text; }
};

OcrWords words_of(tesseract::TessBaseAPI& engine) {
  OcrWords words;
  std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
  if (!it) return words;
  constexpr auto kWord = tesseract::RIL_WORD;
  do {
    if (it->Empty(kWord)) continue;
    std::unique_ptr<char, DeleteText> text(it->GetUTF8Text(kWord));
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!it->BoundingBox(kWord, &left, &top, &right, &bottom)) continue;
    words.push_back({text ? std::string(text.get()) : std::string(),
                     {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                      static_cast<float>(bottom - top)}});
  } while (it->Next(kWord));
  return words;
}

}  // namespace

TesseractRecogniser::TesseractRecogniser(std::filesystem::path tessdata, std::vector<InstalledLanguage> installed,
                                         std::vector<std::string> own_languages)
    : tessdata_(std::move(tessdata)), installed_(std::move(installed)), own_languages_(std::move(own_languages)) {}

TesseractRecogniser::~TesseractRecogniser() = default;

std::expected<std::string, std::string> TesseractRecogniser::model_for(const LanguageTag& language) const {
  if (language) {
    if (auto model = model_for_tag(installed_, *language)) return *model;
    return std::unexpected(std::string(kNoRecogniserForLanguage));
  }
  for (const std::string& tag : own_languages_)
    if (auto model = model_for_tag(installed_, tag)) return *model;
  return std::unexpected(std::string(kNoRecogniserForLanguage));
}

std::expected<TesseractRecogniser::Engine, std::string> TesseractRecogniser::take_engine(const std::string& model) {
  {
    std::lock_guard lock(idle_lock_);
    auto& idle = idle_[model];
    if (!idle.empty()) {
      Engine engine = std::move(idle.back());
      idle.pop_back();
      return engine;
    }
  }
  auto engine = std::make_unique<tesseract::TessBaseAPI>();
  // Tesseract writes its own notes on standard error; the app reports failures itself.
  engine->SetVariable("debug_file", "/dev/null");
  if (engine->Init(tessdata_.c_str(), model.c_str(), tesseract::OEM_DEFAULT) != 0)
    return std::unexpected(
        fmt::format("Tesseract could not load its trained data for {} from {}.", model, tessdata_.string()));
  engine->SetPageSegMode(tesseract::PSM_AUTO);
  return engine;
}

void TesseractRecogniser::give_back(const std::string& model, Engine engine) {
  engine->Clear();
  std::lock_guard lock(idle_lock_);
  idle_[model].push_back(std::move(engine));
}

OcrResult TesseractRecogniser::recognise(const BgraView& picture, const LanguageTag& language) {
  auto model = model_for(language);
  if (!model) return std::unexpected(model.error());
  if (!picture_fits_buffer(picture)) return std::unexpected(std::string(kBadPageImage));
  if (std::uint64_t{picture.width} * picture.height * 4 > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(std::string("That picture is too large to read (4 GB or more)."));
  if (picture.width == 0 || picture.height == 0) return OcrWords{};
  if (picture.width > kDefaultMaxSide || picture.height > kDefaultMaxSide)
    return std::unexpected(fmt::format("That picture is too large to read: a side is over {} pixels.", kDefaultMaxSide));

  keep_this_thread_single_threaded();
  auto engine = take_engine(*model);
  if (!engine) return std::unexpected(engine.error());
  const std::vector<std::uint8_t> grey = grey_pixels(picture);
  (*engine)->SetImage(grey.data(), static_cast<int>(picture.width), static_cast<int>(picture.height), 1,
                      static_cast<int>(picture.width));
  (*engine)->SetSourceResolution(kPictureDpi);
  if ((*engine)->Recognize(nullptr) != 0) {
    (*engine)->Clear();
    return std::unexpected(std::string("Tesseract could not read the picture."));
  }
  OcrWords words = words_of(**engine);
  give_back(*model, std::move(*engine));
  return words;
}

std::vector<std::string> own_languages_from_locale(const std::optional<std::string>& locale) {
  std::vector<std::string> tags;
  if (locale)
    if (auto language = locale_language(*locale)) tags.push_back(*language);
  if (tags.empty() || tags.front() != "en") tags.push_back("en");
  return tags;
}

std::uint32_t ocr_render_limit(const Recogniser& recogniser) {
  return std::min(recogniser.max_side().value_or(kDefaultMaxSide), 5000u);
}

}  // namespace velmo::ocr
