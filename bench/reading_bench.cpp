// The editor's reading requests on long text documents, each beside a
// command-line tool doing the same work in the same run:
// - find_text over 1,000 pages in the find bar's runs of 40 pages: the time to
//   the first hit and to all hits, against `pdftotext file - | grep -c`
//   (target: all hits within 1.0 × the pipe); and every hit of a common word
//   (15,000 of them on 300 pages) in runs of 40 and in one call, each run's
//   answer written as its JSON text, against the same pipe;
// - the word count of 1,000 pages, against `pdftotext file - | wc -w`; and the
//   waits of main-view renders sent to the engine while it counts, against
//   the same renders with the engine idle (p50 and p95);
// - comparing two 500-page documents (about 250,000 words) and two 1,000-page
//   ones word by word, with the memory it takes, against `git diff --no-index
//   --word-diff` of their pdftotext output.
// The documents are written here, in the temporary folder.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_clock.h"
#include "bench/schedule_document.h"
#include "ostrane/doc/doc_compare.h"
#include "ostrane/pdf/engine.h"
#include "ostrane/text/find_text.h"
#include "ostrane/text/word_count.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace {
namespace fs = std::filesystem;
using velmo::bench::median;
using velmo::bench::seconds_since;

constexpr int kRounds = 5;

const velmo::pdfium::Pdfium& pdfium() {
  static const velmo::pdfium::Pdfium* pdf = [] {
    auto loaded = velmo::pdfium::Pdfium::load(fs::path(BENCH_BUILD_DIR) / "pdfium");
    if (!loaded) throw std::runtime_error(loaded.error());
    return new velmo::pdfium::Pdfium(std::move(*loaded));
  }();
  return *pdf;
}


struct BenchDoc {
  fs::path path;
  velmo::pdfium::Document document;
  std::vector<std::uint32_t> uids;
};

BenchDoc& bench_doc(int pages, bool edit) {
  static std::map<std::pair<int, bool>, BenchDoc> docs;
  auto found = docs.find({pages, edit});
  if (found != docs.end()) return found->second;
  const fs::path path = fs::temp_directory_path() / fmt::format("ostrane-reading-{}-{}-{}.pdf", ::getpid(), pages, edit);
  const std::string bytes = velmo::bench::schedule_document(pages, edit);
  std::ofstream(path, std::ios::binary) << bytes;
  auto document = velmo::pdfium::load_document(pdfium(), bytes);
  if (!document) throw std::runtime_error("bench document does not load");
  std::vector<std::uint32_t> uids;
  for (int i = 0; i < pages; ++i) uids.push_back(static_cast<std::uint32_t>(i + 1));
  return docs.emplace(std::pair{pages, edit}, BenchDoc{path, std::move(*document), std::move(uids)}).first->second;
}

// The first number a shell pipe prints, and how long it took.
long pipe_number(const std::string& command, double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  long value = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    if (std::fscanf(pipe, "%ld", &value) != 1) value = -1;
    ::pclose(pipe);
  }
  seconds = seconds_since(start);
  return value;
}

// Hits up to the first one (first) or over the whole document, in runs of 40,
// as the engine serves the find bar: one request after another, the searching
// children kept from run to run.
// Each run's answer is written as the JSON text the command sends.
std::size_t find_all(const BenchDoc& doc, bool stop_at_first, const std::string& word = "h3", std::uint32_t pages = 40) {
  std::size_t hits = 0;
  std::optional<velmo::pdf::SearchWorkers> workers;
  std::uint64_t jobs = 0;
  for (std::uint32_t from = 0; from < doc.uids.size();) {
    auto run = ostrane::text::find_text_hits(pdfium(), doc.document.get(), doc.uids, {word, false, false, from, pages},
                                             workers, ++jobs);
    if (!run) throw std::runtime_error(run.error());
    benchmark::DoNotOptimize(ostrane::text::find_result_text(*run));
    hits += run->hits.size();
    from = run->next;
    if (stop_at_first && hits > 0) break;
  }
  return hits;
}

