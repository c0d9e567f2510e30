// In-place text editing on a dense A4 page (a 55-line paragraph and 400
// labels), in the PDF editor's engine and, as the reference, in the drawing
// app's engine on the same file in the same run; the two engines never work
// at the same time.
//
// Click/<app>: from a click on a label to its editable box (text_edit_begin;
//   target for the editor: under 100 ms). Commit/<app>: one typed character
//   sent and the edit ended as an "Edit text" step (text_edit_update and
//   text_edit_end; target: under 200 ms). The editor's runs report
//   vs_drawing_app: its time over the drawing app's for the same step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <fmt/format.h>

#include "ostrane/pdf/engine.h"
#include "velmo/edit/text_edit/apply_text_edit.h"
#include "velmo/edit/text_edit/begin_text_edit.h"
#include "velmo/edit/text_edit/text_blocks.h"
#include "velmo/edit/text_edit/text_edit_session.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

fs::path bench_dir() {
  fs::path dir = fs::path(BENCH_BUILD_DIR) / "text-edit-bench";
  fs::create_directories(dir);
  return dir;
}

fs::path dense_page() {
  const fs::path file = bench_dir() / "dense-a4.pdf";
  std::string content = "BT /F1 9 Tf\n";
  for (int line = 0; line < 55; ++line)
    content += fmt::format("1 0 0 1 40 {} Tm (Line {} of the general notes: all dimensions in millimetres.) Tj\n",
                           800 - line * 11, line + 1);
  for (int i = 0; i < 400; ++i)
    content += fmt::format("1 0 0 1 {} {} Tm (TAG-{}) Tj\n", 330 + (i % 8) * 32, 790 - (i / 8) * 15, i);
  content += "ET";
  velmo::pdf::testing::PdfObjectWriter pdf;
  const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>");
  pdf.add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  std::ofstream(file, std::ios::binary) << std::move(pdf).finish(catalog);
  return file;
}

// The label clicked: the last block of the page, a TAG.
std::vector<std::uint32_t> last_block(const Json& blocks) {
  return blocks.back()["objects"].get<std::vector<std::uint32_t>>();
}

// Seconds per step, by name, of the drawing app's runs.
std::map<std::string, double>& reference() {
  static std::map<std::string, double> seconds;
  return seconds;
}

namespace editor {
using namespace ostrane::pdf;

// Never torn down: the two engines share one PDFium, which must not be shut
// down twice at exit.
EngineHandle& engine() {
  static auto* handle = [] {
    auto started = start_engine({fs::path(BENCH_BUILD_DIR) / "pdfium", bench_dir() / "versions", std::nullopt});
    if (!started) throw std::runtime_error(started.error());
    return new std::shared_ptr<EngineHandle>(*started);
  }();
  return **handle;
}

struct Open {
  DocId doc;
  PageUid uid;
};

Open open() {
  static Open opened = [] {
    auto state = engine_open(engine(), dense_page(), std::nullopt);
    if (!state) throw std::runtime_error(state.error());
    return Open{state->id, state->pages[0].uid};
  }();
  return opened;
}

template <class T, class Build>
T ask(Build&& build) {
  auto answer = engine().call<T>([&](Reply<T> r) { return EngineRequest(build(std::move(r))); });
  if (!answer) throw std::runtime_error(answer.error());
  return std::move(*answer);
}

Json blocks(const Open& o) {
  return ask<Json>([&](Reply<Json> r) { return request::TextBlocks{o.doc, o.uid, std::move(r)}; });
}
void begin(const Open& o, const std::vector<std::uint32_t>& objects) {
  ask<Json>([&](Reply<Json> r) { return request::TextEditBegin{o.doc, o.uid, objects, std::move(r)}; });
}
void commit(const Open& o, const std::string& text) {
  ask<TextEditUpdated>([&](Reply<TextEditUpdated> r) { return request::TextEditUpdate{o.doc, text, std::move(r)}; });
  ask<DocState>([&](Reply<DocState> r) { return request::TextEditEnd{o.doc, std::move(r)}; });
}
}  // namespace editor

