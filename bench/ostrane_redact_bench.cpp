// The editor's redaction: 500 marks over 200 A4 pages of schedule text, A0
// sheets whose transparent pictures send them down the page-as-picture
// route, and the check of a saved 200-page redacted file. The reference of
// the first two is the drawing app's redaction of the same marks on the same
// file in the same run (`ratio_to_velmo`, target 1.1 or less); the check's
// reference is poppler and qpdf reading the same file's text and objects
// (`ratio_to_tools`).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "bench/ostrane_bench_session.h"
#include "ostrane/doc/save.h"
#include "ostrane/edit/edit_model.h"
#include "ostrane/pdf/engine/open_document.h"
#include "velmo/base/json/parse.h"
#include "velmo/doc/redact/apply_redactions.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace {
namespace fs = std::filesystem;
using namespace ostrane;
using ostrane::bench::bench_pdfium;
using ostrane::bench::open_session;
using Clock = std::chrono::steady_clock;

// The process id in the folder name keeps two runs at the same time out of each other's files. The
// static lambda creates the folder on the first call, and later calls return the same path.
fs::path bench_folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / fmt::format("ostrane-redact-bench-{}", ::getpid());
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

// Builds one redaction mark as the text of a highlight annotation, for PageSpec::marks. Corners
// are in PDF points from the bottom left, with (x0, y0) the lower left. QuadPoints repeats the
// same box as upper left, upper right, lower left, lower right. The doubled braces are fmt's
// escape for the literal braces of the JSON in /OstraneSpec.
std::string mark(float x0, float y0, float x1, float y1) {
  return fmt::format(
      "<< /Type /Annot /Subtype /Highlight /Rect [{0} {1} {2} {3}] /QuadPoints [{0} {3} {2} {3} {0} {1} {2} {1}] "
      "/OstraneSpec ({{\"kind\":\"redact\",\"rects\":[[0,0,1,1]],\"label\":\"B\"}}) >>",
      x0, y0, x1, y1);
}

// One page's parts as raw PDF text, which write_document pastes in unchanged, so each must already
// be valid syntax. `marks` holds whole annotation dictionaries, each of which becomes an object of
// its own. `resources` goes inside the page's resource dictionary after the font entry and may be
// empty.
struct PageSpec {
  std::string media_box;
  std::string content;
  std::vector<std::string> marks;
  std::string resources;
};

// Objects 1 catalog, 2 page tree, 3 font, then `extra`, then per page its
// page, content and marks.
fs::path write_document(const std::string& name, const std::vector<PageSpec>& pages,
                        const std::vector<std::string>& extra = {}) {
  const fs::path path = bench_folder() / name;
  // An object's number is its place in this list plus one, so the order of the pushes is the
  // numbering. The empty second entry holds the page tree's place until the page numbers are
  // known.
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  // Extra objects start at number 4. Callers rely on this when their pages or pictures refer to
  // them by number.
  objects.insert(objects.end(), extra.begin(), extra.end());
  std::string kids;
  for (const PageSpec& page : pages) {
    // The page takes the next free number, its content the one after, and its marks follow from
    // page_no + 2. Without extras, a first page with three marks is object 4, its content 5 and
    // its marks 6 to 8, so the second page is object 9. The pushes below must keep this order, or
    // the references point at the wrong objects.
    const std::size_t page_no = objects.size() + 1;
    kids += fmt::format("{} 0 R ", page_no);
    std::string annots;
    for (std::size_t m = 0; m < page.marks.size(); ++m) annots += fmt::format("{} 0 R ", page_no + 2 + m);
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox {} /Resources << /Font << /F1 3 0 R >> {} "
                                  ">> /Contents {} 0 R /Annots [{}] >>",
                                  page.media_box, page.resources, page_no + 1, annots));
    objects.push_back(velmo::pdf::testing::stream_object("", page.content));
    objects.insert(objects.end(), page.marks.begin(), page.marks.end());
  }
  // Only now are all page numbers collected, so the page tree can replace its empty placeholder.
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size());
  std::ofstream(path, std::ios::binary) << velmo::pdf::testing::pdf_from_objects(objects);
  return path;
}