// Every hit of `word` in runs of `pages` pages against the pipe, in rounds
// taken in turns; with `first_hit`, also the time to the first hit.
void FindAgainstPipe(benchmark::State& state, int doc_pages, const std::string& word, std::uint32_t pages,
                     bool first_hit) {
  const BenchDoc& doc = bench_doc(doc_pages, false);
  std::vector<double> first_ms, all_ms, theirs_ms, ratios;
  std::size_t hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      auto start = std::chrono::steady_clock::now();
      if (first_hit) {
        find_all(doc, true, word, pages);
        first_ms.push_back(seconds_since(start) * 1000);
        start = std::chrono::steady_clock::now();
      }
      hits = find_all(doc, false, word, pages);
      const double ours = seconds_since(start);
      double theirs = 0;
      const long counted = pipe_number(fmt::format("pdftotext '{}' - | grep -ci {}", doc.path.string(), word), theirs);
      if (counted != static_cast<long>(hits))
        return state.SkipWithError(fmt::format("{} hits, grep counts {}", hits, counted).c_str());
      all_ms.push_back(ours * 1000);
      theirs_ms.push_back(theirs * 1000);
      ratios.push_back(ours / theirs);
    }
  }
  state.counters["hits"] = static_cast<double>(hits);
  if (first_hit) state.counters["first_hit_ms"] = median(first_ms);
  state.counters["all_hits_ms"] = median(all_ms);
  state.counters["pdftotext_grep_ms"] = median(theirs_ms);
  state.counters["ratio"] = median(ratios);
}

void FindText(benchmark::State& state) { FindAgainstPipe(state, 1000, "h3", 40, true); }
BENCHMARK(FindText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Every hit of "door", on each of the 50 lines of all 300 pages (15,000
// hits), in runs of `pages` pages, against the pipe (target: ratio at most 1.0).
void FindCommonWord(benchmark::State& state, std::uint32_t pages) { FindAgainstPipe(state, 300, "door", pages, false); }
BENCHMARK_CAPTURE(FindCommonWord, runs_of_40, 40)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(FindCommonWord, one_call, 300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void WordCount(benchmark::State& state) {
  const BenchDoc& doc = bench_doc(1000, false);
  std::vector<double> ours_ms, theirs_ms, ratios;
  std::uint64_t words = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      const auto start = std::chrono::steady_clock::now();
      auto counted = ostrane::text::count_doc_words(pdfium(), doc.document.get());
      if (!counted) return state.SkipWithError(counted.error().c_str());
      words = *counted;
      const double ours = seconds_since(start);
      double theirs = 0;
      pipe_number(fmt::format("pdftotext '{}' - | wc -w", doc.path.string()), theirs);
      ours_ms.push_back(ours * 1000);
      theirs_ms.push_back(theirs * 1000);
      ratios.push_back(ours / theirs);
    }
  }
  state.counters["words"] = static_cast<double>(words);
  state.counters["ours_ms"] = median(ours_ms);
  state.counters["pdftotext_wc_ms"] = median(theirs_ms);
  state.counters["ratio"] = median(ratios);
}
BENCHMARK(WordCount)->Name("WordCount/alone")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

namespace engine = ostrane::pdf;

engine::EngineHandle& bench_engine() {
  static auto* handle = [] {
    const fs::path versions = fs::temp_directory_path() / fmt::format("ostrane-reading-{}-versions", ::getpid());
    auto started = engine::start_engine({fs::path(BENCH_BUILD_DIR) / "pdfium", versions, fs::path("/usr/bin/qpdf")});
    if (!started) throw std::runtime_error(started.error());
    return new std::shared_ptr<engine::EngineHandle>(*started);
  }();
  return **handle;
}

// One main-view render, sent on the fast lane and waited for: its wait in ms.
double render_wait_ms(engine::DocId doc, engine::PageUid uid) {
  const auto sent = std::chrono::steady_clock::now();
  auto drawn = bench_engine().call<engine::Bytes>([&](engine::Reply<engine::Bytes> r) {
    return engine::EngineRequest(engine::request::Render{doc, uid, 900, false, sent, std::move(r)});
  });
  if (!drawn) throw std::runtime_error(drawn.error());
  return seconds_since(sent) * 1000;
}

double percentile(std::vector<double> values, int p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * p / 100)];
}

