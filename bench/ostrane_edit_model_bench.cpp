// The editor's page edits on a 3,000-page A4 document (dragging pages,
// turning pages, undo and redo), reading an edit that deletes 300,000 pages,
// and the memory held over 30 flatten and undo cycles of a 50 MB document.
// The reference each time is qpdf doing the same page work on the same file
// in the same run (its --pages and --rotate options); every benchmark prints
// its time over the reference's as `ratio_to_qpdf`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench/bench_pdfium.h"
#include "bench/ostrane_bench_session.h"
#include "ostrane/edit/edit_model.h"
#include "ostrane/edit/edit_request.h"
#include "ostrane/pdf/engine/engine_state.h"
#include "ostrane/pdf/engine/open_document.h"
#include "velmo/base/json/parse.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace {
namespace fs = std::filesystem;
using namespace ostrane;
using ostrane::bench::bench_pdfium;
using ostrane::bench::open_session;

fs::path bench_folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / "ostrane-edit-model-bench";
    fs::create_directories(f);
    return f;
  }();
  return folder;
}


// `count` A4 pages of lines and a box; `padding` bytes of picture data on
// every page make the file as large as wanted.
fs::path sheets_pdf(const std::string& name, int count, std::size_t padding = 0) {
  const fs::path path = bench_folder() / name;
  if (fs::exists(path)) return path;
  velmo::pdf::testing::PdfObjectWriter writer;
  const std::string drawing = "1 w 0 G 100 100 m 400 600 l S 0 g 60 80 200 100 re f q 400 0 0 20 50 700 cm /Im0 Do Q";
  std::string kids;
  for (int i = 0; i < count; ++i) kids += fmt::format("{} 0 R ", 5 + i);
  writer.add("<< /Type /Catalog /Pages 2 0 R >>");
  writer.add(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
  writer.add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", drawing.size(), drawing));
  const std::string pixels(padding, '\x7f');
  writer.add(fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height 1 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8 /Length {} >>\nstream\n{}\nendstream",
                         std::max<std::size_t>(padding, 1), std::max<std::size_t>(padding, 1),
                         padding ? pixels : std::string("\x7f")));
  for (int i = 0; i < count; ++i)
    writer.add(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R "
                           "/Resources << /XObject << /Im0 4 0 R >> >> "
                           "/Annots [<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /C [1 0 0] >>] >>"));
  std::ofstream(path, std::ios::binary) << std::move(writer).finish(1);
  return path;
}

void run_edit(pdf::DocSession& session, const std::string& json) {
  auto value = velmo::json::parse_strict(json);
  auto edit = edit::read_edit(*value);
  if (!edit) throw std::runtime_error(edit.error());
  if (auto done = pdf::edit_document(session, std::move(*edit)); !done) throw std::runtime_error(done.error());
}

