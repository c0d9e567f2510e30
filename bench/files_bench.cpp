// Speed of the file tools on generated drawings:
//   Combine/50x20          combining 50 drawings of 20 A3 sheets each
//   NUp/300                a 300-page set two by two
//   ExportPng/100 (ours)   100 A3 sheets to PNG at 150 dpi: pages rendered on
//                          the engine thread while earlier ones are encoded on
//                          every core; beside it pdftoppm -r 150 -png of the
//                          same pages (target: ours at most 1.0 × pdftoppm)
//   Repair/100MB           a damaged 100 MB drawing through repair_file,
//                          beside qpdf run on it alone
// The drawings are generated into the build folder on first use; none is
// committed.
//
//   files_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "velmo/files/combine_job.h"
#include "velmo/files/n_up_job.h"
#include "velmo/files/repair.h"
#include "bench/bench_engine.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/page_pictures.h"
#include "velmo/pdf/picture_codec.h"

namespace {
namespace fs = std::filesystem;
using velmo::pdf::DocId;
using velmo::pdf::EngineHandle;

// Creates the folder on each call, which does nothing once it exists, so callers can write into
// the result straight away. Generated inputs and the tools' output share it, kept apart by file
// and folder names.
fs::path bench_dir() {
  fs::path dir = fs::path(BENCH_BUILD_DIR) / "files-bench";
  fs::create_directories(dir);
  return dir;
}

EngineHandle& engine() {
  return velmo::bench::bench_engine(fs::temp_directory_path() / "velmo-files-bench-undo");
}

// Wraps a job in a request that runs it with the engine's PDFium and sends back what it returns.
// The result comes out of `call` as the return value, which is why the benches below can capture
// their inputs by reference. `T` cannot be deduced, so callers name it.
template <class T, class Job>
velmo::pdf::EngineResult<T> on_engine(Job job) {
  return engine().call<T>([&](velmo::pdf::ReplySender<T> reply) {
    return velmo::pdf::EngineRequest(velmo::pdf::request::WithEngine{
        [job = std::move(job), reply = std::move(reply)](const velmo::pdfium::Pdfium& library) mutable {
          velmo::pdf::send_reply(reply, job(library));
        }});
  });
}

// `pages` A3 landscape sheets, each with `lines` strokes and its sheet number.
std::string drawing(int pages, int lines, int seed = 0) {
  // An object's number is its index plus one: the catalog is 1, the page tree 2 and the font 3, as
  // the references in the text expect. The first two slots are held empty and filled after the
  // loop.
  std::vector<std::string> objects = {"", "", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    std::string content = fmt::format("BT /F1 24 Tf 1000 40 Td (S-{}) Tj ET\n0.4 w\n", p + 1);
    // The remainders keep both ends of a stroke on the 1190 × 842 sheet, and the seed makes sets
    // differ. With p = 0, seed = 0 and i = 1 the line is "37 53 m 91 17 l S".
    for (int i = 0; i < lines; ++i)
      content += fmt::format("{} {} m {} {} l S\n", (i * 37 + seed) % 1190, (i * 53 + p) % 842, (i * 91) % 1190,
                             (i * 17 + seed) % 842);
    // The page goes in next and its content right after it. For the first sheet three objects
    // exist, so the page is 4 and its content 5; the second sheet gets 6 and 7.
    kids += fmt::format("{} 0 R ", objects.size() + 1);
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1190 842] /Resources << /Font << /F1 3 0 R "
                                  ">> >> /Contents {} 0 R >>",
                                  objects.size() + 2));
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
  return velmo::pdf::testing::pdf_from_objects(objects);
}

// Only the name is checked, so after changing a generator delete the old file or the bench keeps
// reading it. `make` is not called when the file is there.
fs::path written_once(const std::string& name, const std::function<std::string()>& make) {
  const fs::path path = bench_dir() / name;
  if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << make();
  return path;
}

void Combine(benchmark::State& state) {
  std::vector<velmo::files::CombineInput> inputs;
  // The inputs are built before the timed loop, each with its own seed so that no two sets are
  // alike.
  for (int i = 0; i < 50; ++i) inputs.push_back({fmt::format("/bench/sheet-set-{}.pdf", i), drawing(20, 300, i)});
  for (auto _ : state) {
    auto combined = on_engine<std::string>([&inputs](const velmo::pdfium::Pdfium& pdf) {
      return velmo::files::combine_job(pdf, inputs);
    });
    if (!combined) state.SkipWithError(combined.error().c_str());
    benchmark::DoNotOptimize(combined);
  }
}
// The work happens on the engine thread, which the main thread's CPU time would miss, so
// wall-clock time is reported.
BENCHMARK(Combine)->Name("Combine/50x20")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void NUp(benchmark::State& state) {
  const std::string set = drawing(300, 200);
  for (auto _ : state) {
    auto imposed = on_engine<std::string>([&set](const velmo::pdfium::Pdfium& pdf) {
      return velmo::files::n_up_job(pdf, {set, std::nullopt, false, 2, 2});
    });
    if (!imposed) state.SkipWithError(imposed.error().c_str());
    benchmark::DoNotOptimize(imposed);
  }
}
BENCHMARK(NUp)->Name("NUp/300")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