// Main-view renders on the engine thread, one after another, first with the
// engine idle, then while the slow lane counts the words of 1,000 pages: the
// renders' waits in both cases, from the same run. Only renders answered
// before the count are taken as "during"; how many that was is reported.
void WordCountWithRenders(benchmark::State& state) {
  const BenchDoc& doc = bench_doc(1000, false);
  auto opened = engine::engine_open(bench_engine(), doc.path, std::nullopt);
  if (!opened) return state.SkipWithError(opened.error().c_str());
  constexpr int kRenders = 20;
  std::vector<double> idle_ms, during_ms, count_ms;
  std::uint64_t words = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      for (int k = 0; k < kRenders; ++k)
        idle_ms.push_back(render_wait_ms(opened->id, static_cast<engine::PageUid>(1 + k * 50 + round)));
      auto [sender, count] = velmo::pdf::make_reply_slot<std::uint64_t>();
      const auto count_start = std::chrono::steady_clock::now();
      bench_engine().send(engine::request::WordCount{opened->id, std::move(sender)});
      std::optional<velmo::pdf::EngineResult<std::uint64_t>> counted;
      for (int k = 0; k < kRenders; ++k) {
        const double wait = render_wait_ms(opened->id, static_cast<engine::PageUid>(1 + k * 50 + round));
        if (!counted) counted = count.wait_until(std::chrono::steady_clock::now());
        if (counted) break;
        during_ms.push_back(wait);
      }
      if (!counted) counted = count.wait();
      count_ms.push_back(seconds_since(count_start) * 1000);
      if (!*counted) return state.SkipWithError(counted->error().c_str());
      words = **counted;
    }
  }
  state.counters["words"] = static_cast<double>(words);
  state.counters["count_ms"] = median(count_ms);
  state.counters["renders_during_count"] = static_cast<double>(during_ms.size());
  state.counters["idle_p50_ms"] = percentile(idle_ms, 50);
  state.counters["idle_p95_ms"] = percentile(idle_ms, 95);
  state.counters["during_count_p50_ms"] = percentile(during_ms, 50);
  state.counters["during_count_p95_ms"] = percentile(during_ms, 95);
}
BENCHMARK(WordCountWithRenders)->Name("WordCount/with_20_renders")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

double max_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void CompareDocs(benchmark::State& state, int pages) {
  const BenchDoc& older = bench_doc(pages, false);
  const BenchDoc& newer = bench_doc(pages, true);
  const fs::path a_text = older.path.string() + ".txt", b_text = newer.path.string() + ".txt";
  std::system(fmt::format("pdftotext '{}' '{}' && pdftotext '{}' '{}'", older.path.string(), a_text.string(),
                          newer.path.string(), b_text.string())
                  .c_str());
  std::vector<double> ours_ms, theirs_ms, ratios;
  std::size_t changes = 0, words = 0;
  const double rss_before = max_rss_mb();
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      auto result = ostrane::doc::diff_words(pdfium(), {older.document.get(), older.uids},
                                             {newer.document.get(), newer.uids});
      if (!result) return state.SkipWithError(result.error().c_str());
      const double ours = seconds_since(start);
      changes = result->changes.size();
      words = result->words_a;
      double theirs = 0;
      pipe_number(fmt::format("git diff --no-index --word-diff=porcelain '{}' '{}' | wc -l", a_text.string(),
                              b_text.string()),
                  theirs);
      ours_ms.push_back(ours * 1000);
      theirs_ms.push_back(theirs * 1000);
      ratios.push_back(ours / theirs);
    }
  }
  fs::remove(a_text);
  fs::remove(b_text);
  state.counters["words"] = static_cast<double>(words);
  state.counters["changes"] = static_cast<double>(changes);
  state.counters["ours_ms"] = median(ours_ms);
  state.counters["git_word_diff_ms"] = median(theirs_ms);
  state.counters["ratio"] = median(ratios);
  state.counters["peak_rss_growth_mb"] = max_rss_mb() - rss_before;
}
BENCHMARK_CAPTURE(CompareDocs, pages_500, 500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(CompareDocs, pages_1000, 1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