// Seconds qpdf takes for `arguments`, in which "{in}" stands for `input`;
// the output goes to a scratch file.
double qpdf_seconds(const fs::path& input, const std::string& arguments) {
  const auto start = std::chrono::steady_clock::now();
  std::string filled = arguments;
  filled.replace(filled.find("{in}"), 4, input.string());
  const std::string command =
      fmt::format("qpdf {} {} >/dev/null 2>&1", filled, (bench_folder() / "qpdf-out.pdf").string());
  if (std::system(command.c_str()) != 0) throw std::runtime_error("qpdf failed: " + command);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report_ratio(benchmark::State& state, double seconds_each, double reference_seconds) {
  state.counters["qpdf_ms"] = reference_seconds * 1000;
  state.counters["ratio_to_qpdf"] = seconds_each / reference_seconds;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void DragTenPages3000(benchmark::State& state) {
  const fs::path path = sheets_pdf("a4-3000-v2.pdf", 3000);
  auto session = open_session(path);
  const double reference = qpdf_seconds(path, "--empty --pages {in} 1-1500,1511-3000,1501-1510 --");
  double total = 0;
  for (auto _ : state) {
    std::vector<pdf::PageUid> order;
    for (const auto& page : session->pages) order.push_back(page.uid);
    std::rotate(order.begin() + 1500, order.begin() + 1510, order.end());
    std::string list;
    for (auto uid : order) list += (list.empty() ? "" : ",") + std::to_string(uid);
    const auto start = std::chrono::steady_clock::now();
    run_edit(*session, R"({"kind":"reorder","order":[)" + list + "]}");
    total += seconds_since(start);
  }
  report_ratio(state, total / static_cast<double>(state.iterations()), reference);
}

void RotateThreePages3000(benchmark::State& state) {
  const fs::path path = sheets_pdf("a4-3000-v2.pdf", 3000);
  auto session = open_session(path);
  const double reference = qpdf_seconds(path, "{in} --rotate=+90:1,1500,3000");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) run_edit(*session, R"({"kind":"rotate","uids":[1,1500,3000],"quarterTurns":1})");
  report_ratio(state, seconds_since(start) / static_cast<double>(state.iterations()), reference);
}

void UndoRedoDelete3000(benchmark::State& state) {
  const fs::path path = sheets_pdf("a4-3000-v2.pdf", 3000);
  auto session = open_session(path);
  const double reference = qpdf_seconds(path, "--empty --pages {in} 1-1499,1501-3000 --");
  run_edit(*session, R"({"kind":"delete","uids":[1500]})");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    run_edit(*session, R"({"kind":"undo"})");
    run_edit(*session, R"({"kind":"redo"})");
  }
  report_ratio(state, seconds_since(start) / static_cast<double>(state.iterations()) / 2, reference);
}

void Read300000UidDelete(benchmark::State& state) {
  std::string text = R"({"kind":"delete","uids":[)";
  for (int i = 1; i <= 300000; ++i) text += (i > 1 ? "," : "") + std::to_string(i);
  text += "]}";
  // The reference: nlohmann's parser reading the same text into its own tree,
  // the plain JSON reading that ours adds its checks to.
  const auto reference_start = std::chrono::steady_clock::now();
  auto reference = nlohmann::json::parse(text);
  benchmark::DoNotOptimize(reference);
  const double reference_seconds = seconds_since(reference_start);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto value = velmo::json::parse_strict(text);
    auto edit = edit::read_edit(*value);
    if (!edit) throw std::runtime_error(edit.error());
    benchmark::DoNotOptimize(edit);
  }
  state.counters["nlohmann_ms"] = reference_seconds * 1000;
  state.counters["ratio_to_nlohmann"] = seconds_since(start) / static_cast<double>(state.iterations()) / reference_seconds;
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// Each flatten keeps one whole-document snapshot for its undo; the next new
// step drops it, so memory stays flat over the cycles.
void FlattenUndo30Cycles50MB(benchmark::State& state) {
  const fs::path path = sheets_pdf("big-50mb-v2.pdf", 50, 50'000'000);
  auto session = open_session(path);
  const double reference = qpdf_seconds(path, "{in} --flatten-annotations=all");
  for (auto _ : state) {
    const long start = resident_kib();
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) {
      run_edit(*session, R"({"kind":"flatten"})");
      run_edit(*session, R"({"kind":"undo"})");
      run_edit(*session, R"({"kind":"rotate","uids":[1],"quarterTurns":0})");
      if (i == 0) state.counters["after_first_cycle_kib"] = static_cast<double>(resident_kib() - start);
    }
    state.counters["after_30_cycles_kib"] = static_cast<double>(resident_kib() - start);
    report_ratio(state, seconds_since(began) / 30, reference);
  }
}

}  // namespace

BENCHMARK(DragTenPages3000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RotateThreePages3000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(UndoRedoDelete3000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Read300000UidDelete)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FlattenUndo30Cycles50MB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