namespace drawing {
using namespace velmo;

pdf::EngineHandle& engine() {
  static auto* handle = [] {
    auto started = pdf::start_engine({fs::path(BENCH_BUILD_DIR) / "pdfium", bench_dir() / "undo", {}});
    if (!started) throw std::runtime_error(started.error());
    return new std::shared_ptr<pdf::EngineHandle>(*started);
  }();
  return **handle;
}

pdf::DocId open() {
  static pdf::DocId doc = [] {
    auto opened = pdf::engine_open(engine(), dense_page().string(), std::nullopt);
    if (!opened) throw std::runtime_error(opened.error());
    return static_cast<pdf::DocId>(opened->id);
  }();
  return doc;
}

template <class T, class Job>
T on_doc(Job&& job) {
  auto done = engine().with_doc<T>(open(), [&](pdf::EngineDoc& d) -> pdf::EngineResult<T> {
    // No markups to read in: the drawing is taken as read.
    if (!d.markup_lists) d.markup_lists.emplace(d.pages.size());
    return job(d);
  });
  if (!done) throw std::runtime_error(done.error());
  return std::move(*done);
}

Json blocks() {
  return on_doc<Json>([](pdf::EngineDoc& d) { return text_edit::text_blocks_job(d, d.pages[0].uid); });
}
void begin(const std::vector<std::uint32_t>& objects) {
  on_doc<bool>([&](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    auto begun = text_edit::begin_text_edit_job(d, d.pages[0].uid, objects);
    if (!begun) return std::unexpected(begun.error());
    return true;
  });
}
void commit(const std::string& text) {
  on_doc<bool>([&](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    auto updated = text_edit::update_text_edit_job(d, text);
    if (!updated) return std::unexpected(updated.error());
    auto finished = text_edit::finish_text_edit_job(d, true);
    if (!finished) return std::unexpected(finished.error());
    return true;
  });
}
}  // namespace drawing

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void report(benchmark::State& state, const std::string& step, bool is_reference, double seconds, int runs) {
  const double each = seconds / runs;
  state.counters["ms"] = each * 1000;
  if (is_reference) {
    reference()[step] = each;
  } else if (auto ref = reference().find(step); ref != reference().end()) {
    state.counters["vs_drawing_app"] = each / ref->second;
  }
}

// Each run clicks the page's last label: the blocks are read again first,
// as the page does when the page's revision changes, outside the time.
template <bool Editor>
void Click(benchmark::State& state) {
  double seconds = 0;
  int runs = 0;
  for (auto _ : state) {
    if constexpr (Editor) {
      const auto o = editor::open();
      const auto objects = last_block(editor::blocks(o));
      const auto start = Clock::now();
      editor::begin(o, objects);
      seconds += seconds_since(start);
      editor::commit(o, "TAG-399");
    } else {
      const auto objects = last_block(drawing::blocks());
      const auto start = Clock::now();
      drawing::begin(objects);
      seconds += seconds_since(start);
      drawing::commit("TAG-399");
    }
    ++runs;
  }
  report(state, "click", !Editor, seconds, runs);
}

template <bool Editor>
void Commit(benchmark::State& state) {
  double seconds = 0;
  int runs = 0;
  for (auto _ : state) {
    const std::string text = fmt::format("TAG-399{}", runs % 2 ? "A" : "B");
    if constexpr (Editor) {
      const auto o = editor::open();
      editor::begin(o, last_block(editor::blocks(o)));
      const auto start = Clock::now();
      editor::commit(o, text);
      seconds += seconds_since(start);
    } else {
      drawing::begin(last_block(drawing::blocks()));
      const auto start = Clock::now();
      drawing::commit(text);
      seconds += seconds_since(start);
    }
    ++runs;
  }
  report(state, "commit", !Editor, seconds, runs);
}

// The reference first, so each editor run has its ratio.
BENCHMARK(Click<false>)->Name("Click/drawing_app")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Click<true>)->Name("Click/editor")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Commit<false>)->Name("Commit/drawing_app")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Commit<true>)->Name("Commit/editor")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
