// Speed of saves in place, against copying the same file with `cp` and
// flushing the copy with `sync` (the floor: the file written once), measured
// in the same run beside every save: the counter vs_cp_sync is the save's
// time over that reference's (target for the markup-only save: at most 1.2).
//
// MarkupSaveInPlace: 10 new markups written into a drawing opened as the app
// opens it (its markups read by the load job), the replaced file kept as a
// version. FullSaveInPlace / FullSaveProtectCompress: the whole document
// written by write_pdf_file, without and with qpdf's protection and
// compression. The session map stays locked for the whole save, so its time
// is also how long the change lock and the session lock are held. The
// drawing is one page whose content stream holds the size asked for (line
// work, so compression has something to do).
//
//   save_bench [--benchmark_filter=...]   sizes: 16, 100 and 250 MiB
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "velmo/markup/fingerprint.h"
#include "velmo/markup/load_job.h"
#include "velmo/markup/names.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/save/markup_storage.h"
#include "velmo/save/save_pipeline.h"

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path bench_dir() {
  fs::path dir = fs::path(BENCH_BUILD_DIR) / "save-bench";
  fs::create_directories(dir);
  return dir;
}

// A one-page PDF whose content stream is `size` bytes of short lines.
Bytes drawing_of(std::size_t size) {
  std::string content;
  content.reserve(size + 64);
  for (std::size_t i = 0; content.size() < size; ++i)
    content += fmt::format("{} {} m {} {} l S\n", i % 2000, (i / 2000) % 2000, (i * 7) % 2000, (i * 13) % 2000);
  velmo::pdf::testing::PdfObjectWriter pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2384 1684] /Contents 4 0 R >>");
  pdf.add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  const std::string out = std::move(pdf).finish(1);
  return Bytes(out.begin(), out.end());
}

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
}

template <class F>
double seconds_of(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `cp` of the file and `sync` of the copy, as a shell runs them.
double copy_and_sync_seconds(benchmark::State& state, const fs::path& file) {
  const std::string copy = file.string() + ".copy";
  const std::string command = fmt::format("cp '{}' '{}' && sync '{}'", file.string(), copy, copy);
  return seconds_of([&] {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  });
}

// The save's time over the reference's, both summed over the run.
struct AgainstCopy {
  double save = 0;
  double copy = 0;
  void report(benchmark::State& state) const {
    if (copy > 0) state.counters["vs_cp_sync"] = save / copy;
  }
};

void save_in_place(benchmark::State& state, bool through_qpdf) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const Bytes drawing = drawing_of(size);
  const fs::path target = bench_dir() / fmt::format("plan-{}.pdf", state.range(0));
  AgainstCopy ratio;
  for (auto _ : state) {
    state.PauseTiming();
    write_file(target, drawing);
    ratio.copy += copy_and_sync_seconds(state, target);
    fs::remove_all(bench_dir() / "versions");
    velmo::markup::DocSession session = velmo::markup::new_doc_session(target.string(), std::nullopt, 1);
    session.store.load.kind = velmo::markup::LoadState::Kind::ready;
    session.fingerprint = velmo::markup::fingerprint_of(drawing);
    session.spare_copy = drawing;
    velmo::pdf::WriteRequest request;
    request.doc_bytes = drawing;
    request.versions_root = bench_dir() / "versions";
    if (through_qpdf) {
      request.options.qpdf_path = "/usr/bin/qpdf";
      request.options.security = {velmo::pdf::SecurityPlan::Kind::set, {"user", "owner", true, true, true, true, true}};
      request.options.optimize = velmo::pdf::Optimize{false};
    }
    state.ResumeTiming();
    ratio.save += seconds_of([&] {
      auto saved = velmo::pdf::write_pdf_file(session, std::move(request), velmo::pdf::markups_not_wired());
      if (!saved) state.SkipWithError(saved.error().c_str());
    });
  }
  ratio.report(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * drawing.size()));
}

velmo::markup::Markup new_rect(std::uint32_t id, int round) {
  velmo::markup::Markup m;
  m.id = id;
  m.no = id;
  m.kind = velmo::markup::MarkupKind::rect;
  const double x = 50 + (id % 30) * 70, y = 50 + (round % 20) * 70;
  m.geom = velmo::markup::GeomRect{{x, y, 60, 40}};
  m.status = "Open";
  m.author = "Ann";
  m.nm = velmo::markup::new_annot_name();
  return m;
}

void BM_MarkupSaveInPlace(benchmark::State& state) {
  using namespace velmo::markup;
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const fs::path target = bench_dir() / fmt::format("markups-{}.pdf", state.range(0));
  const fs::path versions = bench_dir() / "versions";
  write_file(target, drawing_of(size));
  fs::remove_all(versions);
  SessionMap sessions;
  sessions.docs.emplace(1, new_doc_session(target.string(), std::nullopt, 1));
  LoadJob job;
  job.doc = 1;
  job.path = target.string();
  job.page_count = 1;
  job.sessions = &sessions;
  job.read_markups = read_file_markups;
  load_markups_job(std::move(job));
  const velmo::pdf::MarkupWriteTask task = velmo::pdf::markup_write_task();
  AgainstCopy ratio;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::lock_guard lock(sessions.lock);
      MarkupStore& store = sessions.docs.at(1).store;
      for (int i = 0; i < 10; ++i) store.put(new_rect(store.next_id++, round));
      ++round;
    }
    ratio.copy += copy_and_sync_seconds(state, target);
    state.ResumeTiming();
    ratio.save += seconds_of([&] {
      auto saved = task(sessions, 1, std::nullopt, false, Units{}, versions);
      if (!saved) state.SkipWithError(saved.error().c_str());
    });
  }
  ratio.report(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_FullSaveInPlace(benchmark::State& state) { save_in_place(state, false); }
void BM_FullSaveProtectCompress(benchmark::State& state) { save_in_place(state, true); }

// The floor: one write of the file and a flush.
void BM_CopyAndSync(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const Bytes drawing = drawing_of(size);
  const fs::path source = bench_dir() / "source.pdf";
  const fs::path copy = bench_dir() / "copy.pdf";
  write_file(source, drawing);
  for (auto _ : state) {
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    const int fd = ::open(copy.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * drawing.size()));
}

BENCHMARK(BM_CopyAndSync)->Arg(16)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MarkupSaveInPlace)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_FullSaveInPlace)->Arg(16)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FullSaveProtectCompress)->Arg(16)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
