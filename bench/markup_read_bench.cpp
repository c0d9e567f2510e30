// Reading the markups of a drawing set: 300 A1 pages holding 10,000
// annotations of every reading path (replies and review states among them)
// and a 200 KB picture per page that the reader must not load. Target: under
// one second per read. The set is generated in memory on start.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tests/fixtures/pdf_objects_file.h"
#include "velmo/markup/parse/parse_markups.h"

namespace {

constexpr int page_count = 300;
constexpr int annotations = 10'000;

std::string annotation(int n) {
  const std::string at = std::to_string(100 + (n % 40) * 50) + " " + std::to_string(100 + (n % 30) * 50);
  switch (n % 8) {
    case 0: return "<< /Type /Annot /Subtype /Square /P {page} /Rect [" + at + " 900 900] /C [1 0 0] /NM (sq" +
                   std::to_string(n) + ") /Velmo << /V 1 /Kind /rect /Status (Open) /No " + std::to_string(n + 1) +
                   " /Fill [] /Width 2 >> >>";
    case 1: return "<< /Type /Annot /Subtype /Line /P {page} /L [" + at + " 800 800] /IT /LineDimension "
                   "/Measure << /Subtype /RL /R (1 mm = 100 mm) /X [<< /U (mm) /C 35.28 >>] >> >>";
    case 2: return "<< /Type /Annot /Subtype /FreeText /P {page} /Rect [" + at + " 700 700] "
                   "/DA (/Helv 12 Tf 1 0 0 rg) /Contents <FEFF00480069> /CL [1 2 3 4 5 6] >>";
    case 3: return "<< /Type /Annot /Subtype /Ink /P {page} /InkList [[1 2 3 4 5 6 7 8] [9 10 11 12]] >>";
    case 4: return "<< /Type /Annot /Subtype /Polygon /P {page} /Vertices [1 2 300 4 500 600 7 800] /IT /PolygonCloud "
                   "/BE << /S /C /I 1 >> >>";
    case 5: return "<< /Type /Annot /Subtype /Highlight /P {page} /QuadPoints [1 2 3 4 5 6 7 8] /C [1 1 0] >>";
    case 6: return "<< /Type /Annot /Subtype /Stamp /P {page} /Rect [" + at + " 600 600] /Name /Approved >>";
    default: return "<< /Type /Annot /Subtype /Text /P {page} /IRT {annot:0} /T (QA) /Contents (ok) "
                    "/M (D:20240301120000+01'00') /StateModel (Review) /State (Accepted) >>";
  }
}

std::string drawing_set() {
  std::vector<fixtures::TestPage> pages(page_count);
  for (int n = 0; n < annotations; ++n) pages[n % page_count].annots.push_back(annotation(n / page_count * 8 + n % 8));
  // Each page's picture is numbered after the catalog, the page tree, the pages
  // and the annotations.
  const int first_picture = 2 + page_count + annotations + 1;
  for (int p = 0; p < page_count; ++p)
    pages[p].entries = "/MediaBox [0 0 2384 1684] /Resources << /XObject << /Im0 " +
                       std::to_string(first_picture + p) + " 0 R >> >>";
  auto doc = fixtures::make_document(pages);
  // A large picture per page; the reader never loads it.
  const std::string picture(200'000, '\x5A');
  for (int p = 0; p < page_count; ++p)
    doc.file.add("<< /Type /XObject /Subtype /Image /Width 500 /Height 400 /BitsPerComponent 8 "
                 "/ColorSpace /DeviceGray /Length " + std::to_string(picture.size()) + " >>\nstream\n" +
                 picture + "\nendstream");
  return doc.file.build(doc.catalog);
}

void BM_ReadDrawingSetMarkups(benchmark::State& state) {
  const std::string text = drawing_set();
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  std::size_t markups = 0;
  for (auto _ : state) {
    auto parsed = velmo::markup::parse_markups(bytes, std::nullopt, page_count);
    if (!parsed) {
      state.SkipWithError(parsed.error().c_str());
      return;
    }
    markups = parsed->markups.size();
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["markups"] = static_cast<double>(markups);
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ReadDrawingSetMarkups)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
