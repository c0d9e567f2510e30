// Text recognition of a scanned A4 sheet at 300 dpi: our recogniser against
// the `tesseract` command on the same picture in the same run (target: ours
// at most 1.1 × the command), and ten sheets recognised in parallel across
// the cores (target: close to one sheet's time × 10 ÷ cores). Both run with
// one OpenMP thread per engine, as the app does. The sheets are drawn here.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "velmo/ocr/languages.h"
#include "velmo/ocr/tesseract_recogniser.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using namespace velmo;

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
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  return out + fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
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
  for (auto _ : state) recognise_or_fail(state, recogniser, sheets().front());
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

void BM_TesseractCommand(benchmark::State& state) {
  const std::string png = sheet_png().string();
  std::vector<std::string> env_text = {"OMP_THREAD_LIMIT=1"};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("OMP_THREAD_LIMIT=", 0) != 0) env_text.push_back(*e);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> args_text = {"tesseract", png, "stdout", "-l", "eng", "--tessdata-dir", kTessdata.string()};
  std::vector<char*> args;
  for (auto& a : args_text) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "tesseract", &actions, nullptr, args.data(), env.data()) != 0) {
      state.SkipWithError("tesseract could not be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("tesseract failed");
  }
}
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Ten sheets over all cores, one engine per worker, as page OCR runs them.
void BM_TenSheetsInParallel(benchmark::State& state) {
  auto recogniser = make_recogniser();
  const unsigned workers = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), kSheets));
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < workers; ++t)
      threads.emplace_back([&] {
        for (int i = next++; i < kSheets; i = next++)
          if (!recogniser.recognise(sheets()[static_cast<std::size_t>(i)].view(), std::string("en"))) failed = true;
      });
    for (auto& t : threads) t.join();
    if (failed) state.SkipWithError("a sheet could not be read");
  }
  state.counters["workers"] = workers;
  state.counters["sheets"] = kSheets;
}
BENCHMARK(BM_TenSheetsInParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
