// Search through a 300-page text document as the find bar runs it: runs of 20
// pages from the first, each one engine job. Reports the time to the first
// hit and to all hits, for a sheet number found on one page near the middle
// and for a word found many times on every page, and the whole search beside
// pdftotext and grep. The document is written here, in a temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_clock.h"
#include "bench/bench_engine.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/text_commands.h"

namespace {
namespace fs = std::filesystem;
using namespace velmo::pdf;
using namespace velmo::bench;

constexpr int kPages = 300;
constexpr std::uint32_t kRun = 20;

EngineHandle& engine() {
  return velmo::bench::bench_engine(fs::temp_directory_path() / "velmo-bench-undo");
}

// Page i: 50 lines of schedule text; sheet numbers A-1000 + i, so "A-1150"
// stands on page 150 alone.
std::string page_content(int page) {
  std::string content = "BT /F1 9 Tf 40 760 Td 12 TL";
  content += fmt::format(" (SHEET A-{} GROUND FLOOR PLAN) Tj", 1000 + page);
  for (int line = 0; line < 50; ++line)
    content += fmt::format(" (DOOR D{:03}-{:02} timber frame, 900 x 2100, fire rating EI30, hardware set H{}) '", page,
                           line, line % 7);
  return content + " ET";
}

std::string text_document() {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < kPages; ++i) {
    const std::size_t page_no = 4 + 2 * i;
    kids += fmt::format("{} 0 R ", page_no);
    objects.push_back(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents {} 0 R >>",
        page_no + 1));
    const std::string content = page_content(i);
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, kPages);
  return velmo::pdf::testing::pdf_from_objects(objects);
}

// Written once per run and kept until the run ends, for pdftotext to read too.
const fs::path& document_file() {
  static const fs::path path = [] {
    fs::path p = fs::temp_directory_path() / fmt::format("velmo-search-bench-{}.pdf", ::getpid());
    std::ofstream(p, std::ios::binary) << text_document();
    std::atexit([] { fs::remove(document_file()); });
    return p;
  }();
  return path;
}

DocId document() {
  static DocId id = [] {
    auto opened = engine_open(engine(), document_file().string(), std::nullopt);
    if (!opened) throw std::runtime_error(opened.error());
    return static_cast<DocId>(opened->id);
  }();
  return id;
}

// Runs from page 0 until a run brings a hit (first) or the last page is
// searched (all); the hit count goes into the report.
void Search(benchmark::State& state, const char* query, bool stop_at_first) {
  const DocId doc = document();
  std::size_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (std::uint32_t from = 0; from < kPages;) {
      auto run = search(engine(), doc, {query, from, kRun, false, false});
      if (!run) throw std::runtime_error(run.error());
      hits += (*run)["hits"].size();
      from = (*run)["next"];
      if (stop_at_first && hits > 0) break;
    }
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK_CAPTURE(Search, first_hit_sheet_number, "a-1150", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, all_hits_sheet_number, "a-1150", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, first_hit_common_word, "door", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, all_hits_common_word, "door", false)->Unit(benchmark::kMillisecond);

// The whole document searched, hits with their boxes and context, as the find
// bar runs it and as one call, beside `pdftotext file - | grep -ci word` in the
// same iteration (target: ratio at most 1.0), in wall-clock and processor time. "h3" stands on 7 lines of each
// page, so grep's line count is the hit count.
void SearchAgainstPdftotext(benchmark::State& state, std::uint32_t run) {
  const DocId doc = document();
  const std::string command = fmt::format("pdftotext '{}' - | grep -ci h3", document_file().string());
  double ours_s = 0, theirs_s = 0, ours_cpu = 0, theirs_cpu = 0;
  std::size_t hits = 0;
  long grep_count = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpu = own_cpu_seconds();
    hits = 0;
    for (std::uint32_t from = 0; from < kPages;) {
      auto found = search(engine(), doc, {"h3", from, run, false, false});
      if (!found) return state.SkipWithError(found.error().c_str());
      hits += (*found)["hits"].size();
      from = (*found)["next"];
    }
    ours_s += seconds_since(start);
    ours_cpu += own_cpu_seconds() - cpu;
    start = std::chrono::steady_clock::now();
    cpu = children_cpu_seconds();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe || std::fscanf(pipe, "%ld", &grep_count) != 1) return state.SkipWithError("pdftotext | grep failed");
    ::pclose(pipe);
    theirs_s += seconds_since(start);
    theirs_cpu += children_cpu_seconds() - cpu;
  }
  if (hits != static_cast<std::size_t>(grep_count))
    state.SkipWithError(fmt::format("{} hits, grep counts {}", hits, grep_count).c_str());
  const auto n = static_cast<double>(state.iterations());
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["ours_ms"] = ours_s * 1000 / n;
  state.counters["pdftotext_ms"] = theirs_s * 1000 / n;
  state.counters["ratio"] = ours_s / theirs_s;
  state.counters["cpu_ratio"] = ours_cpu / theirs_cpu;
}
BENCHMARK_CAPTURE(SearchAgainstPdftotext, runs_of_20, kRun)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(SearchAgainstPdftotext, one_call, kPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
