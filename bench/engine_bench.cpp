// The document engine's speed on generated drawings: open, first main render,
// detail render, thumbnails, page vectors and page words, and the overhead of
// the command path over the render itself. Run make_bench_pdfs first (the
// build does), or point VELMO_BENCH_PDFS at a folder holding its files.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "velmo/pdf/commands.h"
#include "bench/bench_clock.h"
#include "bench/bench_engine.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/render.h"

namespace {
namespace fs = std::filesystem;
using namespace velmo::pdf;

EngineHandle& engine() {
  return velmo::bench::bench_engine(fs::temp_directory_path() / "velmo-bench-undo");
}

std::string file(const char* name) {
  fs::path path = velmo::bench::bench_pdf_folder() / name;
  if (!fs::exists(path)) throw std::runtime_error(path.string() + " is missing: run make_bench_pdfs");
  return path.string();
}

OpenAnswer open_or_throw(const std::string& path) {
  auto opened = engine_open(engine(), path, std::nullopt);
  if (!opened) throw std::runtime_error(opened.error());
  return *opened;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

void Open(benchmark::State& state, const char* name) {
  const std::string path = file(name);
  for (auto _ : state) {
    OpenAnswer opened = open_or_throw(path);
    state.PauseTiming();
    close_doc(engine(), static_cast<DocId>(opened.id));
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(Open, a1_dense, "a1-dense.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Open, a3_set_300, "a3-set.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Open, scanned_100mb, "scanned.pdf")->Unit(benchmark::kMillisecond);

// Region of a whole page at a scale, as the viewer's main render asks.
Region whole_page(const PageEntry& page, float scale) {
  return {scale, 0, 0, static_cast<std::uint32_t>(std::ceil(page.w * scale)),
          static_cast<std::uint32_t>(std::ceil(page.h * scale))};
}

// Open, then the first main render of the sheet fitted to a 1920-pixel-wide view.
void FirstMainRender(benchmark::State& state, const char* name) {
  const std::string path = file(name);
  for (auto _ : state) {
    state.PauseTiming();
    OpenAnswer opened = open_or_throw(path);
    state.ResumeTiming();
    auto image = render(engine(), static_cast<DocId>(opened.id), 0, whole_page(opened.pages[0], 1920 / opened.pages[0].w),
                        RenderKind::Main);
    if (!image) state.SkipWithError(image.error().c_str());
    state.PauseTiming();
    close_doc(engine(), static_cast<DocId>(opened.id));
    state.ResumeTiming();
  }
}
BENCHMARK_CAPTURE(FirstMainRender, a1_dense, "a1-dense.pdf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstMainRender, scanned_100mb, "scanned.pdf")->Unit(benchmark::kMillisecond);

// CPU time the engine thread spends on one render of a region: unlike the
// wall-clock figures it does not grow when other processes load the machine.
double engine_cpu_ms(DocId doc, std::uint64_t page, const Region& region) {
  auto took = engine().with_doc<double>(doc, [&](EngineDoc& d) -> EngineResult<double> {
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    auto image = render_region(d.pdf, d, page, region, RenderKind::Main);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    if (!image) return std::unexpected(image.error());
    return (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  });
  return took.value_or(-1);
}

struct OpenDoc {
  OpenAnswer opened;
  explicit OpenDoc(const char* name) : opened(open_or_throw(file(name))) {}
  ~OpenDoc() { close_doc(engine(), static_cast<DocId>(opened.id)); }
  DocId id() const { return static_cast<DocId>(opened.id); }
};

// The visible 1920 × 1080 window of an A1 sheet zoomed in (4 pixels per point).
void DetailRender(benchmark::State& state) {
  OpenDoc doc("a1-dense.pdf");
  const Region region{4, 4000, 2800, 1920, 1080};
  for (auto _ : state) {
    auto image = render(engine(), doc.id(), 0, region, RenderKind::Detail);
    if (!image) state.SkipWithError(image.error().c_str());
  }
  state.counters["engine_cpu_ms"] = engine_cpu_ms(doc.id(), 0, region);
}
BENCHMARK(DetailRender)->Unit(benchmark::kMillisecond);

// The visible region of an A1 sheet at screen size: the sheet fitted to 1920 × 1080.
void MainRenderScreen(benchmark::State& state) {
  OpenDoc doc("a1-dense.pdf");
  const PageEntry& page = doc.opened.pages[0];
  const float scale = std::min(1920 / page.w, 1080 / page.h);
  for (auto _ : state) {
    auto image = render(engine(), doc.id(), 0, whole_page(page, scale), RenderKind::Main);
    if (!image) state.SkipWithError(image.error().c_str());
  }
  state.counters["engine_cpu_ms"] = engine_cpu_ms(doc.id(), 0, whole_page(page, scale));
}
BENCHMARK(MainRenderScreen)->Unit(benchmark::kMillisecond);

// 30 thumbnails 240 pixels wide of a drawing set, on the thumbnail lane.
void Thumbnails(benchmark::State& state) {
  OpenDoc doc("a3-set.pdf");
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < 30; ++i) {
      const PageEntry& page = doc.opened.pages[i];
      auto image = render(engine(), doc.id(), i, whole_page(page, 240 / page.w), RenderKind::Thumb);
      if (!image) state.SkipWithError(image.error().c_str());
    }
  }
  state.counters["per_thumb_ms"] = benchmark::Counter(30 * state.iterations(), benchmark::Counter::kIsRate |
                                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(Thumbnails)->UseRealTime()->Unit(benchmark::kMillisecond);

void PageVectors(benchmark::State& state) {
  OpenDoc doc("a1-dense.pdf");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto floats = page_vectors(engine(), doc.id(), 0);
    if (!floats) state.SkipWithError(floats.error().c_str());
    else bytes = floats->size();
  }
  state.counters["segments"] = static_cast<double>(bytes / 16);
}
BENCHMARK(PageVectors)->Unit(benchmark::kMillisecond);

void PageWords(benchmark::State& state) {
  OpenDoc doc("a1-dense.pdf");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto floats = page_words(engine(), doc.id(), 0);
    if (!floats) state.SkipWithError(floats.error().c_str());
    else bytes = floats->size();
  }
  state.counters["words"] = static_cast<double>(bytes / 16);
}
BENCHMARK(PageWords)->Unit(benchmark::kMillisecond);

// A full page at 150 dpi: through the render command, and the PDFium render
// alone on the engine thread; the difference is the command path's overhead.
void FullPage150dpi(benchmark::State& state, const char* name, bool through_command) {
  OpenDoc doc(name);
  const Region region = whole_page(doc.opened.pages[0], 150.0f / 72);
  double engine_seconds = 0;
  for (auto _ : state) {
    if (through_command) {
      auto image = render(engine(), doc.id(), 0, region, RenderKind::Main);
      if (!image) state.SkipWithError(image.error().c_str());
      continue;
    }
    auto took = engine().with_doc<double>(doc.id(), [&](EngineDoc& d) -> EngineResult<double> {
      auto start = std::chrono::steady_clock::now();
      auto image = render_region(d.pdf, d, 0, region, RenderKind::Main);
      if (!image) return std::unexpected(image.error());
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    if (!took) state.SkipWithError(took.error().c_str());
    else engine_seconds += *took;
  }
  if (!through_command) state.counters["pdfium_ms"] = engine_seconds * 1000 / static_cast<double>(state.iterations());
  state.counters["engine_cpu_ms"] = engine_cpu_ms(doc.id(), 0, region);
}
BENCHMARK_CAPTURE(FullPage150dpi, a1_command, "a1-dense.pdf", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullPage150dpi, a1_engine_only, "a1-dense.pdf", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullPage150dpi, a3_command, "a3-set.pdf", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullPage150dpi, a3_engine_only, "a3-set.pdf", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullPage150dpi, scanned_command, "scanned.pdf", true)->Unit(benchmark::kMillisecond);

// Resident memory while the 300-sheet set is open (every sheet's thumbnail rendered once).
void SetOpenMemory(benchmark::State& state) {
  for (auto _ : state) {
    long before = resident_kib();
    OpenDoc doc("a3-set.pdf");
    for (std::uint64_t i = 0; i < doc.opened.pages.size(); ++i)
      (void)render(engine(), doc.id(), i, whole_page(doc.opened.pages[i], 160 / doc.opened.pages[i].w), RenderKind::Thumb);
    state.counters["rss_mib"] = resident_kib() / 1024.0;
    state.counters["rss_growth_mib"] = (resident_kib() - before) / 1024.0;
  }
}
BENCHMARK(SetOpenMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
