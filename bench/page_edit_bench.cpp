// Page edits on large documents: reordering, turning and undoing on 3,000
// pages, deleting blank pages among 500, cropping 100 A0 sheets to their
// content, and the memory held over 200 undo and redo steps. The documents
// are written by this program into a temporary folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "velmo/edit/jobs/blank_margin_jobs.h"
#include "velmo/edit/jobs/job_frame.h"
#include "velmo/edit/jobs/page_structure_jobs.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace {
namespace fs = std::filesystem;
using namespace velmo;
using pdf::EngineDoc;

// The name is the same in every run, so the documents written here are found again by later runs.
fs::path bench_folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / "velmo-page-edit-bench";
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

// Starts the engine on first use and gives every benchmark the same one. The shared pointer is
// itself allocated with new and never deleted, so the handle stays valid until the process ends
// and no destructor runs for it at exit.
pdf::EngineHandle& engine() {
  static pdf::EngineHandle* handle = [] {
    auto started = pdf::start_engine({fs::path(BENCH_BUILD_DIR) / "pdfium", bench_folder() / "undo", {}});
    if (!started) throw std::runtime_error(started.error());
    return new std::shared_ptr<pdf::EngineHandle>(*started);
  }()->get();
  return *handle;
}

// `count` pages of `w` × `h` points; a page for which `blank` says so has an
// empty content stream, the others a drawing of lines and a box.
std::string sheets_pdf(int count, double w, double h, const std::function<bool(int)>& blank) {
  // Objects are numbered in the order they are added: 1 catalog, 2 page tree, 3 the drawing, 4 the
  // empty stream, then the pages from 5. All pages share these two streams, which keeps a file of
  // 3,000 pages small.
  pdf::testing::PdfObjectWriter writer;
  auto object = [&](const std::string& body) { writer.add(body); };
  // The line runs from 20% to 70% of the width and from 20% to 60% of the height, and the box
  // starts at the same lower corner. Every drawn page thus has wide empty margins, which the
  // cropping benchmark needs.
  const std::string drawing = fmt::format("1 w 0 G {0} {1} m {2} {3} l S 0 g {0} {1} {4} {5} re f", w * 0.2, h * 0.2,
                                          w * 0.7, h * 0.6, w * 0.1, h * 0.1);
  std::string kids;
  // The page tree comes before the pages, so their numbers are worked out ahead: 3,000 pages are
  // objects 5 to 3004. An object added before the pages would shift them and make this 5 wrong.
  for (int i = 0; i < count; ++i) kids += fmt::format("{} 0 R ", 5 + i);
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
  object(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", drawing.size(), drawing));
  object("<< /Length 0 >>\nstream\n\nendstream");
  for (int i = 0; i < count; ++i)
    object(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Contents {} 0 R >>", w, h,
                       blank(i) ? 4 : 3));
  return std::move(writer).finish(1);
}

// Opens the named document, writing it first if it isn't there. The caller closes the returned id
// with close_doc.
pdf::DocId open_sheets(const std::string& name, int count, double w, double h, std::function<bool(int)> blank) {
  const fs::path path = bench_folder() / name;
  // An existing file is used as it is, and the size, count and `blank` arguments are then ignored.
  // After a change to them or to sheets_pdf, use a new name or empty the folder.
  if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << sheets_pdf(count, w, h, blank);
  auto opened = pdf::engine_open(engine(), path.string(), std::nullopt);
  if (!opened) throw std::runtime_error(opened.error());
  return static_cast<pdf::DocId>(opened->id);
}

// Runs one job on the open document inside with_doc. The jobs return different result types, so
// success is reduced to true and only the error text is passed on. A failure throws, so a job that
// did nothing can't pass for a fast one.
template <class Job>
void on_doc(pdf::DocId doc, Job job) {
  auto done = engine().with_doc<bool>(doc, [&](EngineDoc& d) -> pdf::EngineResult<bool> {
    // The lists are created once, with the page count at that moment, before the first job sees
    // the document.
    if (!d.markup_lists) d.markup_lists.emplace(d.pages.size());
    auto result = job(d);
    if (!result) return std::unexpected(result.error());
    return true;
  });
  if (!done) throw std::runtime_error(done.error());
}

