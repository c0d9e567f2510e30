// The editor's text recognition: `ocr_page` on a scanned A4 page at 300 dpi
// against the `tesseract` command on the same picture in the same run (target:
// at most 1.1 × the command); ten pages read at once, one command each, as
// the front end's parallel callers would (target: at most 1.2 × ⌈pages ÷
// cores⌉ × one page's time, measured in the same run); and a text layer of
// 2,000 words written into one page, against qpdf rewriting the page's file.
// Each prints its ratio; CPU seconds show the work where the machine is shared.
//
// The `tesseract` command runs with one OpenMP thread, as every reading of
// ours does: its OpenMP threads spin at each step of the network, and on a
// machine whose cores are busy a page then takes minutes instead of seconds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "bench/ostrane_bench_session.h"
#include "bench/bench_clock.h"
#include "bench/ocr_sheets.h"
#include "ostrane/doc/doc_operations.h"
#include "ostrane/ocr/ocr_commands.h"
#include "ostrane/pdf/engine/open_document.h"
#include "velmo/ocr/languages.h"
#include "velmo/ocr/tesseract_recogniser.h"

namespace {
using ostrane::bench::bench_pdfium;
using ostrane::bench::open_session;
namespace fs = std::filesystem;
using namespace ostrane;
using velmo::bench::median;
using velmo::bench::wall_seconds;

constexpr int kPages = 10;
constexpr int kLayerWords = 2000;
const fs::path kFolder = fs::path(BENCH_BUILD_DIR) / "bench-ostrane-ocr";

// The pages as the engine hands them to ocr_page: 300 dpi, 4.17 pixels a point.
const std::vector<velmo::ocr::OcrPagePicture>& pages() {
  static const auto pictures = [] {
    auto document = velmo::pdfium::load_document(bench_pdfium(), velmo::bench::sheets_pdf(kPages));
    if (!document) throw std::runtime_error(document.error().text);
    std::vector<velmo::ocr::OcrPagePicture> out;
    for (int i = 0; i < kPages; ++i) {
      auto sheet = velmo::bench::scanned_sheet(bench_pdfium(), document->get(), i);
      if (!sheet) throw std::runtime_error(sheet.error());
      out.push_back({std::move(*sheet), 0, 2480.0f / 595.276f, true});
    }
    return out;
  }();
  return pictures;
}

velmo::ocr::TesseractRecogniser make_recogniser() {
  const fs::path& data = velmo::bench::kTessdata;
  return velmo::ocr::TesseractRecogniser(data, velmo::ocr::installed_languages(data, velmo::ocr::kIso639Table), {"en"});
}

void read_page(benchmark::State& state, velmo::ocr::Recogniser& engine, std::size_t page) {
  auto result = ocr::ocr_page_result(engine, pages()[page], std::string("en"), false);
  if (!result) state.SkipWithError(result.error().c_str());
  else benchmark::DoNotOptimize((*result)["words"].size());
}

// One page and the command taken in turns, so both see the same load.
void BM_OcrPageAgainstTesseractCommand(benchmark::State& state) {
  auto engine = make_recogniser();
  read_page(state, engine, 0);  // the English model loaded, as after the first page
  fs::create_directories(kFolder);
  const fs::path png = kFolder / "page.png";
  velmo::bench::write_grey_png(pages()[0].picture, png);
  velmo::bench::TesseractCommand command(png);
  std::vector<double> ratios, ours, theirs;
  for (auto _ : state) {
    const double t0 = wall_seconds();
    read_page(state, engine, 0);
    const double t1 = wall_seconds();
    if (!command.run()) {
      state.SkipWithError("tesseract failed");
      break;
    }
    const double t2 = wall_seconds();
    ours.push_back(t1 - t0);
    theirs.push_back(t2 - t1);
    ratios.push_back((t1 - t0) / (t2 - t1));
  }
  state.counters["ocr_page_s"] = median(ours);
  state.counters["tesseract_s"] = median(theirs);
  state.counters["ratio_to_tesseract"] = median(ratios);
}
BENCHMARK(BM_OcrPageAgainstTesseractCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Processor seconds of this process, and of its waited-for children.
double process_cpu_seconds() { return velmo::bench::cpu_seconds(RUSAGE_SELF); }
double children_cpu_seconds() { return velmo::bench::cpu_seconds(RUSAGE_CHILDREN); }

// The `tesseract` command on each page, all at once: the same work as ours,
// given the same share of the machine.
class CommandsAtOnce {
 public:
  CommandsAtOnce() {
    fs::create_directories(kFolder);
    for (std::size_t i = 0; i < kPages; ++i) {
      const fs::path png = kFolder / fmt::format("page-{}.png", i);
      velmo::bench::write_grey_png(pages()[i].picture, png);
      commands_.emplace_back(png);
    }
  }

  bool run() {
    std::vector<pid_t> running;
    for (auto& command : commands_)
      if (const pid_t pid = command.start()) running.push_back(pid);
    bool all_read = running.size() == commands_.size();
    for (const pid_t pid : running) all_read = velmo::bench::TesseractCommand::succeeded(pid) && all_read;
    return all_read;
  }

 private:
  std::vector<velmo::bench::TesseractCommand> commands_;
};

// Ten ocr_page calls at once on the shared recogniser (one engine per thread),
// against ⌈pages ÷ cores⌉ × one page's time measured just before: one page
// alone, read the way every call reads, on one core. Where the machine is
// shared, a process is given a share of the cores however many threads it
// runs, so the wall ratio also measures that share: the ten `tesseract`
// commands at once, taken in the same round, show what the share allows, and
// the processor seconds show whether reading at once costs more work per page.
void BM_TenPagesInParallel(benchmark::State& state) {
  auto engine = make_recogniser();
  read_page(state, engine, 0);
  CommandsAtOnce commands;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<double> ratios, command_ratios, cores_used, command_cores_used, work_ratios, command_work_ratios;
  for (auto _ : state) {
    const double t0 = wall_seconds(), one_cpu0 = velmo::bench::thread_cpu_seconds();
    read_page(state, engine, 1);
    const double one = wall_seconds() - t0, one_cpu = velmo::bench::thread_cpu_seconds() - one_cpu0;

    const double t1 = wall_seconds(), cpu1 = process_cpu_seconds();
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < kPages; ++i) readers.emplace_back([&, i] { read_page(state, engine, i); });
    for (auto& r : readers) r.join();
    const double all = wall_seconds() - t1, all_cpu = process_cpu_seconds() - cpu1;

    const double t2 = wall_seconds(), child2 = children_cpu_seconds();
    if (!commands.run()) {
      state.SkipWithError("tesseract failed");
      break;
    }
    const double theirs = wall_seconds() - t2, theirs_cpu = children_cpu_seconds() - child2;

    const double rounds = std::ceil(static_cast<double>(kPages) / cores);
    ratios.push_back(all / (rounds * one));
    command_ratios.push_back(all / theirs);
    cores_used.push_back(all_cpu / all);
    command_cores_used.push_back(theirs_cpu / theirs);
    work_ratios.push_back(all_cpu / kPages / one_cpu);
    command_work_ratios.push_back(theirs_cpu / kPages / one_cpu);
    state.counters["one_page_s"] = one;
    state.counters["ten_pages_s"] = all;
    state.counters["ten_commands_s"] = theirs;
  }
  state.counters["cores"] = cores;
  state.counters["ratio_to_rounds_x_one_page"] = median(ratios);
  state.counters["ratio_to_ten_commands"] = median(command_ratios);
  state.counters["cores_used"] = median(cores_used);
  state.counters["commands_cores_used"] = median(command_cores_used);
  state.counters["cpu_per_page_to_one_alone"] = median(work_ratios);
  state.counters["commands_cpu_per_page_to_one_alone"] = median(command_work_ratios);
}
BENCHMARK(BM_TenPagesInParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 2,000 words in 80 lines of 25 over an A4 page.
pdf::op::AddOcrText layer_words() {
  velmo::edit::OcrPage page{1, {}};
  for (int i = 0; i < kLayerWords; ++i)
    page.words.push_back({fmt::format("word{}", i), {20.0f + 22.5f * static_cast<float>(i % 25), 20.0f + 10.0f * static_cast<float>(i / 25), 20, 8}});
  return {{page}};
}

void BM_TextLayerOf2000Words(benchmark::State& state) {
  fs::create_directories(kFolder);
  const fs::path blank = kFolder / "blank.pdf";
  std::ofstream(blank, std::ios::binary) << velmo::bench::sheets_pdf(1);
  const pdf::op::AddOcrText words = layer_words();
  auto session = open_session(blank);
  std::vector<double> ratios, ours, theirs;
  for (auto _ : state) {
    const double t0 = wall_seconds();
    auto applied = doc::apply_doc_op(*session, pdf::DocOp{words});
    const double t1 = wall_seconds();
    if (!applied) {
      state.SkipWithError(applied.error().c_str());
      break;
    }
    // The reference: qpdf reading and rewriting the page with its new layer.
    state.PauseTiming();
    auto saved = velmo::pdfium::save_document(bench_pdfium(), session->handle());
    const fs::path with_layer = kFolder / "layer.pdf";
    std::ofstream(with_layer, std::ios::binary) << *saved;
    state.ResumeTiming();
    const double t2 = wall_seconds();
    const std::string command = fmt::format("qpdf '{}' '{}'", with_layer.string(), (kFolder / "layer-qpdf.pdf").string());
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("qpdf failed");
      break;
    }
    const double t3 = wall_seconds();
    ours.push_back(t1 - t0);
    theirs.push_back(t3 - t2);
    ratios.push_back((t1 - t0) / (t3 - t2));
  }
  state.counters["layer_s"] = median(ours);
  state.counters["qpdf_rewrite_s"] = median(theirs);
  state.counters["ratio_to_qpdf"] = median(ratios);
}
BENCHMARK(BM_TextLayerOf2000Words)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
