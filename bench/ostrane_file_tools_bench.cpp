// The editor's file tools against the command-line tools doing the same
// work, measured in the same run.
//
// Combine100Files: 100 three-page PDFs combined into one new document and
//   saved, over `qpdf --empty --pages … -- out.pdf` (target vs_qpdf at most 1.2).
// OptimisePreview100MB: the size preview of a 100 MB scan, over the qpdf
//   command line with the same options (target vs_qpdf at most 1.1); and
//   fast_lane_blocked_ms, how long a document-state request sent right after
//   the preview waits on the engine thread.
// ExportPng100Pages: 100 pages exported as 150 dpi PNG files, over
//   `pdftoppm -png -r 150` (target vs_pdftoppm at most 1.0; the pictures are
//   encoded on the other cores). ExportPngA1Sheets: the same for ten A1
//   sheets of line work, with the files' size over pdftoppm's
//   (size_vs_pdftoppm, target at most 1.1: ours are RGBA, poppler's RGB).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_clock.h"
#include "bench/bench_pdfium.h"
#include "bench/bench_pdfs.h"
#include "ostrane/doc/exports.h"
#include "ostrane/doc/save.h"
#include "ostrane/pdf/engine.h"
#include "ostrane/pdf/engine/new_documents.h"
#include "ostrane/pdf/engine/open_document.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace {
namespace fs = std::filesystem;
using namespace ostrane::pdf;
using Clock = std::chrono::steady_clock;

fs::path bench_dir() {
  fs::path dir = fs::path(BENCH_BUILD_DIR) / "ostrane-file-tools-bench";
  fs::create_directories(dir);
  return dir;
}

// A note page of a drawing register.
std::string register_page(std::size_t i) {
  std::string data = "BT /F1 10 Tf 12 TL 50 760 Td\n";
  for (int line = 0; line < 50; ++line)
    data += fmt::format("(Sheet {} note {}: verify the dimensions against the schedule.) '\n", i + 1, line);
  return data + "ET\n0 0 1 RG 4 w 40 40 515 300 re S";
}

// `pages` register pages on A4, written once per name.
fs::path text_pdf(const std::string& name, std::size_t pages) {
  const fs::path file = bench_dir() / name;
  if (!fs::exists(file)) velmo::bench::write_pages_pdf(file, pages, 595, 842, register_page);
  return file;
}

// An A1 sheet of line work: a fine grid, walls, hatched rooms with their
// names, a red revision cloud.
std::string a1_sheet_page(std::size_t i) {
  std::string data = "0.3 w 0.6 G\n";
  for (int x = 40; x < 2344; x += 24) data += fmt::format("{} 40 m {} 1644 l\n", x, x);
  for (int y = 40; y < 1644; y += 24) data += fmt::format("40 {} m 2344 {} l\n", y, y);
  data += "S\n2 w 0 G\n";
  for (int room = 0; room < 40; ++room) {
    const int x = 100 + room % 8 * 270, y = 120 + room / 8 * 300;
    data += fmt::format("{} {} 240 260 re S\n0.4 w\n", x, y);
    for (int k = 10 + static_cast<int>(i % 5); k < 240; k += 14) data += fmt::format("{} {} m {} {} l\n", x + k, y, x, y + k);
    data += fmt::format("S 2 w BT /F1 14 Tf {} {} Td (ROOM {}{:02}) Tj ET\n", x + 60, y + 200, i + 1, room);
  }
  const int cx = 300 + static_cast<int>(i % 6) * 330;
  return data + fmt::format("1 0 0 RG 1.5 w {} 1500 m {} 1560 {} 1560 {} 1500 c S\n", cx - 80, cx - 80, cx + 80, cx + 80);
}

// `sheets` A1 sheets, written once per name.
fs::path sheets_pdf(const std::string& name, std::size_t sheets) {
  const fs::path file = bench_dir() / name;
  if (!fs::exists(file)) velmo::bench::write_pages_pdf(file, sheets, 2384, 1684, a1_sheet_page);
  return file;
}

std::uintmax_t folder_bytes(const fs::path& dir) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(dir)) bytes += entry.file_size();
  return bytes;
}

double run_seconds(const std::string& command) {
  const auto t0 = Clock::now();
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  return velmo::bench::seconds_since(t0);
}

