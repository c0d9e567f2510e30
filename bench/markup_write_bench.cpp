// Saving markups into a drawing after one markup changed.
//
// UpdateAfterOneChange: the update's size must not depend on how many
// unchanged markups the file holds (counter update_bytes, for 100 to 10,000
// markups). SaveVsCopy: the whole save of a 200 MB drawing (read, update,
// temporary file, fsync, rename) beside `cp` of the same file and `sync`,
// measured in one run; the save should take at most 1.5 times the copy.
// VELMO_BENCH_MB changes the drawing's size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/pdf_objects_file.h"
#include "velmo/markup/fingerprint.h"
#include "velmo/markup/load_job.h"
#include "velmo/markup/names.h"
#include "velmo/markup/parse/parse_markups.h"
#include "velmo/markup/write/incremental_update.h"
#include "velmo/save/write_markups_task.h"

namespace {

namespace fs = std::filesystem;
using namespace velmo::markup;

constexpr int page_count = 50;

std::span<const std::uint8_t> as_span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A1 sheets and, when asked, one unreferenced stream that brings the file to
// about `padding` bytes (the pictures of a real drawing set).
std::string drawing(std::size_t padding) {
  std::vector<fixtures::TestPage> pages(page_count, fixtures::TestPage{"/MediaBox [0 0 2384 1684]", {}});
  auto doc = fixtures::make_document(pages);
  if (padding > 0)
    doc.file.add("<< /Length " + std::to_string(padding) + " >>\nstream\n" + std::string(padding, 'x') + "\nendstream");
  return doc.file.build(doc.catalog);
}

std::vector<Markup> markups(int count) {
  std::vector<Markup> out;
  for (int i = 0; i < count; ++i) {
    Markup m;
    m.id = static_cast<std::uint32_t>(i + 1);
    m.no = m.id;
    m.kind = i % 2 ? MarkupKind::rect : MarkupKind::cloud;
    m.page = static_cast<std::uint64_t>(i % page_count);
    const double x = 50 + (i / page_count % 30) * 70, y = 50 + (i / page_count / 30 % 20) * 70;
    if (m.kind == MarkupKind::rect)
      m.geom = GeomRect{{x, y, 60, 40}};
    else
      m.geom = GeomPoly{{{x, y}, {x + 60, y}, {x + 60, y + 40}, {x, y + 40}}};
    m.status = "Open";
    m.author = "Ann";
    m.nm = new_annot_name();
    out.push_back(std::move(m));
  }
  return out;
}

// The file with `count` markups written into it, as it opens again.
struct Drawing {
  std::string bytes;
  ParsedMarkups parsed;
};

Drawing drawing_with_markups(int count, std::size_t padding) {
  std::string bytes = drawing(padding);
  auto parsed = parse_markups(as_span(bytes), std::nullopt, std::nullopt);
  const auto list = markups(count);
  const WrittenMarkups none;
  UpdateInput in;
  in.structure = parsed->structure;
  in.frames = parsed->frames;
  in.markups = list;
  in.written = &none;
  in.scales = parsed->scales;
  in.fileScales = parsed->scales;
  in.base = bytes.size() - parsed->structure->headerOffset;
  auto update = write_incremental_update(in);
  bytes += (*update)->bytes;
  Drawing d{std::move(bytes), {}};
  d.parsed = std::move(*parse_markups(as_span(d.bytes), std::nullopt, std::nullopt));
  return d;
}

void UpdateAfterOneChange(benchmark::State& state) {
  const Drawing d = drawing_with_markups(static_cast<int>(state.range(0)), 0);
  WrittenMarkups written;
  for (const Markup& m : d.parsed.markups) written.emplace(m.id, m);
  std::vector<Markup> now = d.parsed.markups;
  now[now.size() / 2].comment = "changed";
  std::size_t size = 0;
  for (auto _ : state) {
    UpdateInput in;
    in.structure = d.parsed.structure;
    in.frames = d.parsed.frames;
    in.markups = now;
    in.written = &written;
    in.scales = d.parsed.scales;
    in.fileScales = d.parsed.scales;
    in.base = d.bytes.size() - d.parsed.structure->headerOffset;
    auto update = write_incremental_update(in);
    size = (*update)->bytes.size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["update_bytes"] = static_cast<double>(size);
}
BENCHMARK(UpdateAfterOneChange)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

std::size_t bench_bytes() {
  const char* mb = std::getenv("VELMO_BENCH_MB");
  return static_cast<std::size_t>(mb ? std::atoi(mb) : 200) * 1024 * 1024;
}

fs::path bench_folder() {
  const fs::path dir = fs::temp_directory_path() / "velmo-write-bench";
  fs::create_directories(dir);
  return dir;
}

void SaveVsCopy(benchmark::State& state) {
  const bool save = state.range(0) == 1;
  static const Drawing big = drawing_with_markups(1000, bench_bytes());
  const fs::path file = bench_folder() / "drawing.pdf";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(big.bytes.data(), static_cast<std::streamsize>(big.bytes.size()));
  }
  SessionMap sessions;
  {
    auto contents = read_file_markups(as_span(big.bytes), std::nullopt, page_count);
    DocSession s = new_doc_session(file.string(), std::nullopt, page_count);
    fill_store(s, std::move(*contents), fingerprint_of(as_span(big.bytes)));
    sessions.docs.emplace(1, std::move(s));
  }
  int round = 0;
  for (auto _ : state) {
    if (save) {
      state.PauseTiming();
      {
        std::lock_guard lock(sessions.lock);
        sessions.docs.at(1).store.markups[10].comment = "round " + std::to_string(++round);
      }
      state.ResumeTiming();
      auto saved = write_markups_task(sessions, 1, std::nullopt, false, Units{});
      if (!saved) state.SkipWithError(saved.error().c_str());
    } else {
      const std::string copy = "cp '" + file.string() + "' '" + file.string() + ".copy' && sync";
      if (std::system(copy.c_str()) != 0) state.SkipWithError("cp failed");
    }
  }
  state.SetLabel(save ? "write_markups_task" : "cp + sync");
  state.counters["file_mb"] = static_cast<double>(big.bytes.size()) / (1024 * 1024);
}
BENCHMARK(SaveVsCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
