// Text recognition of a scanned A4 sheet at 300 dpi: our recogniser against
// the `tesseract` command on the same picture in the same run (target: ours
// at most 1.1 × the command), and ten sheets recognised in parallel across
// the cores (target: close to one sheet's time × 10 ÷ cores). Both run with
// one OpenMP thread per engine, as the app does. The sheets are drawn here.
// The machine may be shared, so CPU seconds are counted beside the wall
// clock: they show the work done, the wall clock how much of the cores it got.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_clock.h"
#include "bench/ocr_sheets.h"
#include "velmo/ocr/languages.h"
#include "velmo/ocr/page_batch.h"
#include "velmo/ocr/tesseract_recogniser.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace {
namespace fs = std::filesystem;
using namespace velmo;
using velmo::bench::median;

using velmo::bench::cpu_seconds;
using velmo::bench::kTessdata;
using velmo::bench::thread_cpu_seconds;
using velmo::bench::wall_seconds;
constexpr int kSheets = 10;
const fs::path kFolder = fs::path(BENCH_BUILD_DIR) / "bench-ocr";

pdf::EngineHandle& engine() {
  static pdf::EngineHandle* handle = [] {
    auto started = pdf::start_engine({fs::path(BENCH_BUILD_DIR) / "pdfium", kFolder / "undo", {}});
    if (!started) throw std::runtime_error(started.error());
    return new std::shared_ptr<pdf::EngineHandle>(*started);
  }()->get();
  return *handle;
}

// The sheets as 300 dpi BGRA pictures, the way a scanner hands them over.
std::vector<ocr::BgraPicture> scanned_sheets() {
  fs::create_directories(kFolder);
  const fs::path file = kFolder / "sheets.pdf";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  const std::string bytes = velmo::bench::sheets_pdf(kSheets);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  auto opened = pdf::engine_open(engine(), file.string(), std::nullopt);
  if (!opened) throw std::runtime_error(opened.error());
  auto pictures = engine().with_doc<std::vector<ocr::BgraPicture>>(
      static_cast<pdf::DocId>(opened->id), [](pdf::EngineDoc& d) -> pdf::EngineResult<std::vector<ocr::BgraPicture>> {
        std::vector<ocr::BgraPicture> sheets;
        for (int i = 0; i < kSheets; ++i) {
          auto sheet = velmo::bench::scanned_sheet(d.pdf, d.handle(), i);
          if (!sheet) return std::unexpected(sheet.error());
          sheets.push_back(std::move(*sheet));
        }
        return sheets;
      });
  if (!pictures) throw std::runtime_error(pictures.error());
  return std::move(*pictures);
}

const std::vector<ocr::BgraPicture>& sheets() {
  static const std::vector<ocr::BgraPicture> pictures = scanned_sheets();
  return pictures;
}

// The first sheet as an 8-bit grey PNG marked 300 dpi, for the command.
fs::path sheet_png() {
  const fs::path file = kFolder / "sheet.png";
  velmo::bench::write_grey_png(sheets().front(), file);
  return file;
}

ocr::TesseractRecogniser make_recogniser() {
  return ocr::TesseractRecogniser(kTessdata, ocr::installed_languages(kTessdata, ocr::kIso639Table), {"en"});
}

void recognise_or_fail(benchmark::State& state, ocr::Recogniser& recogniser, const ocr::BgraPicture& sheet) {
  auto words = recogniser.recognise(sheet.view(), std::string("en"));
  if (!words) state.SkipWithError(words.error().c_str());
  else benchmark::DoNotOptimize(words->size());
}

// As the app runs it: the engine for English is already loaded.
void BM_OurSheet(benchmark::State& state) {
  auto recogniser = make_recogniser();
  recognise_or_fail(state, recogniser, sheets().front());
  const double cpu_before = thread_cpu_seconds();
  for (auto _ : state) recognise_or_fail(state, recogniser, sheets().front());
  state.counters["cpu_s"] = (thread_cpu_seconds() - cpu_before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OurSheet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// With the trained data loaded inside the timing, as the command must.
void BM_OurSheetWithLoading(benchmark::State& state) {
  for (auto _ : state) {
    auto recogniser = make_recogniser();
    recognise_or_fail(state, recogniser, sheets().front());
  }
}
BENCHMARK(BM_OurSheetWithLoading)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

struct TesseractCommand : velmo::bench::TesseractCommand {
  TesseractCommand() : velmo::bench::TesseractCommand(sheet_png()) {}
};

void BM_TesseractCommand(benchmark::State& state) {
  TesseractCommand command;
  const double cpu_before = cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state)
    if (!command.run()) {
      state.SkipWithError("tesseract failed");
      break;
    }
  state.counters["cpu_s"] = (cpu_seconds(RUSAGE_CHILDREN) - cpu_before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Ours and the command taken in turns, so that both see the same load on a
// shared machine: the medians of the rounds' wall and CPU ratios.
void BM_OurSheetAgainstCommand(benchmark::State& state) {
  auto recogniser = make_recogniser();
  recognise_or_fail(state, recogniser, sheets().front());
  TesseractCommand command;
  std::vector<double> wall_ratios, cpu_ratios;
  for (auto _ : state) {
    const double wall0 = wall_seconds(), cpu0 = thread_cpu_seconds();
    recognise_or_fail(state, recogniser, sheets().front());
    const double wall1 = wall_seconds(), cpu1 = thread_cpu_seconds(), child0 = cpu_seconds(RUSAGE_CHILDREN);
    if (!command.run()) {
      state.SkipWithError("tesseract failed");
      break;
    }
    const double wall2 = wall_seconds(), child1 = cpu_seconds(RUSAGE_CHILDREN);
    wall_ratios.push_back((wall1 - wall0) / (wall2 - wall1));
    cpu_ratios.push_back((cpu1 - cpu0) / (child1 - child0));
  }
  state.counters["wall_ratio"] = median(wall_ratios);
  state.counters["cpu_ratio"] = median(cpu_ratios);
}
BENCHMARK(BM_OurSheetAgainstCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Ten sheets over all cores, as page OCR of several pages runs them: one
// engine per worker, pages and the tiles of pages that need them shared out.
void BM_TenSheetsInParallel(benchmark::State& state) {
  auto recogniser = make_recogniser();
  const unsigned workers = ocr::ocr_worker_count();
  const ocr::PageBatch batch{kSheets,
                             [](std::size_t i) -> std::expected<ocr::OcrPagePicture, std::string> {
                               return ocr::OcrPagePicture{sheets()[i], 0, 300.0f / 72.0f, true};
                             },
                             std::string("en"), false};
  const std::atomic<bool> stop{false};
  const auto read_all = [&] {
    auto read = ocr::recognise_pages(recogniser, batch, workers, stop);
    if (!read) state.SkipWithError(read.error().c_str());
    else benchmark::DoNotOptimize(read->pages.size());
  };
  const double cpu_before = cpu_seconds(RUSAGE_SELF);
  for (auto _ : state) read_all();
  const double cpu = (cpu_seconds(RUSAGE_SELF) - cpu_before) / static_cast<double>(state.iterations());
  state.counters["workers"] = workers;
  state.counters["sheets"] = kSheets;
  state.counters["cpu_s"] = cpu;
  state.counters["cpu_per_sheet_s"] = cpu / kSheets;
}
BENCHMARK(BM_TenSheetsInParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