void undo(pdf::DocId doc) {
  on_doc(doc, [](EngineDoc& d) { return edit::travel_doc_history(d, edit::TravelDirection::undo); });
}

// The page ids in the document's present order, which is the form reorder_job takes a new order
// in.
std::vector<std::uint32_t> uids_of(EngineDoc& d) {
  std::vector<std::uint32_t> uids;
  for (const auto& p : d.pages) uids.push_back(p.uid);
  return uids;
}

// Linux writes the line as "VmRSS:", spaces, a number and "kB". The six characters of the label
// are cut off, and stol skips the spaces and stops at the unit. The result is 0 where the file or
// the line doesn't exist.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

const auto never_blank = [](int) { return false; };


void redo(pdf::DocId doc) {
  on_doc(doc, [](EngineDoc& d) { return edit::travel_doc_history(d, edit::TravelDirection::redo); });
}

// Reverses the present order, not the original one, so a second call brings the first order back.
// With an even page count no page keeps its place.
void reverse_order(pdf::DocId doc) {
  on_doc(doc, [](EngineDoc& d) {
    auto order = uids_of(d);
    std::reverse(order.begin(), order.end());
    return edit::reorder_job(edit::DocLookup(&d), order);
  });
}

void Reorder3000(benchmark::State& state) {
  const pdf::DocId doc = open_sheets("a4-3000.pdf", 3000, 595, 842, never_blank);
  // Every page moves: the order reversed.
  for (auto _ : state) reverse_order(doc);
  pdf::close_doc(engine(), doc);
}

// Undoing and redoing a reorder that moved every page: two steps each time.
void UndoReverse3000(benchmark::State& state) {
  const pdf::DocId doc = open_sheets("a4-3000.pdf", 3000, 595, 842, never_blank);
  // Makes the step that the loop travels over. Each undo is followed by its redo, so every
  // iteration starts from the same reversed document.
  reverse_order(doc);
  for (auto _ : state) {
    undo(doc);
    redo(doc);
  }
  pdf::close_doc(engine(), doc);
}

// 200 reorders of every page kept for undo, then 200 undo and redo steps;
// the counters show resident memory at each stage.
void MemoryReorder200Steps3000(benchmark::State& state) {
  const pdf::DocId doc = open_sheets("a4-3000.pdf", 3000, 595, 842, never_blank);
  for (auto _ : state) {
    // The first reorder comes before the first memory reading, so whatever it sets up once is part
    // of the starting figure. The loop below starts at 1 and adds 199 more, which makes 200.
    reverse_order(doc);
    const long start = resident_kib();
    for (int i = 1; i < 200; ++i) reverse_order(doc);
    const long after_steps = resident_kib();
    // One hundred pairs are 200 steps of travel, all over the newest entry in the history.
    for (int i = 0; i < 100; ++i) {
      undo(doc);
      redo(doc);
    }
    const long after_travel = resident_kib();
    state.counters["start_kib"] = static_cast<double>(start);
    state.counters["after_200_steps_kib"] = static_cast<double>(after_steps);
    state.counters["after_undo_redo_kib"] = static_cast<double>(after_travel);
  }
  pdf::close_doc(engine(), doc);
}

void MoveTenPages3000(benchmark::State& state) {
  const pdf::DocId doc = open_sheets("a4-3000.pdf", 3000, 595, 842, never_blank);
  for (auto _ : state) {
    // Ten pages from the middle dragged to the end.
    on_doc(doc, [](EngineDoc& d) {
      auto order = uids_of(d);
      // Positions 1500 to 1509 go to the end, and the 1,490 pages after them move up by ten. The
      // first 1,500 stay in place. Each iteration works on the order left by the last, so it moves
      // a different ten.
      std::rotate(order.begin() + 1500, order.begin() + 1510, order.end());
      return edit::reorder_job(edit::DocLookup(&d), order);
    });
  }
  pdf::close_doc(engine(), doc);
}

