/*
 * Reads the words and their pixel boxes out of a picture with Tesseract. A call picks a model,
 * checks the picture, takes an idle engine or starts one, hands it grey pixels, collects the words
 * and puts the engine back. The pool of idle engines is the one thing calls change in common, and
 * its lock is held just to take or return one; recognition runs unlocked because an engine in use
 * belongs to a single call.
 */
#include "velmo/ocr/tesseract_recogniser.h"

#include <fmt/format.h>

#include <limits>

#include "velmo/base/runtime_library.h"
#include "velmo/ocr/picture_ops.h"
#include "velmo/ocr/tesseract_library.h"

namespace velmo::ocr {
namespace {

// The engine's picture resolution: our page pictures are drawn at 300 dpi.
constexpr int kPictureDpi = 300;

// Tesseract's neural network runs its loops on OpenMP threads of its own; with
// one engine per worker already, they only fight over the cores. OpenMP keeps
// this setting per calling thread, so every call makes it on its own thread.
void keep_this_thread_single_threaded(const TesseractApi& api) {
  // At zero levels OpenMP runs parallel regions on the calling thread alone.
  if (api.omp_set_max_active_levels) api.omp_set_max_active_levels(0);
}

using ResultsDeleter = base::FreeThrough<&TesseractApi::iterator_delete>;
using TextDeleter = base::FreeThrough<&TesseractApi::delete_text>;

OcrWords words_of(const TesseractApi& api, TessBaseAPI* engine) {
  OcrWords words;
  std::unique_ptr<TessResultIterator, ResultsDeleter> it(api.get_iterator(engine), ResultsDeleter{&api});
  if (!it) return words;
  constexpr auto kWord = tesseract::RIL_WORD;
  do {
    // No text where the engine has no word here: a picture block, or the end.
    std::unique_ptr<char, TextDeleter> text(api.iterator_text(it.get(), kWord), TextDeleter{&api});
    // In a do-while, continue goes to the iterator_next test, so a skipped place still moves the
    // loop on.
    if (!text) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!api.page_bounding_box(api.iterator_as_page(it.get()), kWord, &left, &top, &right, &bottom)) continue;
    words.push_back({std::string(text.get()),
                     {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
                      static_cast<float>(bottom - top)}});
  } while (api.iterator_next(it.get(), kWord));
  return words;
}

}  // namespace

TesseractRecogniser::TesseractRecogniser(std::filesystem::path tessdata, std::vector<InstalledLanguage> installed,
                                         std::vector<std::string> own_languages)
    : tessdata_(std::move(tessdata)), installed_(std::move(installed)), own_languages_(std::move(own_languages)) {}

TesseractRecogniser::~TesseractRecogniser() = default;

// A named language with no model is an error and does not fall back to the user's own; those are
// tried in order only when none is named.
std::expected<std::string, std::string> TesseractRecogniser::model_for(const LanguageTag& language) const {
  if (language) {
    if (auto model = model_for_tag(installed_, *language)) return *model;
    return std::unexpected(std::string(kNoRecogniserForLanguage));
  }
  for (const std::string& tag : own_languages_)
    if (auto model = model_for_tag(installed_, tag)) return *model;
  return std::unexpected(std::string(kNoRecogniserForLanguage));
}

void TesseractRecogniser::EngineDeleter::operator()(tesseract::TessBaseAPI* engine) const {
  api->destroy(engine);
}

// The lock ends before an engine is started, so a slow model load does not hold up other threads.
// Two calls that both find the pool empty each start an engine, and both are kept afterwards.
std::expected<TesseractRecogniser::Engine, std::string> TesseractRecogniser::take_engine(const TesseractApi& api,
                                                                                         const std::string& model) {
  {
    std::lock_guard lock(idle_lock_);
    auto& idle = idle_[model];
    if (!idle.empty()) {
      Engine engine = std::move(idle.back());
      idle.pop_back();
      return engine;
    }
  }
  // Owned from the start, so the error return after a failed init destroys it.
  Engine engine(api.create(), EngineDeleter{&api});
  if (!engine) return std::unexpected(std::string("Tesseract could not start."));
  // Tesseract writes its own notes on standard error; the app reports failures itself.
  api.set_variable(engine.get(), "debug_file", "/dev/null");
  if (api.init(engine.get(), tessdata_.c_str(), model.c_str(), tesseract::OEM_DEFAULT) != 0)
    return std::unexpected(
        fmt::format("Tesseract could not load its trained data for {} from {}.", model, tessdata_.string()));
  api.set_page_seg_mode(engine.get(), tesseract::PSM_AUTO);
  return engine;
}

void TesseractRecogniser::give_back(const std::string& model, Engine engine) {
  // Clearing drops the picture and results but keeps the model and settings, so a reused engine
  // skips the set-up. Iterators point into those results and must be gone by now; words_of frees
  // its own.
  engine.get_deleter().api->clear(engine.get());
  std::lock_guard lock(idle_lock_);
  idle_[model].push_back(std::move(engine));
}

OcrResult TesseractRecogniser::recognise(const BgraView& picture, const LanguageTag& language) {
  auto model = model_for(language);
  if (!model) return std::unexpected(model.error());
  if (!picture_fits_buffer(picture)) return std::unexpected(std::string(kBadPageImage));
  // Multiplied in 64 bits: 40000 × 40000 × 4 is 6.4 billion, which in 32 bits would wrap to about
  // 2.1 billion and pass.
  if (std::uint64_t{picture.width} * picture.height * 4 > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(std::string("That picture is too large to read (4 GB or more)."));
  // An empty picture is a success with no words, answered before the library is loaded.
  if (picture.width == 0 || picture.height == 0) return OcrWords{};
  if (picture.width > kDefaultMaxSide || picture.height > kDefaultMaxSide)
    return std::unexpected(fmt::format("That picture is too large to read: a side is over {} pixels.", kDefaultMaxSide));

  const auto& api = tesseract_api();
  if (!api) return std::unexpected(fmt::format("Tesseract could not be loaded: {}", api.error()));
  keep_this_thread_single_threaded(*api);
  auto engine = take_engine(*api, *model);
  if (!engine) return std::unexpected(engine.error());
  const std::vector<std::uint8_t> grey = grey_pixels(picture);
  api->set_image(engine->get(), grey.data(), static_cast<int>(picture.width), static_cast<int>(picture.height), 1,
                 static_cast<int>(picture.width));
  // Has to follow set_image, as the resolution belongs to the picture just set.
  api->set_source_resolution(engine->get(), kPictureDpi);
  if (api->recognize(engine->get(), nullptr) != 0) {
    // An engine that failed is not given back; it is destroyed on return.
    api->clear(engine->get());
    return std::unexpected(std::string("Tesseract could not read the picture."));
  }
  OcrWords words = words_of(*api, engine->get());
  give_back(*model, std::move(*engine));
  return words;
}

// A locale read as "de" gives de, en; one read as "en", or none, gives just en.
std::vector<std::string> own_languages_from_locale(const std::optional<std::string>& locale) {
  std::vector<std::string> tags;
  if (locale)
    if (auto language = locale_language(*locale)) tags.push_back(*language);
  if (tags.empty() || tags.front() != "en") tags.push_back("en");
  return tags;
}

// A recogniser limited to 2600 pixels gives 2600; one that allows 10000 gives 5000.
std::uint32_t ocr_render_limit(const Recogniser& recogniser) {
  return std::min(recogniser.max_side().value_or(kDefaultMaxSide), 5000u);
}

}  // namespace velmo::ocr
