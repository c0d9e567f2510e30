// Speed of full saves: an in-place save of a large drawing with and without
// protection and compression through qpdf, against copying the file and
// flushing it (cp + sync). The session map stays locked for the whole of
// write_pdf_file, so its time is also how long the change lock and the
// session lock are held. The drawing is one page whose content stream holds
// the size asked for (line work, so compression has something to do).
//
//   save_bench [--benchmark_filter=...]   sizes: 16 MiB and 250 MiB
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "velmo/markup/fingerprint.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/save/save_pipeline.h"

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

void save_in_place(benchmark::State& state, bool through_qpdf) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const Bytes drawing = drawing_of(size);
  const fs::path target = bench_dir() / fmt::format("plan-{}.pdf", state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    write_file(target, drawing);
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
    auto saved = velmo::pdf::write_pdf_file(session, std::move(request), velmo::pdf::markups_not_wired());
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * drawing.size()));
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
BENCHMARK(BM_FullSaveInPlace)->Arg(16)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FullSaveProtectCompress)->Arg(16)->Arg(250)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
