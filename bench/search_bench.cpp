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
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_clock.h"
#include "bench/bench_engine.h"
#include "bench/schedule_document.h"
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

std::string text_document() { return velmo::bench::schedule_document(kPages); }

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
// bar runs it and as one call, beside `pdftotext file - | grep -ci word`:
// seven rounds, ours and theirs in turns so both see the same load, and the
// medians of the rounds (target: ratio at most 1.0), in wall-clock and in
// processor time (the search's child processes counted as ours). "h3" stands
// on 7 lines of each page and "door" on all 50, so grep's line count is the
// hit count.
constexpr int kRounds = 7;

struct Round {
  double seconds = 0, cpu = 0;
};

// Hits in a search answer's text: each has one "page" member, and a quote
// inside a text is escaped, so the member's name appears nowhere else.
std::size_t hits_in(const std::string& answer) {
  std::size_t hits = 0;
  for (std::size_t at = answer.find("\"page\":"); at != std::string::npos; at = answer.find("\"page\":", at + 1)) ++hits;
  return hits;
}

// Where the next run starts: the answer's "next".
std::uint32_t next_in(const std::string& answer) {
  const std::size_t at = answer.rfind("\"next\":");
  return at == std::string::npos ? kPages : static_cast<std::uint32_t>(std::stoul(answer.substr(at + 7)));
}

// The whole document searched as the page asks: each run's answer as the
// JSON text the command sends.
std::expected<std::size_t, std::string> search_all(DocId doc, const char* word, std::uint32_t run, Round& round) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = own_cpu_seconds() + children_cpu_seconds();
  std::size_t hits = 0;
  for (std::uint32_t from = 0; from < kPages;) {
    auto found = search_text(engine(), doc, {word, from, run, false, false});
    if (!found) return std::unexpected(found.error());
    hits += hits_in(*found);
    from = next_in(*found);
  }
  round = {seconds_since(start), own_cpu_seconds() + children_cpu_seconds() - cpu};
  return hits;
}

std::expected<long, std::string> pdftotext_grep(const char* word, Round& round) {
  const std::string command = fmt::format("pdftotext '{}' - | grep -ci {}", document_file().string(), word);
  const auto start = std::chrono::steady_clock::now();
  const double cpu = children_cpu_seconds();
  long count = 0;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::unexpected("pdftotext | grep failed");
  const bool read = std::fscanf(pipe, "%ld", &count) == 1;
  ::pclose(pipe);
  if (!read) return std::unexpected("pdftotext | grep failed");
  round = {seconds_since(start), children_cpu_seconds() - cpu};
  return count;
}

void SearchAgainstPdftotext(benchmark::State& state, const char* word, std::uint32_t run) {
  const DocId doc = document();
  std::vector<double> ratios, cpu_ratios, ours_ms, theirs_ms;
  std::size_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      Round ours, theirs;
      auto found = search_all(doc, word, run, ours);
      if (!found) return state.SkipWithError(found.error().c_str());
      auto counted = pdftotext_grep(word, theirs);
      if (!counted) return state.SkipWithError(counted.error().c_str());
      if (*found != static_cast<std::size_t>(*counted))
        return state.SkipWithError(fmt::format("{} hits, grep counts {}", *found, *counted).c_str());
      hits = *found;
      ratios.push_back(ours.seconds / theirs.seconds);
      cpu_ratios.push_back(ours.cpu / theirs.cpu);
      ours_ms.push_back(ours.seconds * 1000);
      theirs_ms.push_back(theirs.seconds * 1000);
    }
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["ours_ms"] = median(ours_ms);
  state.counters["pdftotext_ms"] = median(theirs_ms);
  state.counters["ratio"] = median(ratios);
  state.counters["cpu_ratio"] = median(cpu_ratios);
}
BENCHMARK_CAPTURE(SearchAgainstPdftotext, runs_of_20, "h3", kRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(SearchAgainstPdftotext, one_call, "h3", kPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// "door" stands once on each of the 50 lines of every page: 15,000 hits.
BENCHMARK_CAPTURE(SearchAgainstPdftotext, common_word_runs_of_20, "door", kRun)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(SearchAgainstPdftotext, common_word_one_call, "door", kPages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