void Rotate3000(benchmark::State& state) {
  const pdf::DocId doc = open_sheets("a4-3000.pdf", 3000, 595, 842, never_blank);
  for (auto _ : state) {
    on_doc(doc, [](EngineDoc& d) { return edit::rotate_job(edit::DocLookup(&d), {1, 1500, 3000}, 1); });
  }
  pdf::close_doc(engine(), doc);
}

void Undo3000(benchmark::State& state) {
  const pdf::DocId doc = open_sheets("a4-3000.pdf", 3000, 595, 842, never_blank);
  for (auto _ : state) {
    state.PauseTiming();
    // The deletion is made with the timer stopped, so only its undo is measured. That undo also
    // brings the three pages back for the next iteration to delete.
    on_doc(doc, [](EngineDoc& d) { return edit::delete_job(edit::DocLookup(&d), {10, 20, 30}); });
    state.ResumeTiming();
    undo(doc);
  }
  pdf::close_doc(engine(), doc);
}

void DeleteBlank500(benchmark::State& state) {
  // Every fifth page is blank, from index 4 to index 499, which makes 100 of the 500.
  const pdf::DocId doc = open_sheets("a4-500-blank.pdf", 500, 595, 842, [](int i) { return i % 5 == 4; });
  for (auto _ : state) {
    on_doc(doc, [](EngineDoc& d) { return edit::delete_blank_job(edit::DocLookup(&d), {}); });
    state.PauseTiming();
    // Puts the blank pages back outside the timed part. Without this, later iterations would find
    // none to delete.
    undo(doc);
    state.ResumeTiming();
  }
  pdf::close_doc(engine(), doc);
}

void CropToContent100A0(benchmark::State& state) {
  const pdf::DocId doc = open_sheets("a0-100.pdf", 100, 2384, 3370, never_blank);
  for (auto _ : state) {
    on_doc(doc, [](EngineDoc& d) {
      return edit::crop_to_content_job(edit::DocLookup(&d), uids_of(d), 10);
    });
    state.PauseTiming();
    // Restores the full sheets, so the next iteration doesn't crop pages that are already cropped.
    undo(doc);
    state.ResumeTiming();
  }
  pdf::close_doc(engine(), doc);
}

// 200 steps kept through whole-document snapshots, then all undone and
// redone; the counters show resident memory at each stage.
void Memory200Steps(benchmark::State& state) {
  const pdf::DocId doc = open_sheets("a1-300.pdf", 300, 2384, 1684, never_blank);
  for (auto _ : state) {
    const long start = resident_kib();
    for (int i = 0; i < 200; ++i)
      on_doc(doc, [i](EngineDoc& d) {
        // With 200 steps the page numbers run from 1 to 200, so each step turns a different page.
        // The remainder would wrap to page 1 only from the 301st step.
        return edit::apply_op_with_snapshot(d, "Rotate", pdf::DocOp{pdf::op::Rotate{{std::uint32_t(1 + i % 300)}, 1}});
      });
    const long after_steps = resident_kib();
    // Unlike the reorder benchmark, this goes back through the whole history before going forward
    // again, so every kept snapshot is used.
    for (int i = 0; i < 200; ++i) undo(doc);
    for (int i = 0; i < 200; ++i)
      on_doc(doc, [](EngineDoc& d) { return edit::travel_doc_history(d, edit::TravelDirection::redo); });
    const long after_travel = resident_kib();
    state.counters["start_kib"] = static_cast<double>(start);
    state.counters["after_200_steps_kib"] = static_cast<double>(after_steps);
    state.counters["after_undo_redo_kib"] = static_cast<double>(after_travel);
  }
  pdf::close_doc(engine(), doc);
}

BENCHMARK(Reorder3000)->Unit(benchmark::kMillisecond);
BENCHMARK(UndoReverse3000)->Unit(benchmark::kMillisecond);
// One iteration only: a second would add its 200 reorders to the history of the first and
// overwrite the counters.
BENCHMARK(MemoryReorder200Steps3000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(MoveTenPages3000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rotate3000)->Unit(benchmark::kMillisecond);
BENCHMARK(Undo3000)->Unit(benchmark::kMillisecond);
BENCHMARK(DeleteBlank500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CropToContent100A0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Memory200Steps)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