void Combine100Files(benchmark::State& state) {
  std::vector<fs::path> files;
  std::string quoted;
  for (int i = 0; i < 100; ++i) {
    files.push_back(text_pdf(fmt::format("part-{:03}.pdf", i), 3));
    quoted += fmt::format(" '{}'", files.back().string());
  }
  Engine engine(velmo::bench::bench_pdfium(), bench_dir() / "versions", fs::path("/usr/bin/qpdf"), std::make_shared<WantedPages>());
  std::vector<double> ratios;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto combined = combine_documents(engine, files);
    if (!combined) {
      state.SkipWithError(combined.error().c_str());
      return;
    }
    auto saved = ostrane::doc::save_pdf(**find_doc(engine, combined->id), {bench_dir() / "combined.pdf", false, true},
                                        engine.versions_dir, engine.qpdf);
    const double ours = velmo::bench::seconds_since(t0);
    if (!saved) state.SkipWithError(saved.error().c_str());
    remove_doc(engine, combined->id);
    const double qpdf = run_seconds(fmt::format("qpdf --empty --pages{} -- '{}'", quoted,
                                                (bench_dir() / "combined-qpdf.pdf").string()));
    ratios.push_back(ours / qpdf);
  }
  state.counters["vs_qpdf"] = velmo::bench::median(ratios);
}

void OptimisePreview100MB(benchmark::State& state) {
  const fs::path file = bench_dir() / "scan-100mb.pdf";
  if (!fs::exists(file)) velmo::bench::write_scan_pdf(file, 50, 2u << 20);
  auto started = start_engine({fs::path(BENCH_BUILD_DIR) / "pdfium", bench_dir() / "versions", fs::path("/usr/bin/qpdf")});
  if (!started) throw std::runtime_error(started.error());
  EngineHandle& engine = **started;
  auto opened = engine_open(engine, file, std::nullopt);
  if (!opened) throw std::runtime_error(opened.error());
  std::vector<double> ratios, blocked;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto [sender, receiver] = velmo::pdf::make_reply_slot<SizePreview>();
    engine.send(request::OptimizePreview{opened->id, false, std::nullopt, std::move(sender)});
    const auto asked = Clock::now();
    (void)engine.call<DocState>([&](Reply<DocState> r) { return EngineRequest(request::State{opened->id, std::move(r)}); });
    blocked.push_back(velmo::bench::seconds_since(asked) * 1000);
    auto sizes = receiver.wait();
    const double ours = velmo::bench::seconds_since(t0);
    if (!sizes) state.SkipWithError(sizes.error().c_str());
    const double qpdf = run_seconds(fmt::format(
        "qpdf --object-streams=generate --compress-streams=y --recompress-flate --compression-level=9 "
        "--remove-unreferenced-resources=yes '{}' '{}'",
        file.string(), (bench_dir() / "scan-qpdf.pdf").string()));
    ratios.push_back(ours / qpdf);
  }
  state.counters["vs_qpdf"] = velmo::bench::median(ratios);
  state.counters["fast_lane_blocked_ms"] = velmo::bench::median(blocked);
}

// The editor's RGBA PNGs beside pdftoppm's RGB ones: time and the files' size.
void ExportPng(benchmark::State& state, const fs::path& file) {
  Engine engine(velmo::bench::bench_pdfium(), bench_dir() / "versions", fs::path("/usr/bin/qpdf"), std::make_shared<WantedPages>());
  auto opened = open_document(engine, file, std::nullopt);
  if (!opened) throw std::runtime_error(opened.error());
  std::vector<PageUid> uids;
  for (const PageInfo& page : opened->pages) uids.push_back(page.uid);
  std::vector<double> ratios, size_ratios;
  for (auto _ : state) {
    const fs::path ours_dir = bench_dir() / "png-ours";
    const fs::path theirs_dir = bench_dir() / "png-pdftoppm";
    fs::remove_all(ours_dir);
    fs::remove_all(theirs_dir);
    fs::create_directories(theirs_dir);
    const auto t0 = Clock::now();
    auto count = ostrane::doc::export_page_images(**find_doc(engine, opened->id), uids, ours_dir, "png", 150);
    const double ours = velmo::bench::seconds_since(t0);
    if (!count) state.SkipWithError(count.error().c_str());
    const double poppler =
        run_seconds(fmt::format("pdftoppm -png -r 150 '{}' '{}'", file.string(), (theirs_dir / "page").string()));
    ratios.push_back(ours / poppler);
    size_ratios.push_back(static_cast<double>(folder_bytes(ours_dir)) / static_cast<double>(folder_bytes(theirs_dir)));
  }
  state.counters["vs_pdftoppm"] = velmo::bench::median(ratios);
  state.counters["size_vs_pdftoppm"] = velmo::bench::median(size_ratios);
}

void ExportPng100Pages(benchmark::State& state) { ExportPng(state, text_pdf("register-100.pdf", 100)); }
// Target: size_vs_pdftoppm at most 1.1, vs_pdftoppm under 1.
void ExportPngA1Sheets(benchmark::State& state) { ExportPng(state, sheets_pdf("a1-sheets-10.pdf", 10)); }

}  // namespace

BENCHMARK(Combine100Files)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(OptimisePreview100MB)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportPng100Pages)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportPngA1Sheets)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
