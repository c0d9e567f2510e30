// The editor's document tools against the drawing app's on the same files in
// the same run: Bates numbers and a header on 500 A4 pages (the editor's
// addMarks edit against the drawing app's marks job, each with its snapshot),
// and filling 200 text fields in one setFields edit (against the drawing
// app's field-filling job). Each benchmark prints `ratio_to_velmo`, its time
// over the reference's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "bench/ostrane_bench_session.h"
#include "ostrane/edit/edit_model.h"
#include "ostrane/edit/edit_request.h"
#include "ostrane/pdf/engine/open_document.h"
#include "velmo/base/json/parse.h"
#include "velmo/edit/jobs/field_jobs.h"
#include "velmo/edit/jobs/job_frame.h"
#include "velmo/edit/jobs/marks_jobs.h"
#include "velmo/edit_records/edit.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace {
using ostrane::bench::bench_pdfium;
using ostrane::bench::open_session;
namespace fs = std::filesystem;
using namespace std::chrono;

// The folder sits in the system's temp directory and outlives the run, so PDFs made by an earlier
// run are found again. It is created once, on the first call.
fs::path bench_folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / "ostrane-marks-bench";
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

velmo::pdf::EngineHandle& velmo_engine() {
  static velmo::pdf::EngineHandle* handle = [] {
    auto started = velmo::pdf::start_engine({fs::path(BENCH_BUILD_DIR) / "pdfium", bench_folder() / "undo", {}});
    if (!started) throw std::runtime_error(started.error());
    // The shared_ptr is itself on the heap and is never deleted, so the engine is not torn down
    // among the other statics at exit and the raw pointer stays valid for the whole process.
    return new std::shared_ptr<velmo::pdf::EngineHandle>(*started);
  }()->get();
  return *handle;
}

// `count` A4 pages of lines and text; with `fields`, each page also carries
// that many empty text fields of the form's own.
fs::path pages_pdf(const std::string& name, int count, int fields = 0) {
  const fs::path path = bench_folder() / name;
  // An existing file is returned unread, whatever `count` and `fields` ask for, so a changed
  // layout needs a new name or an emptied folder.
  if (fs::exists(path)) return path;
  velmo::pdf::testing::PdfObjectWriter writer;
  const std::string drawing = "1 w 0 G 100 100 m 400 600 l S BT /F1 12 Tf 72 760 Td (Drawing register) Tj ET";
  // References are written before the objects they point to, so numbers are worked out ahead: 1
  // catalog, 2 page tree, 3 content, 4 font, then each page followed by its fields. With 10 fields
  // a page takes 11 numbers: the second page is object 16 and its fields are 17 to 26. Adding an
  // object before the pages, or changing the order of the add calls, means changing these sums.
  const int first_page = 5;
  const int per_page = 1 + fields;
  std::string kids, field_refs;
  for (int i = 0; i < count; ++i) kids += fmt::format("{} 0 R ", first_page + i * per_page);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < fields; ++k) field_refs += fmt::format("{} 0 R ", first_page + i * per_page + 1 + k);
  writer.add(fmt::format("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [{}] /DA (/Helv 0 Tf 0 g) "
                         "/DR << /Font << /Helv 4 0 R >> >> >> >>",
                         field_refs));
  writer.add(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, count));
  // All pages share this one content stream. Its length counts the drawing alone, not the line
  // breaks around it.
  writer.add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", drawing.size(), drawing));
  writer.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < count; ++i) {
    const int page = first_page + i * per_page;
    std::string annots;
    for (int k = 0; k < fields; ++k) annots += fmt::format("{} 0 R ", page + 1 + k);
    writer.add(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R "
                           "/Resources << /Font << /F1 4 0 R >> >> /Annots [{}] >>",
                           annots));
    // Fields are 16 points high and 24 apart, going down from y = 700: the tenth spans 484 to 500.
    // From the 31st on they would fall below the page's lower edge.
    for (int k = 0; k < fields; ++k)
      writer.add(fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f{}_{}) /Rect [72 {} 300 {}] /P {} 0 R "
                             "/F 4 /DA (/Helv 10 Tf 0 g) >>",
                             i, k, 700 - 24 * k, 716 - 24 * k, page));
  }
  std::ofstream(path, std::ios::binary) << std::move(writer).finish(1);
  return path;
}

ostrane::edit::Edit editor_edit(const std::string& json) {
  auto value = velmo::json::parse_strict(json);
  auto edit = ostrane::edit::read_edit(*value);
  // A refused edit throws here, before a benchmark starts its clock.
  if (!edit) throw std::runtime_error(edit.error());
  return std::move(*edit);
}

void run_editor(ostrane::pdf::DocSession& session, const ostrane::edit::Edit& edit) {
  // A failed edit must stop the run, or its short time would count as a fast one.
  if (auto done = ostrane::pdf::edit_document(session, edit); !done) throw std::runtime_error(done.error());
}

// Runs `job` on the drawing app's open document on its engine thread.
template <class Job>
void on_velmo_doc(velmo::pdf::DocId doc, Job job) {
  auto done = velmo_engine().with_doc<bool>(doc, [&](velmo::pdf::EngineDoc& d) -> velmo::pdf::EngineResult<bool> {
    // The lists are made on the first job only and before `job` is called, so a job that starts
    // its own clock does not time this.
    if (!d.markup_lists) d.markup_lists.emplace(d.pages.size());
    auto result = job(d);
    // The job's own value is dropped and only success or the error is passed on, which lets one
    // helper serve jobs with different result types.
    if (!result) return std::unexpected(result.error());
    return true;
  });
  if (!done) throw std::runtime_error(done.error());
}

