// Comparing revisions: the overlay of two A1 sheets (at screen size and at
// 150 dpi) beside one render of the same window, the vector difference of two
// sheets of 200,000 line segments each, and the text comparison of two
// 300-page documents. The overlay's target is at most 2.2 times one render:
// the `vs_one_render` counter of each overlay run gives that ratio.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "velmo/compare/compare_commands.h"
#include "velmo/compare/overlay_diff.h"
#include "velmo/pdf/commands.h"
#include "bench/bench_engine.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace {
namespace fs = std::filesystem;
using namespace velmo::pdf;

fs::path work_folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / fmt::format("velmo-compare-bench-{}", ::getpid());
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

EngineHandle& engine() {
  return velmo::bench::bench_engine(work_folder() / "undo", velmo::compare::compare_functions());
}

DocId open_or_throw(const fs::path& path) {
  auto opened = engine_open(engine(), path.string(), std::nullopt);
  if (!opened) throw std::runtime_error(opened.error());
  return static_cast<DocId>(opened->id);
}

// The generated A1 plan and its revision with one wall moved.
std::pair<DocId, DocId> plan_revisions() {
  static const std::pair<DocId, DocId> docs = [] {
    const fs::path tool = fs::path(BENCH_BUILD_DIR) / "make_fixture";
    const fs::path before = work_folder() / "plan-B.pdf", now = work_folder() / "plan-C.pdf";
    if (std::system(fmt::format("'{}' drawing '{}' && '{}' drawing-revised '{}'", tool.string(), before.string(),
                                tool.string(), now.string())
                        .c_str()) != 0)
      throw std::runtime_error("make_fixture failed");
    return std::pair{open_or_throw(now), open_or_throw(before)};
  }();
  return docs;
}

// A PDF of text-free pages (w x h points) from content streams, Helvetica as /F1.
std::string pdf_of_pages(const std::vector<std::string>& contents, float w, float h) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const std::string& content : contents) {
    kids += fmt::format("{} 0 R ", objects.size() + 1);
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << /F1 3 0 R "
                                  ">> >> /Contents {} 0 R >>",
                                  w, h, objects.size() + 2));
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, contents.size());
  return velmo::pdf::testing::pdf_from_objects(objects);
}

DocId write_and_open(const std::string& name, const std::string& bytes) {
  const fs::path path = work_folder() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return open_or_throw(path);
}

double seconds_of(auto&& run, int times = 3) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < times; ++i) run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

// Screen size: the whole A1 sheet 1920 pixels wide; 150 dpi: 150 / 72 pixels a point.
Region overlay_region(bool print_resolution) {
  const float scale = print_resolution ? 150.0f / 72.0f : 1920.0f / 2384.0f;
  return {scale, 0, 0, static_cast<std::uint32_t>(std::ceil(2384 * scale)),
          static_cast<std::uint32_t>(std::ceil(1684 * scale))};
}

void Overlay(benchmark::State& state, bool print_resolution) {
  auto [now, before] = plan_revisions();
  const Region region = overlay_region(print_resolution);
  auto one_render = [&] {
    auto r = render(engine(), now, 0, region, RenderKind::Main);
    if (!r) throw std::runtime_error(r.error());
  };
  one_render();
  // One render beside every overlay, so that both see the same load on a
  // shared machine.
  double overlay_total = 0, render_total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    render_total += seconds_of(one_render, 1);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    auto bytes = velmo::compare::render_overlay(engine(), now, 0, before, 0, region);
    overlay_total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!bytes) state.SkipWithError(bytes.error().c_str());
    benchmark::DoNotOptimize(bytes);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["pixels"] = static_cast<double>(region.w) * region.h;
  state.counters["one_render_ms"] = render_total / iterations * 1000;
  state.counters["vs_one_render"] = overlay_total / render_total;
}
BENCHMARK_CAPTURE(Overlay, a1_screen, false)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(Overlay, a1_150dpi, true)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The comparison pass alone, on two screen-size pictures.
void OverlayPass(benchmark::State& state) {
  const std::uint32_t w = 1920, h = 1357;
  std::vector<std::uint8_t> a(std::size_t{w} * h * 4, 255), b = a;
  for (std::size_t i = 0; i < a.size(); i += 4 * 97) a[i] = a[i + 1] = a[i + 2] = 0;
  for (std::size_t i = 0; i < b.size(); i += 4 * 89) b[i] = b[i + 1] = b[i + 2] = 0;
  for (auto _ : state) benchmark::DoNotOptimize(velmo::compare::overlay_diff(a.data(), b.data(), w, h));
}
BENCHMARK(OverlayPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200,000 short strokes on an A1 sheet; the revision moves every 1,000th.
std::string segments_content(bool revised) {
  std::string content = "0.5 w\n";
  content.reserve(200'000 * 40);
  for (int i = 0; i < 200'000; ++i) {
    const float x = 20 + static_cast<float>(i % 500) * 4.7f;
    const float y = 20 + static_cast<float>(i / 500) * 4.1f;
    const float shift = revised && i % 1000 == 0 ? 2 : 0;
    content += fmt::format("{:.2f} {:.2f} m {:.2f} {:.2f} l S\n", x + shift, y, x + 3 + shift, y + 2);
  }
  return content;
}

void VectorDifference(benchmark::State& state) {
  static const std::pair<DocId, DocId> docs = [] {
    return std::pair{write_and_open("segments-C.pdf", pdf_of_pages({segments_content(true)}, 2384, 1684)),
                     write_and_open("segments-B.pdf", pdf_of_pages({segments_content(false)}, 2384, 1684))};
  }();
  for (auto _ : state) {
    auto json = velmo::compare::compare_changes(engine(), docs.first, 0, docs.second, 0);
    if (!json) state.SkipWithError(json.error().c_str());
    benchmark::DoNotOptimize(json);
  }
}
BENCHMARK(VectorDifference)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// 300 pages of 30 lines of 10 words; the revision changes one word a page
// and adds a line every 10th page.
std::vector<std::string> report_pages(bool revised) {
  std::vector<std::string> pages;
  for (int p = 0; p < 300; ++p) {
    std::string text = "BT /F1 10 Tf 12 TL 50 800 Td ";
    for (int line = 0; line < 30; ++line) {
      std::string words;
      for (int w = 0; w < 10; ++w) {
        const int n = (p * 300 + line * 10 + w) * 7919 % 5003;
        words += fmt::format("{}word{} ", revised && line == 5 && w == 3 ? "new" : "", n);
      }
      text += fmt::format("({}) Tj T* ", words);
    }
    if (revised && p % 10 == 0) text += "(an added line of words here) Tj T* ";
    pages.push_back(text + "ET");
  }
  return pages;
}

void TextComparison(benchmark::State& state) {
  static const std::pair<DocId, DocId> docs = [] {
    return std::pair{write_and_open("report-C.pdf", pdf_of_pages(report_pages(true), 595, 842)),
                     write_and_open("report-B.pdf", pdf_of_pages(report_pages(false), 595, 842))};
  }();
  for (auto _ : state) {
    auto json = velmo::compare::compare_text(engine(), docs.first, docs.second);
    if (!json) state.SkipWithError(json.error().c_str());
    benchmark::DoNotOptimize(json);
  }
}
BENCHMARK(TextComparison)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
