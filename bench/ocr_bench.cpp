// Text recognition of a scanned A4 sheet at 300 dpi: our recogniser against
// the `tesseract` command on the same picture in the same run (target: ours
// at most 1.1 × the command), and ten sheets recognised in parallel across
// the cores (target: close to one sheet's time × 10 ÷ cores). Both run with
// one OpenMP thread per engine, as the app does. The sheets are drawn here.
// The machine may be shared, so CPU seconds are counted beside the wall
// clock: they show the work done, the wall clock how much of the cores it got.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_clock.h"
#include "velmo/ocr/languages.h"
#include "velmo/ocr/page_batch.h"
#include "velmo/ocr/tesseract_recogniser.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace velmo;
using velmo::bench::median;

constexpr int kSheets = 10;
const fs::path kTessdata = "/usr/share/tesseract-ocr/5/tessdata";
const fs::path kFolder = fs::path(BENCH_BUILD_DIR) / "bench-ocr";

pdf::EngineHandle& engine() {
  static pdf::EngineHandle* handle = [] {
    auto started = pdf::start_engine({fs::path(BENCH_BUILD_DIR) / "pdfium", kFolder / "undo", {}});
    if (!started) throw std::runtime_error(started.error());
    return new std::shared_ptr<pdf::EngineHandle>(*started);
  }()->get();
  return *handle;
}

// A door schedule sheet: a title and 60 lines of 10 pt text.
std::string sheet_content(int sheet) {
  std::string content = fmt::format("BT /F1 16 Tf 56 780 Td (DOOR SCHEDULE S-{:03}) Tj ET BT /F1 10 Tf 56 740 Td 11.5 TL", sheet);
  for (int line = 0; line < 60; ++line)
    content += fmt::format(" (Door D{:02}-{:02}: timber frame 900 x 2100, fire rating EI30, hardware set H{}, closer.) '",
                           sheet, line, line % 7);
  return content + " ET";
}

std::string sheets_pdf() {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < kSheets; ++i) {
    kids += fmt::format("{} 0 R ", 4 + 2 * i);
    objects.push_back(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Resources << /Font << /F1 3 0 R >> >> /Contents {} 0 R >>",
        5 + 2 * i));
    const std::string content = sheet_content(i);
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kSheets);
  return pdf::testing::pdf_from_objects(objects);
}

// The sheets as 300 dpi BGRA pictures, the way a scanner hands them over.
std::vector<ocr::BgraPicture> scanned_sheets() {
  fs::create_directories(kFolder);
  const fs::path file = kFolder / "sheets.pdf";
  std::FILE* out = std::fopen(file.c_str(), "wb");
  const std::string bytes = sheets_pdf();
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  auto opened = pdf::engine_open(engine(), file.string(), std::nullopt);
  if (!opened) throw std::runtime_error(opened.error());
  auto pictures = engine().with_doc<std::vector<ocr::BgraPicture>>(
      static_cast<pdf::DocId>(opened->id), [](pdf::EngineDoc& d) -> pdf::EngineResult<std::vector<ocr::BgraPicture>> {
        std::vector<ocr::BgraPicture> sheets;
        for (int i = 0; i < kSheets; ++i) {
          auto page = pdfium::load_page(d.pdf, d.handle(), i);
          if (!page) return std::unexpected(page.error());
          const int w = 2480, h = 3508;
          auto bitmap = pdfium::create_bitmap(d.pdf, w, h, FPDFBitmap_BGRx);
          if (!bitmap) return std::unexpected(bitmap.error());
          d.pdf->FPDFBitmap_FillRect(bitmap->get(), 0, 0, w, h, 0xFFFFFFFF);
          d.pdf->FPDF_RenderPageBitmap(bitmap->get(), page->get(), 0, 0, w, h, 0, 0);
          const auto* p = static_cast<const std::uint8_t*>(d.pdf->FPDFBitmap_GetBuffer(bitmap->get()));
          const int stride = d.pdf->FPDFBitmap_GetStride(bitmap->get());
          ocr::BgraPicture sheet{std::vector<std::uint8_t>(std::size_t(w) * h * 4), std::uint32_t(w), std::uint32_t(h)};
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 4; ++x)
              sheet.pixels[std::size_t(y) * w * 4 + x] = x % 4 == 3 ? 255 : p[std::size_t(y) * stride + x];
          sheets.push_back(std::move(sheet));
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

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// CPU seconds of this process's threads, or of its waited-for children.
double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The first sheet as an 8-bit grey PNG marked 300 dpi, for the command.
fs::path sheet_png() {
  const fs::path file = kFolder / "sheet.png";
  const ocr::BgraPicture& sheet = sheets().front();
  std::FILE* out = std::fopen(file.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, out);
  png_set_IHDR(png, info, sheet.width, sheet.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(sheet.width);
  for (std::uint32_t y = 0; y < sheet.height; ++y) {
    for (std::uint32_t x = 0; x < sheet.width; ++x) {
      const std::uint8_t* p = &sheet.pixels[(std::size_t(y) * sheet.width + x) * 4];
      row[x] = static_cast<std::uint8_t>((299u * p[2] + 587u * p[1] + 114u * p[0]) / 1000u);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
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

// Runs the `tesseract` command on the sheet's PNG as a user would, with one
// OpenMP thread; false when it could not be started or failed.
class TesseractCommand {
 public:
  TesseractCommand() {
    env_text_ = {"OMP_THREAD_LIMIT=1"};
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("OMP_THREAD_LIMIT=", 0) != 0) env_text_.push_back(*e);
    for (auto& e : env_text_) env_.push_back(e.data());
    env_.push_back(nullptr);
    args_text_ = {"tesseract", sheet_png().string(), "stdout", "-l", "eng", "--psm", "3", "--tessdata-dir",
                  kTessdata.string()};
    for (auto& a : args_text_) args_.push_back(a.data());
    args_.push_back(nullptr);
  }

  bool run() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, "tesseract", &actions, nullptr, args_.data(), env_.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  std::vector<std::string> env_text_, args_text_;
  std::vector<char*> env_, args_;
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