// 200 A4 pages of 50 schedule lines, 500 marks over door numbers (three on
// even pages, two on odd ones).
const fs::path& schedule_file() {
  // Written once per process on the first call, and then shared by the benchmarks that use the
  // schedule. They open the file and save to other paths, so it keeps its marks.
  static const fs::path path = [] {
    std::vector<PageSpec> pages;
    for (int p = 0; p < 200; ++p) {
      PageSpec page{"[0 0 595.276 841.89]", "BT /F1 9 Tf 40 760 Td 12 TL", {}, ""};
      for (int line = 0; line < 50; ++line)
        page.content += fmt::format(" (DOOR D{:03}-{:02} timber frame, 900 x 2100, fire rating EI30, set H{}) '", p,
                                    line, line % 7);
      page.content += " ET";
      // Over 200 pages this gives 100 × 3 + 100 × 2 = 500 marks.
      for (int k = 0; k < (p % 2 == 0 ? 3 : 2); ++k) {
        const float base = 760 - 12.0f * (7 * k + 1);
        page.marks.push_back(mark(66, base - 2, 100, base + 8));
      }
      pages.push_back(std::move(page));
    }
    return write_document("schedule.pdf", pages);
  }();
  return path;
}

// Four A0 sheets, each with a half-transparent picture under its mark.
const fs::path& a0_file() {
  static const fs::path path = [] {
    std::string pixels;
    // Three bytes for each of the 64 × 64 pixels, 12,288 in all, as the picture's width, height
    // and 8-bit RGB colour space require.
    for (int i = 0; i < 64 * 64; ++i) pixels += std::string("\x30\x80\xd0", 3);
    // These become objects 4 and 5: the picture, which names 5 as its soft mask, and the mask
    // itself. The page resources below refer to the picture as object 4, so neither the order nor
    // the numbers can change alone.
    const std::vector<std::string> extra{
        velmo::pdf::testing::stream_object(
            "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 5 0 R",
            pixels),
        velmo::pdf::testing::stream_object(
            "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8",
            std::string(64 * 64, '\x80'))};
    // The cm operator places the picture from (400, 1200) to (1200, 2000). The mark from (500,
    // 1300) to (900, 1700) lies wholly inside it, so each redaction has to deal with transparent
    // pixels.
    std::vector<PageSpec> pages;
    for (int p = 0; p < 4; ++p)
      pages.push_back({"[0 0 2384 3370]",
                       "0.5 w 100 100 m 2200 3200 l S q 800 0 0 800 400 1200 cm /Im1 Do Q BT /F1 40 Tf 200 3000 Td "
                       "(SHEET A0 plan) Tj ET",
                       {mark(500, 1300, 900, 1700)},
                       "/XObject << /Im1 4 0 R >>"});
    return write_document("a0-sheets.pdf", pages, extra);
  }();
  return path;
}

// Loads the file's bytes into a document of the drawing app's own, with an undo folder of its own
// inside the bench folder. A file that can't be read as a PDF throws.
std::unique_ptr<velmo::pdf::EngineDoc> open_drawing(const fs::path& path) {
  auto document = velmo::pdfium::load_document(bench_pdfium(), ostrane::bench::read_bench_file(path));
  if (!document) throw std::runtime_error(document.error().text);
  return velmo::pdf::load_engine_doc(bench_pdfium(), path, std::move(*document), std::nullopt,
                                     bench_folder() / "velmo-undo");
}

// The edit is built from JSON through the editor's own reader, so its field names must stay those
// that read_edit accepts.
pdf::Edit apply_edit() {
  auto value = velmo::json::parse_strict(R"({"kind":"applyRedactions","color":[0,0,0],"clean":false})");
  return *pdf::read_edit(*value);
}

// Uses the steady clock, so a change of the system time during a run can't distort a figure.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each iteration: the editor applies every mark of a freshly opened copy,
// then the drawing app does the same on another fresh copy.
void compare_with_drawing_app(benchmark::State& state, const fs::path& file) {
  // The sums are kept by hand because the library's timer runs only for the editor's part, while
  // the ratio needs both sides. They add up over all iterations and are divided after the loop.
  double editor_ms = 0, velmo_ms = 0;
  std::uint64_t marks = 0, raster = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = open_session(file);
    state.ResumeTiming();
    const auto start = Clock::now();
    if (auto done = pdf::edit_document(*session, apply_edit()); !done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
    editor_ms += ms_since(start);
    state.PauseTiming();
    // Read before the session is released below. Each iteration overwrites both values, so the
    // counters show the last one.
    marks = session->save.redaction->marks;
    raster = session->save.redaction->rasterPages.size();
    // The editor's copy is released before the drawing app opens its own, so the two are not held
    // in memory together.
    session.reset();
    auto drawing = open_drawing(file);
    // The clock starts after the document is open, as it does for the editor, so both sides
    // measure the redaction without the loading.
    const auto reference = Clock::now();
    auto report = velmo::doc::redact::apply_redactions(*drawing, {});
    velmo_ms += ms_since(reference);
    if (!report) {
      state.SkipWithError(report.error().c_str());
      break;
    }
    drawing.reset();
    state.ResumeTiming();
  }
  state.counters["marks"] = static_cast<double>(marks);
  state.counters["raster_pages"] = static_cast<double>(raster);
  state.counters["editor_ms"] = editor_ms / state.iterations();
  state.counters["velmo_ms"] = velmo_ms / state.iterations();
  state.counters["ratio_to_velmo"] = velmo_ms > 0 ? editor_ms / velmo_ms : 0;
}

