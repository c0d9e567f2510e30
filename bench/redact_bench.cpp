// Applying redactions: 100 text-heavy pages with 10 marks each, and an A1
// CAD sheet with 200,000 path segments and 50 marks. Each run opens the
// drawing afresh (not timed), applies every mark on the engine thread and
// writes the whole document; the counters give the original size and the
// size of the written file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "velmo/doc/redact/apply_redactions.h"
#include "bench/bench_engine.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/engine_doc.h"

namespace {
namespace fs = std::filesystem;
using namespace velmo;

pdf::EngineHandle& engine() {
  return velmo::bench::bench_engine(fs::temp_directory_path() / "velmo-bench-undo");
}

std::string mark(float x0, float y0, float x1, float y1) {
  // QuadPoints lists the corners as top left, top right, bottom left, bottom right, so callers
  // pass x0 below x1 and y0 below y1. The doubled braces are fmt escapes that leave single braces
  // in the JSON.
  return fmt::format(
      "<< /Type /Annot /Subtype /Highlight /Rect [{0} {1} {2} {3}] /QuadPoints [{0} {3} {2} {3} {0} {1} {2} {1}] "
      "/ZkSpec ({{\"kind\":\"redact\",\"rects\":[[0,0,1,1]],\"label\":\"B\"}}) >>",
      x0, y0, x1, y1);
}

// Objects 1 catalog, 2 page tree, 3 font, then per page: page, content and
// its marks.
std::string document(const std::vector<std::string>& contents, const std::vector<std::vector<std::string>>& marks,
                     const std::string& media_box) {
  // The object at index i is numbered i + 1. The page tree keeps slot 1 empty here because its
  // Kids are known only after the loop, while the pages already refer to it as 2 0 R.
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    // With 10 marks a page takes 12 objects: the first page is 4, its content 5, its marks 6 to
    // 15, and the next page is 16.
    const std::size_t page_no = objects.size() + 1;
    kids += fmt::format("{} 0 R ", page_no);
    std::string annots;
    // These numbers rely on the push order below: page, content, then marks in sequence.
    for (std::size_t m = 0; m < marks[i].size(); ++m) annots += fmt::format("{} 0 R ", page_no + 2 + m);
    objects.push_back(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox {} /Resources << /Font << /F1 3 0 R >> >> /Contents {} 0 R /Annots "
        "[{}] >>",
        media_box, page_no + 1, annots));
    // Length covers the content alone, not the newline before endstream.
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", contents[i].size(), contents[i]));
    for (const std::string& m : marks[i]) objects.push_back(m);
  }
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, contents.size());
  return velmo::pdf::testing::pdf_from_objects(objects);
}

// 100 A4 pages of 50 schedule lines; marks over the door number of every
// fifth line.
std::string text_pages() {
  std::vector<std::string> contents;
  std::vector<std::vector<std::string>> marks;
  for (int page = 0; page < 100; ++page) {
    std::string content = "BT /F1 9 Tf 40 760 Td 12 TL";
    for (int line = 0; line < 50; ++line)
      content += fmt::format(" (DOOR D{:03}-{:02} timber frame, 900 x 2100, fire rating EI30, hardware set H{}) '",
                             page, line, line % 7);
    contents.push_back(content + " ET");
    std::vector<std::string> page_marks;
    // Line k sits at 760 - 12 (k + 1); "D000-00" spans about x 66–100.
    for (int k = 0; k < 10; ++k) {
      const float base = 760 - 12.0f * (5 * k + 1);
      page_marks.push_back(mark(66, base - 2, 100, base + 8));
    }
    marks.push_back(std::move(page_marks));
  }
  return document(contents, marks, "[0 0 595.276 841.89]");
}

// One A1 sheet: 2,000 polylines of 100 segments across the sheet, and 50
// marks on a grid.
std::string cad_sheet() {
  std::string content = "0.3 w";
  for (int p = 0; p < 2000; ++p) {
    // Polylines fill five columns of 400, so p / 400 must stay an integer division: p = 401 starts
    // at x 480, y 24. Each is 450 wide in a 460 step, and the last column ends at 2310, inside the
    // 2384 sheet.
    const float y = 20 + (p % 400) * 4.0f;
    const float x = 20 + (p / 400) * 460.0f;
    content += fmt::format(" {} {} m", x, y);
    for (int s = 1; s <= 100; ++s) content += fmt::format(" {} {} l", x + s * 4.5f, y + (s % 2) * 2.0f);
    content += " S";
  }
  std::vector<std::string> marks;
  for (int m = 0; m < 50; ++m) {
    // Ten marks a row, five rows: m = 49 starts at 2080, 1300.
    const float x = 100 + (m % 10) * 220.0f, y = 100 + (m / 10) * 300.0f;
    marks.push_back(mark(x, y, x + 60, y + 40));
  }
  return document({content}, {marks}, "[0 0 2384 1684]");
}

void run(benchmark::State& state, const std::string& bytes, const char* name) {
  const fs::path path = fs::temp_directory_path() / fmt::format("velmo-redact-bench-{}-{}.pdf", name, ::getpid());
  std::ofstream(path, std::ios::binary) << bytes;
  std::size_t written = 0;
  std::uint64_t marks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Applying the marks changes the open document, so every iteration needs a fresh one.
    auto opened = pdf::engine_open(engine(), path.string(), std::nullopt);
    if (!opened) {
      state.SkipWithError(opened.error().c_str());
      break;
    }
    state.ResumeTiming();
    auto result = engine().with_doc<std::size_t>(opened->id, [&](pdf::EngineDoc& d) -> pdf::EngineResult<std::size_t> {
      auto report = doc::redact::apply_redactions(d, {});
      if (!report) return std::unexpected(report.error());
      marks = report->marks;
      // The save is timed along with the redaction; only its size leaves the engine call.
      auto saved = pdfium::save_document(d.pdf, d.handle());
      if (!saved) return std::unexpected(saved.error());
      return saved->size();
    });
    state.PauseTiming();
    // Closing comes before the result is checked, so a failed run does not leave its document
    // open.
    pdf::close_doc(engine(), opened->id);
    state.ResumeTiming();
    if (!result) {
      state.SkipWithError(result.error().c_str());
      break;
    }
    written = *result;
  }
  // Both error paths break rather than return, so the temporary file is still removed.
  fs::remove(path);
  state.counters["original_bytes"] = static_cast<double>(bytes.size());
  state.counters["saved_bytes"] = static_cast<double>(written);
  state.counters["marks"] = static_cast<double>(marks);
}

void BM_RedactTextPages(benchmark::State& state) {
  // Built once and before the timed loop, so generating the document is not measured.
  static const std::string bytes = text_pages();
  run(state, bytes, "text");
}
BENCHMARK(BM_RedactTextPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RedactCadSheet(benchmark::State& state) {
  static const std::string bytes = cad_sheet();
  run(state, bytes, "cad");
}
BENCHMARK(BM_RedactCadSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
