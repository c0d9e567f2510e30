// The PDF editor's engine: scrolling, first renders, saves and the memory of
// the largest render, each against a reference measured in the same run.
//
// Scroll2000Pages: a 2,000-page document scrolled in bursts: each burst
//   declares the five visible pages (set_wanted) and asks for them, 300
//   main-view renders in all, while thumbnails keep the slow lane busy. The
//   counters: skipped_share (renders answered "skipped"), p95_wait_ms (the
//   wait of a main-view render that was drawn, from sending to answer) and
//   p95_slow_in_way (that wait, less the main-view renders queued ahead of it
//   and its own drawing, in slow requests; target: at most 1).
// FirstRender/<sheet|text>: opening a 36 × 24 in CAD-like sheet, or a
//   1,000-page text document, and rendering its first page 1600 pixels wide,
//   over `mutool draw`'s own in-process time (-stm) for the same page at the
//   same width (target: vs_mutool at most 1.0).
// PlainSave100MB: a save in place over cp + sync of the same file (target
//   vs_cp_sync at most 1.5), the median of seven rounds taken in turns, with
//   the lowest and highest round. ProtectOptimise200MB: a protected, optimised
//   save of a 200 MB scan over the qpdf command line doing the same (target
//   vs_qpdf at most 1.1; three rounds in turns, with their spread).
//   SavesInARow: 25 saves of one path.
// RenderAtClamp: the peak memory a render at 8000 × 8000 adds, over the
//   bitmap's own size (target: under 2).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_clock.h"
#include "bench/bench_pdfs.h"
#include "ostrane/doc/save.h"
#include "ostrane/pdf/engine.h"
#include "ostrane/pdf/engine/open_document.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace {
namespace fs = std::filesystem;
using namespace ostrane::pdf;
using Clock = std::chrono::steady_clock;

fs::path bench_dir() {
  fs::path dir = fs::path(BENCH_BUILD_DIR) / "ostrane-engine-bench";
  fs::create_directories(dir);
  return dir;
}

// Pages with the given size and content streams; written once per name.
fs::path pdf_file(const std::string& name, std::size_t pages, float w, float h,
                  const std::function<std::string(std::size_t)>& content, const std::string& resources = "") {
  const fs::path file = bench_dir() / name;
  if (!fs::exists(file)) velmo::bench::write_pages_pdf(file, pages, w, h, content, resources);
  return file;
}

std::string text_page(std::size_t i) {
  std::string out = "BT /F1 10 Tf 12 TL 50 760 Td\n";
  for (int line = 0; line < 55; ++line) out += fmt::format("(Page {} line {}: the quick brown fox jumps over the lazy dog.) '\n", i + 1, line);
  return out + "ET";
}

std::string cad_sheet(std::size_t) {
  std::string out = "0.4 w\n";
  for (int i = 0; i < 60000; ++i)
    out += fmt::format("{} {} m {} {} l S\n", (i * 37) % 2592, (i * 91) % 1728, (i * 53 + 400) % 2592, (i * 17 + 300) % 1728);
  out += "BT /F1 8 Tf\n";
  for (int i = 0; i < 800; ++i) out += fmt::format("1 0 0 1 {} {} Tm (DIM {}) Tj\n", (i * 131) % 2500, (i * 71) % 1700, i);
  return out + "ET";
}

std::shared_ptr<EngineHandle> engine() {
  static auto handle = [] {
    auto started = start_engine({fs::path(BENCH_BUILD_DIR) / "pdfium", bench_dir() / "versions", fs::path("/usr/bin/qpdf")});
    if (!started) throw std::runtime_error(started.error());
    return *started;
  }();
  return handle;
}

DocState open_doc(const fs::path& file) {
  auto opened = engine_open(*engine(), file, std::nullopt);
  if (!opened) throw std::runtime_error(opened.error());
  return *opened;
}

velmo::pdf::ReplyReceiver<Bytes> send_render(DocId doc, PageUid uid, std::uint32_t width, bool thumb) {
  auto [sender, receiver] = velmo::pdf::make_reply_slot<Bytes>();
  engine()->send(request::Render{doc, uid, width, thumb, Clock::now(), std::move(sender)});
  return std::move(receiver);
}