// The file is an argument, so it is written before the timed loop starts.
void BM_Redact500MarksOn200Pages(benchmark::State& state) { compare_with_drawing_app(state, schedule_file()); }
BENCHMARK(BM_Redact500MarksOn200Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RedactA0SheetsAsPictures(benchmark::State& state) { compare_with_drawing_app(state, a0_file()); }
BENCHMARK(BM_RedactA0SheetsAsPictures)->Unit(benchmark::kMillisecond)->Iterations(2);

// The save of a redacted 200-page document with its check of the written
// file, against pdftotext and qpdf reading all of the same file's text and
// objects.
void BM_CheckAfterSaving200Pages(benchmark::State& state) {
  // `plain_ms` is the save without the check, `check_ms` the save with it, and `tools_ms` the two
  // reference programs. Each is a sum over the iterations.
  double check_ms = 0, tools_ms = 0, plain_ms = 0;
  std::uint64_t traces = 0;
  const fs::path out = bench_folder() / "schedule-redacted.pdf";
  for (auto _ : state) {
    state.PauseTiming();
    auto session = open_session(schedule_file());
    if (auto done = pdf::edit_document(*session, apply_edit()); !done) {
      state.SkipWithError(done.error().c_str());
      break;
    }
    // The same save without the check, to take the writing out of the figure.
    auto pending = session->save.redaction_check;
    // The copy in `pending` is put back before the second save. Without it that save would have
    // nothing to check, and the benchmark would stop with "no check".
    session->save.redaction_check.reset();
    const auto plain = Clock::now();
    if (auto saved = doc::save_pdf(*session, {out, true, true}, bench_folder() / "versions", fs::path("/usr/bin/qpdf"));
        !saved) {
      state.SkipWithError(saved.error().c_str());
      break;
    }
    plain_ms += ms_since(plain);
    session->save.redaction_check = std::move(pending);
    // Both saves write to the same path, so the first result is removed to let the second start
    // without a file there.
    fs::remove(out);
    state.ResumeTiming();
    const auto start = Clock::now();
    auto saved = doc::save_pdf(*session, {out, false, true}, bench_folder() / "versions", fs::path("/usr/bin/qpdf"));
    check_ms += ms_since(start);
    state.PauseTiming();
    if (!saved || !saved->redaction || !saved->redaction->file) {
      state.SkipWithError(saved ? "no check" : saved.error().c_str());
      break;
    }
    traces = saved->redaction->file->traces;
    const auto reference = Clock::now();
    // The tools run one after the other, so their times add up. With && a failure of pdftotext
    // skips qpdf and still gives a non-zero status, which ends the benchmark.
    const std::string command = fmt::format("pdftotext '{0}' /dev/null && qpdf --qdf --object-streams=disable '{0}' /dev/null",
                                            out.string());
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the reference tools failed");
      break;
    }
    tools_ms += ms_since(reference);
    fs::remove(out);
    state.ResumeTiming();
  }
  // With sums of 900 ms for the checked saves and 600 ms for the plain ones, the check is counted
  // as 300 ms. Noise can make the plain saves the slower ones when the check is short, and the
  // figure is then 0 rather than negative.
  const double check_only = std::max(0.0, check_ms - plain_ms);
  state.counters["traces"] = static_cast<double>(traces);
  state.counters["save_and_check_ms"] = check_ms / state.iterations();
  state.counters["check_ms"] = check_only / state.iterations();
  state.counters["tools_ms"] = tools_ms / state.iterations();
  state.counters["ratio_to_tools"] = tools_ms > 0 ? check_only / tools_ms : 0;
}
BENCHMARK(BM_CheckAfterSaving200Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
