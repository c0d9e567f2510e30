// Reading the markups of a drawing set: 300 A1 pages holding 10,000
// annotations of every reading path (replies and review states among them)
// and a 200 KB picture per page that the reader must not load. Target: under
// one second per read. The set is generated in memory on start.
//
// OwnMarkupsAgainstPlain reads, in the same run, the same pages carrying
// 10,000 markups that the app wrote itself (appearance streams, private
// dictionaries, review states and replies) and the plain set; its counter
// own_per_plain is the ratio of the two read times and should stay at 1 or
// below, taken as the median of rounds read in turns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "tests/fixtures/pdf_objects_file.h"
#include "velmo/markup/names.h"
#include "velmo/markup/parse/parse_markups.h"
#include "velmo/markup/write/incremental_update.h"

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

// The pages with their pictures, and the plain annotations when asked.
std::string drawing_set(bool with_annotations = true) {
  std::vector<fixtures::TestPage> pages(page_count);
  for (int n = 0; with_annotations && n < annotations; ++n)
    pages[n % page_count].annots.push_back(annotation(n / page_count * 8 + n % 8));
  // Each page's picture is numbered after the catalog, the page tree, the pages
  // and the annotations.
  const int first_picture = 2 + page_count + (with_annotations ? annotations : 0) + 1;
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

using namespace velmo::markup;

// One markup of the app's: eight kinds in turn; every eighth is resolved and
// has a reply.
Markup own_markup(int n) {
  Markup m;
  m.id = static_cast<std::uint32_t>(n + 1);
  m.no = m.id;
  m.page = static_cast<std::uint64_t>(n % page_count);
  const double x = 100 + (n / page_count % 40) * 50, y = 100 + (n / page_count / 40 % 30) * 50;
  using K = MarkupKind;
  constexpr K kinds[] = {K::rect, K::length, K::callout, K::pen, K::cloud, K::highlight, K::note, K::arrow};
  m.kind = kinds[n % 8];
  switch (n % 8) {
    case 0: m.geom = GeomRect{{x, y, 40, 30}}; break;
    case 1: m.geom = GeomPoly{{{x, y}, {x + 45, y + 20}}}; m.scale = Scale{35.28, "1:100"}; break;
    case 2: m.geom = GeomBox{{x, y, 40, 20}, Point{x + 45, y + 30}, std::nullopt}; m.text = "Hi"; break;
    case 3: m.geom = GeomInk{{{{x, y}, {x + 10, y + 20}, {x + 20, y + 5}, {x + 30, y + 25}}}}; break;
    case 4: m.geom = GeomPoly{{{x, y}, {x + 40, y}, {x + 40, y + 30}, {x, y + 30}}}; break;
    case 5: m.geom = GeomQuads{{{x, y, 40, 12}}}; m.style.fill = Rgb{255, 255, 0}; break;
    case 6: m.geom = GeomPoint{{x + 10, y + 10}}; m.comment = "ok"; break;
    default:
      m.geom = GeomPoly{{{x, y}, {x + 40, y + 30}}};
      m.style.tail = LineEnd::closedArrow;
      m.status = "Resolved";
      m.replies.push_back(Reply{new_annot_name(), "QA", "2024-03-01T12:00:00+01:00", "ok", std::nullopt});
  }
  if (m.status.empty()) m.status = "Open";
  m.subject = std::string(kind_subject_name(m.kind));
  m.author = "Ann";
  m.created = "2024-03-01T12:00:00+01:00";
  m.modified = m.created;
  m.nm = new_annot_name();
  return m;
}

// The pages of the plain set with 10,000 of the app's markups saved into them.
std::string own_markups_set() {
  std::string bytes = drawing_set(false);
  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  auto parsed = parse_markups(view, std::nullopt, page_count);
  std::vector<Markup> markups;
  for (int n = 0; n < annotations; ++n) markups.push_back(own_markup(n));
  const WrittenMarkups none;
  UpdateInput in;
  in.structure = parsed->structure;
  in.frames = parsed->frames;
  in.markups = markups;
  in.written = &none;
  in.scales = parsed->scales;
  in.fileScales = parsed->scales;
  in.base = bytes.size() - parsed->structure->headerOffset;
  auto update = write_incremental_update(in);
  return bytes + (*update)->bytes;
}

double seconds_to_read(const std::vector<std::uint8_t>& bytes, std::size_t& markups, benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  auto parsed = parse_markups(bytes, std::nullopt, page_count);
  const auto end = std::chrono::steady_clock::now();
  if (!parsed) state.SkipWithError(parsed.error().c_str());
  markups = parsed ? parsed->markups.size() : 0;
  return std::chrono::duration<double>(end - start).count();
}

// Seven rounds, plain and own in turns so both see the same load on a shared
// machine; the medians of the rounds.
void OwnMarkupsAgainstPlain(benchmark::State& state) {
  const std::string plain_text = drawing_set(), own_text = own_markups_set();
  const std::vector<std::uint8_t> plain(plain_text.begin(), plain_text.end()), own(own_text.begin(), own_text.end());
  std::vector<double> plain_ms, own_ms, ratios;
  std::size_t plain_markups = 0, own_markups = 0;
  for (auto _ : state) {
    for (int round = 0; round < 7; ++round) {
      const double plain_seconds = seconds_to_read(plain, plain_markups, state);
      const double own_seconds = seconds_to_read(own, own_markups, state);
      plain_ms.push_back(plain_seconds * 1e3);
      own_ms.push_back(own_seconds * 1e3);
      ratios.push_back(own_seconds / plain_seconds);
    }
  }
  state.counters["plain_ms"] = velmo::bench::median(plain_ms);
  state.counters["own_ms"] = velmo::bench::median(own_ms);
  state.counters["own_per_plain"] = velmo::bench::median(ratios);
  state.counters["plain_markups"] = static_cast<double>(plain_markups);
  state.counters["own_markups"] = static_cast<double>(own_markups);
}
BENCHMARK(OwnMarkupsAgainstPlain)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