void Scroll2000Pages(benchmark::State& state) {
  const DocState doc = open_doc(pdf_file("scroll-2000.pdf", 2000, 612, 792, text_page));
  double skipped = 0, renders = 0, slow = 0, main = 0;
  std::vector<double> in_the_way;
  std::vector<double> waits;
  for (auto _ : state) {
    // One slow request and one main-view render alone, for the yardsticks.
    auto t0 = Clock::now();
    (void)send_render(doc.id, 1, 1200, true).wait();
    slow = velmo::bench::seconds_since(t0) * 1000;
    t0 = Clock::now();
    (void)send_render(doc.id, 2, 900, false).wait();
    main = velmo::bench::seconds_since(t0) * 1000;
    std::deque<velmo::pdf::ReplyReceiver<Bytes>> thumbs;
    for (int i = 0; i < 200; ++i) thumbs.push_back(send_render(doc.id, static_cast<PageUid>(1 + i * 9), 1200, true));
    struct Pending {
      velmo::pdf::ReplyReceiver<Bytes> reply;
      Clock::time_point sent;
      bool done = false;
    };
    std::vector<Pending> asked;
    // Answers are taken as they come, so each wait ends when its answer does.
    auto collect = [&](int drawn_in_burst) {
      for (Pending& p : asked) {
        if (p.done) continue;
        auto answer = p.reply.wait_until(Clock::now());
        if (!answer) continue;
        p.done = true;
        renders += 1;
        if (!*answer && answer->error() == "skipped") {
          skipped += 1;
          continue;
        }
        const double wait = std::chrono::duration<double, std::milli>(Clock::now() - p.sent).count();
        waits.push_back(wait);
        // Up to the other four pages of its burst may be drawn ahead of it.
        in_the_way.push_back(std::max(0.0, wait - main * (1 + drawn_in_burst)) / std::max(1e-9, slow));
      }
    };
    for (int burst = 0; burst < 60; ++burst) {
      std::vector<PageUid> visible;
      for (int k = 0; k < 5; ++k) visible.push_back(static_cast<PageUid>(1 + burst * 30 + k));
      engine()->wanted().set(doc.id, false, visible);
      for (PageUid uid : visible) asked.push_back({send_render(doc.id, uid, 900, false), Clock::now()});
      // A fling: a new screenful every 10 ms, faster than they can be drawn.
      for (const auto until = Clock::now() + std::chrono::milliseconds(10); Clock::now() < until;) {
        collect(4);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    while (std::ranges::any_of(asked, [](const Pending& p) { return !p.done; })) collect(4);
    for (auto& t : thumbs) (void)t.wait();
  }
  std::sort(waits.begin(), waits.end());
  const double p95 = waits.empty() ? 0 : waits[waits.size() * 95 / 100];
  state.counters["skipped_share"] = skipped / std::max(1.0, renders);
  state.counters["p95_wait_ms"] = p95;
  state.counters["slow_request_ms"] = slow;
  std::sort(in_the_way.begin(), in_the_way.end());
  state.counters["main_render_ms"] = main;
  state.counters["p95_slow_in_way"] = in_the_way.empty() ? 0 : in_the_way[in_the_way.size() * 95 / 100];
}

// mutool's own time for drawing the page, from its -stm report.
double mutool_ms(const fs::path& file, int width) {
  const std::string command =
      fmt::format("mutool draw -stm -o /dev/null -F png -w {} '{}' 1 2>&1", width, file.string());
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(R"(total (\d+)ms)"))) return 0;
  return std::stod(m[1]);
}

void FirstRender(benchmark::State& state, bool sheet) {
  const fs::path file = sheet ? pdf_file("sheet-36x24.pdf", 1, 2592, 1728, cad_sheet)
                              : pdf_file("text-1000.pdf", 1000, 612, 792, text_page);
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const DocState doc = open_doc(file);
    auto bitmap = send_render(doc.id, 1, 1600, false).wait();
    const double ours = velmo::bench::seconds_since(t0) * 1000;
    close_doc(*engine(), doc.id);
    if (!bitmap) state.SkipWithError(bitmap.error().c_str());
    ratios.push_back(ours / std::max(1.0, mutool_ms(file, 1600)));
  }
  state.counters["vs_mutool"] = velmo::bench::median(ratios);
}

// A scan-like file of `count` pictures of `each` bytes, written once per name.
fs::path pictures_file(const std::string& name, int count, std::size_t each) {
  const fs::path file = bench_dir() / name;
  if (!fs::exists(file)) velmo::bench::write_scan_pdf(file, count, each);
  return file;
}

// The lowest and highest of the rounds' ratios beside their median: the
// machine these run on is shared, and one round can land on a busy moment.
void note_spread(benchmark::State& state, const std::string& name, const std::vector<double>& ratios) {
  if (ratios.empty()) return;
  state.counters[name + "_lowest"] = *std::ranges::min_element(ratios);
  state.counters[name + "_highest"] = *std::ranges::max_element(ratios);
}