velmo::pdf::DocId open_velmo(const fs::path& path) {
  auto opened = velmo::pdf::engine_open(velmo_engine(), path.string(), std::nullopt);
  if (!opened) throw std::runtime_error(opened.error());
  return static_cast<velmo::pdf::DocId>(opened->id);
}

// Steps back once in the document's history, so it must be called once for each job that
// succeeded.
void undo_velmo(velmo::pdf::DocId doc) {
  on_velmo_doc(doc, [](velmo::pdf::EngineDoc& d) {
    return velmo::edit::travel_doc_history(d, velmo::edit::TravelDirection::undo);
  });
}

// This is only the value of "marks"; the caller wraps it in an addMarks edit. The date is fixed
// text, so the input is the same in each run.
constexpr const char* kBatesMarks =
    R"({"header":{"left":"{file}","center":"Drawing register","right":"{date}"},)"
    R"("footer":{"left":"","center":"Page {page} of {pages}","right":"{bates}"},"watermark":null,"background":null,)"
    R"("size":9,"color":[24,29,40],"margin":28,"uids":[],"start":1,"batesPrefix":"ABC","batesStart":1,)"
    R"("batesDigits":6,"date":"16/12/2026"})";

double seconds(steady_clock::duration d) { return duration<double>(d).count(); }

// Times `edit` on the editor's session and `reference_job` on the drawing
// app's document, each undone between iterations out of the timing, and
// prints the ratio of the two.
template <class ReferenceJob>
void compare_with_velmo(benchmark::State& state, ostrane::pdf::DocSession& session, const ostrane::edit::Edit& edit,
                        velmo::pdf::DocId reference_doc, ReferenceJob reference_job) {
  const auto undo = editor_edit(R"({"kind":"undo"})");
  // The ratio comes from these two sums, not from the library's own timer, which covers the
  // editor's side alone.
  steady_clock::duration ours{}, reference{};
  for (auto _ : state) {
    auto start = steady_clock::now();
    run_editor(session, edit);
    // This must be added up before the reference runs, because the lambda below sets `start`
    // again.
    ours += steady_clock::now() - start;
    state.PauseTiming();
    run_editor(session, undo);
    on_velmo_doc(reference_doc, [&](velmo::pdf::EngineDoc& d) {
      // The clock starts inside the job, on the engine thread, so handing over the work and
      // waiting for that thread are not charged to the reference.
      start = steady_clock::now();
      auto done = reference_job(d);
      reference += steady_clock::now() - start;
      return done;
    });
    // Both documents are back in their starting state before the next iteration; otherwise marks
    // would pile up and later rounds would do different work.
    undo_velmo(reference_doc);
    state.ResumeTiming();
  }
  state.counters["velmo_ms"] = seconds(reference) / static_cast<double>(state.iterations()) * 1000;
  // Both sums cover the same iterations, so no division by their count is needed: 1.0 s against
  // 0.8 s gives 1.25, the editor being slower.
  state.counters["ratio_to_velmo"] = seconds(ours) / seconds(reference);
}

void BatesAndHeader500(benchmark::State& state) {
  const fs::path path = pages_pdf("a4-500.pdf", 500);
  auto session = open_session(path);
  const auto editor = editor_edit(std::string(R"({"kind":"addMarks","marks":)") + kBatesMarks + "}");
  // The reference gets the very marks read from the editor's JSON, so both sides do the same work.
  // This refers into `editor`, which must outlive the comparison.
  const velmo::edit::Marks& marks = std::get<velmo::edit::kind::AddMarks>(editor).marks;
  compare_with_velmo(state, *session, editor, open_velmo(path),
                     [&](velmo::pdf::EngineDoc& d) { return velmo::edit::add_marks_job(&d, marks); });
}

void Fill200Fields(benchmark::State& state) {
  const fs::path path = pages_pdf("a4-20x10-fields.pdf", 20, 10);
  auto session = open_session(path);
  std::string items;
  std::vector<velmo::edit::FieldItem> reference_items;
  // One loop builds both lists, keeping them in step. Its bounds must match the 20 pages and 10
  // fields asked of pages_pdf; pages count from 1 here, fields from 0.
  for (std::uint32_t page = 1; page <= 20; ++page)
    for (std::int32_t k = 0; k < 10; ++k) {
      // Doubled braces print as single ones, and the first item gets no comma:
      // [1,0,{"kind":"text","value":"Value 0"}].
      items += fmt::format(R"({}[{},{},{{"kind":"text","value":"Value {}"}}])", items.empty() ? "" : ",", page, k, k);
      reference_items.push_back({page, k, velmo::edit::FieldText{fmt::format("Value {}", k)}});
    }
  compare_with_velmo(state, *session, editor_edit(R"({"kind":"setFields","items":[)" + items + "]}"),
                     open_velmo(path),
                     [&](velmo::pdf::EngineDoc& d) { return velmo::edit::set_fields_job(&d, reference_items); });
}

}  // namespace

// A fixed count stops the library from adding iterations until enough timed work has passed, which
// would also repeat the untimed undo and reference job.
BENCHMARK(BatesAndHeader500)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Fill200Fields)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