constexpr int kExportPages = 100;
// Pixels per point, about 2.083: a 1190 × 842 sheet becomes roughly 2479 × 1754 pixels, matching
// pdftoppm's -r 150.
constexpr double kScale150Dpi = 150.0 / 72.0;

fs::path export_set() { return written_once("export-100.pdf", [] { return drawing(kExportPages, 2000); }); }

// The engine renders page after page; each finished picture is encoded on
// its own worker while the next page renders.
void ExportPngOurs(benchmark::State& state) {
  // Opening stays outside the timed loop, while each pdftoppm run includes reading the file.
  auto opened = velmo::pdf::engine_open(engine(), export_set().string(), std::nullopt);
  if (!opened) return state.SkipWithError(opened.error().c_str());
  const auto doc = static_cast<DocId>(opened->id);
  const fs::path out = bench_dir() / "export-ours";
  fs::create_directories(out);
  for (auto _ : state) {
    // A future from std::async waits for its task when destroyed, so the early return below still
    // lets the started encoders finish.
    std::vector<std::future<bool>> encoding;
    for (int page = 0; page < kExportPages; ++page) {
      auto picture = velmo::pdf::request_page_picture(engine(), doc, page, kScale150Dpi, std::nullopt);
      if (!picture) return state.SkipWithError(picture.error().c_str());
      // Without launch::async the encoding could be put off until `get` and run one by one. The
      // picture is moved in, so each worker owns its pixels; files count from 1, pages from 0.
      encoding.push_back(std::async(std::launch::async, [picture = std::move(*picture), file = out / fmt::format("{}.png", page + 1)] {
        auto png = velmo::pdf::encode_picture(picture.pixels, picture.width, picture.height, "png");
        if (!png) return false;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
        return true;
      }));
    }
    // Waiting inside the timed loop makes the figure cover the last PNG written, not just the last
    // render.
    for (auto& done : encoding)
      if (!done.get()) state.SkipWithError("a picture could not be encoded");
  }
  // The engine outlives this bench, so the document would otherwise stay open during the later
  // ones.
  velmo::pdf::close_doc(engine(), doc);
}
BENCHMARK(ExportPngOurs)->Name("ExportPng/100 (ours)")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void ExportPngPdftoppm(benchmark::State& state) {
  const fs::path out = bench_dir() / "export-pdftoppm";
  fs::create_directories(out);
  const std::string command =
      fmt::format("pdftoppm -r 150 -png '{}' '{}/page' >/dev/null 2>&1", export_set().string(), out.string());
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("pdftoppm failed");
}
BENCHMARK(ExportPngPdftoppm)->Name("ExportPng/100 (pdftoppm -r 150 -png)")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// About 100 MB of line work on 40 sheets, every cross-reference offset wrong.
fs::path damaged_100mb() {
  return written_once("damaged-100mb.pdf", [] {
    // 40 × 115,000 is 4.6 million strokes of about 22 bytes each, hence the 100 MB.
    std::string bytes = drawing(40, 115'000);
    const std::size_t xref = bytes.rfind("xref\n");
    for (std::size_t at = bytes.find(" 00000 n", xref); at != std::string::npos; at = bytes.find(" 00000 n", at + 1))
      bytes.replace(at - 10, 10, "0000000003");
    return bytes;
  });
}

void RepairOurs(benchmark::State& state) {
  const fs::path source = damaged_100mb();
  const fs::path dest = bench_dir() / "repaired-ours.pdf";
  for (auto _ : state) {
    auto repaired = velmo::files::repair_file("/usr/bin/qpdf", source, dest);
    if (!repaired) state.SkipWithError(repaired.error().c_str());
  }
  // Input size in millions of bytes, not MiB.
  state.counters["MB"] = static_cast<double>(fs::file_size(source)) / 1e6;
}
BENCHMARK(RepairOurs)->Name("Repair/100MB (repair_file)")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void RepairQpdfAlone(benchmark::State& state) {
  const fs::path source = damaged_100mb();
  const std::string command =
      fmt::format("qpdf '{}' '{}' >/dev/null 2>&1", source.string(), (bench_dir() / "repaired-qpdf.pdf").string());
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    // qpdf exits with 3 when it wrote the file but had warnings, which counts as success here.
    // `system` returns a wait status, so the exit code has to be extracted first.
    if (status != 0 && WEXITSTATUS(status) != 3) state.SkipWithError("qpdf failed");
  }
}
BENCHMARK(RepairQpdfAlone)->Name("Repair/100MB (qpdf alone)")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