double cp_sync_seconds(const fs::path& file) {
  const fs::path copy = file.string() + ".copy";
  const auto t0 = Clock::now();
  std::system(fmt::format("cp '{}' '{}' && sync '{}'", file.string(), copy.string(), copy.string()).c_str());
  const double s = velmo::bench::seconds_since(t0);
  fs::remove(copy);
  return s;
}

EngineResult<DocState> save(DocId doc) { return engine_save(*engine(), doc, std::nullopt, false, true); }

void PlainSave100MB(benchmark::State& state) {
  const fs::path file = pictures_file("plain-100mb.pdf", 50, 2u << 20);
  const DocState doc = open_doc(file);
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (auto saved = save(doc.id); !saved) state.SkipWithError(saved.error().c_str());
    const double ours = velmo::bench::seconds_since(t0);
    ratios.push_back(ours / cp_sync_seconds(file));
  }
  state.counters["vs_cp_sync"] = velmo::bench::median(ratios);
  note_spread(state, "vs_cp_sync", ratios);
}

// The protection and the optimise choice are set on the session, as the
// edits will set them, by serving the requests on this thread (the engine
// thread is idle meanwhile: PDFium is never used by two threads at once).
void ProtectOptimise200MB(benchmark::State& state) {
  const fs::path file = pictures_file("scan-200mb.pdf", 50, 4u << 20);
  const fs::path ours_file = bench_dir() / "scan-ours.pdf";
  fs::copy_file(file, ours_file, fs::copy_options::overwrite_existing);
  auto pdfium = velmo::pdfium::Pdfium::load(fs::path(BENCH_BUILD_DIR) / "pdfium");
  if (!pdfium) throw std::runtime_error(pdfium.error());
  Engine local(*pdfium, bench_dir() / "versions", fs::path("/usr/bin/qpdf"), std::make_shared<WantedPages>());
  auto opened = open_document(local, ours_file, std::nullopt);
  if (!opened) throw std::runtime_error(opened.error());
  DocSession& session = **find_doc(local, opened->id);
  session.save.security.kind = SecurityPlan::Kind::set;
  session.save.security.value = Security{"u", "o", false, true, true, true, true};
  session.save.optimize = Optimize{false};
  std::vector<double> ratios;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto saved = ostrane::doc::save_pdf(session, {bench_dir() / "scan-protected.pdf", true, true}, local.versions_dir, local.qpdf);
    const double ours = velmo::bench::seconds_since(t0);
    if (!saved) state.SkipWithError(saved.error().c_str());
    t0 = Clock::now();
    std::system(fmt::format("qpdf --object-streams=generate --compress-streams=y --recompress-flate --compression-level=9 "
                            "--remove-unreferenced-resources=yes --encrypt u o 256 --print=none -- '{}' '{}.qpdf'",
                            file.string(), file.string())
                    .c_str());
    ratios.push_back(ours / velmo::bench::seconds_since(t0));
  }
  state.counters["vs_qpdf"] = velmo::bench::median(ratios);
  note_spread(state, "vs_qpdf", ratios);
}

void SavesInARow(benchmark::State& state) {
  const fs::path file = pdf_file("row.pdf", 50, 612, 792, text_page);
  const DocState doc = open_doc(file);
  for (auto _ : state)
    for (int i = 0; i < 25; ++i)
      if (auto saved = save(doc.id); !saved) state.SkipWithError(saved.error().c_str());
}

long max_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void RenderAtClamp(benchmark::State& state) {
  const fs::path file = pdf_file("square.pdf", 1, 1000, 1000, [](std::size_t) { return std::string("0 0 1 rg 100 100 800 800 re f"); });
  const DocState doc = open_doc(file);
  double ratio = 0;
  for (auto _ : state) {
    const long before = max_rss_kb();
    auto bitmap = send_render(doc.id, 1, 100000, false).wait();
    if (!bitmap) state.SkipWithError(bitmap.error().c_str());
    const double bitmap_kb = 8000.0 * 8000 * 4 / 1024;
    ratio = static_cast<double>(max_rss_kb() - before) / bitmap_kb;
  }
  state.counters["peak_over_bitmap"] = ratio;
}

}  // namespace

BENCHMARK(Scroll2000Pages)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstRender, sheet, true)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstRender, text, false)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainSave100MB)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(ProtectOptimise200MB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SavesInARow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderAtClamp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
