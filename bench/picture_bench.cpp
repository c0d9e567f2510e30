// Exporting a sheet as a 150 dpi PNG through export_page_picture, beside
// `pdftoppm -png -r 150` of the same page in the same run. Reports both times,
// both file sizes and the ratios ours / pdftoppm in wall-clock time, processor
// time and file size (targets: at most 1.0 for each). The drawings come from make_bench_pdfs (the build runs it), or from
// the folder VELMO_BENCH_PDFS names.
//
//   picture_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "bench/bench_clock.h"
#include "bench/bench_engine.h"
#include "velmo/pdf/commands.h"
#include "velmo/pdf/engine.h"

namespace {
namespace fs = std::filesystem;
using namespace velmo::pdf;
using namespace velmo::bench;

fs::path out_folder() {
  const fs::path folder = fs::temp_directory_path() / "velmo-picture-bench";
  fs::create_directories(folder);
  return folder;
}

EngineHandle& engine() { return velmo::bench::bench_engine(out_folder() / "undo"); }

FileWriter plain_files() {
  return {[](const fs::path& path, std::string_view bytes) -> std::expected<void, std::string> {
            std::ofstream out(path, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) return std::unexpected(std::string("could not write ") + path.string());
            return {};
          },
          [](const fs::path& path) { return path; }};
}

// Page `page` (0-based) of `name`, ours then pdftoppm's, every iteration.
void ExportPng150(benchmark::State& state, const char* name, int page) {
  const fs::path source = velmo::bench::bench_pdf_folder() / name;
  if (!fs::exists(source)) return state.SkipWithError((source.string() + " is missing: run make_bench_pdfs").c_str());
  auto opened = engine_open(engine(), source.string(), std::nullopt);
  if (!opened) return state.SkipWithError(opened.error().c_str());
  const auto doc = static_cast<DocId>(opened->id);
  const fs::path ours = out_folder() / "ours.png";
  const fs::path theirs_stem = out_folder() / "pdftoppm";
  const fs::path theirs = out_folder() / "pdftoppm.png";
  const std::string command = fmt::format("pdftoppm -png -r 150 -f {0} -l {0} -singlefile '{1}' '{2}'", page + 1,
                                          source.string(), theirs_stem.string());
  double ours_s = 0, theirs_s = 0, ours_cpu = 0, theirs_cpu = 0;
  for (auto _ : state) {
    fs::remove(ours);
    auto start = std::chrono::steady_clock::now();
    double cpu = own_cpu_seconds();
    auto written = export_page_picture(engine(), plain_files(), doc, page, 150.0 / 72.0, {}, "png", ours.string());
    ours_s += seconds_since(start);
    ours_cpu += own_cpu_seconds() - cpu;
    if (!written) return state.SkipWithError(written.error().c_str());
    start = std::chrono::steady_clock::now();
    cpu = children_cpu_seconds();
    if (std::system(command.c_str()) != 0) return state.SkipWithError("pdftoppm failed");
    theirs_s += seconds_since(start);
    theirs_cpu += children_cpu_seconds() - cpu;
  }
  close_doc(engine(), doc);
  const auto n = static_cast<double>(state.iterations());
  const auto ours_bytes = static_cast<double>(fs::file_size(ours));
  const auto theirs_bytes = static_cast<double>(fs::file_size(theirs));
  state.counters["ours_ms"] = ours_s * 1000 / n;
  state.counters["pdftoppm_ms"] = theirs_s * 1000 / n;
  state.counters["time_ratio"] = ours_s / theirs_s;
  state.counters["cpu_ratio"] = ours_cpu / theirs_cpu;
  state.counters["ours_MB"] = ours_bytes / 1e6;
  state.counters["pdftoppm_MB"] = theirs_bytes / 1e6;
  state.counters["size_ratio"] = ours_bytes / theirs_bytes;
}
BENCHMARK_CAPTURE(ExportPng150, a1_dense_sheet, "a1-dense.pdf", 0)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(ExportPng150, a3_plan_sheet, "a3-set.pdf", 0)
    ->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(ExportPng150, scanned_page, "scanned.pdf", 0)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
