// Drawings, markups and tools for tests of the update writer: fixture files
// of a few real sheet sizes, one markup of every kind, updates written to
// disk and checked with qpdf.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/fixtures/pdf_objects_file.h"
#include "velmo/markup/markup_eq.h"
#include "velmo/markup/names.h"
#include "velmo/markup/parse/parse_markups.h"
#include "velmo/markup/write/incremental_update.h"

namespace velmo::markup::testing {

namespace fs = std::filesystem;

// A status of -1 means there is no exit code: the pipe could not be opened, or the process did not
// end by exiting.
struct CommandResult {
  int status = -1;
  std::string output;  // standard output and error
};

// Runs the command through the shell and waits for it. Standard error is joined to standard
// output, so messages can be searched in one string whichever stream they were printed to.
inline CommandResult run_command(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  // Reads until the pipe closes, before pclose, so that a command with much output can finish
  // writing. Appending by length keeps zero bytes, which PDF output may contain.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
  const int status = pclose(pipe);
  // A program the shell cannot find also arrives here as an ordinary exit code, 127.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Single quotes keep spaces in a path from splitting the argument, as in folders named after
// corpus files. The path itself must not contain a single quote.
inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Gives an empty folder. The process id keeps test programs running at the same time apart, but
// within one process a second call with the same name deletes what the first one left, so each
// test needs its own name. The files stay after the run and can be looked at.
inline fs::path test_folder(const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("velmo-write-" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Binary mode matters: a translated line ending would shift the bytes behind it and make the
// cross-reference offsets wrong.
inline void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty string, not an error.
inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A view, not a copy: the string must outlive the span and stay unchanged while it is in use.
inline std::span<const std::uint8_t> as_span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// qpdf --check: no error and no warning.
inline void expect_qpdf_clean(const fs::path& file, const std::string& password = "") {
  // The password goes into the command without quotes, so it has to be a plain word. The file name
  // is quoted.
  const auto check = run_command("qpdf --check " + (password.empty() ? "" : "--password=" + password + " ") + quoted(file));
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos) << check.output;
}

// The number after the last "startxref".
inline std::uint64_t last_startxref(const std::string& bytes) {
  // Searching from the end finds the newest section of a file saved several times. Adding 9 skips
  // the word itself; stoull then skips the line break and stops after the digits. A file without
  // the word gives 0.
  const std::size_t at = bytes.rfind("startxref");
  return at == std::string::npos ? 0 : std::stoull(bytes.substr(at + 9));
}

// Meant for the bytes of the update alone, and works for a trailer as well as for the dictionary
// of a cross-reference stream. The 6 skips "/Prev " with its space, so "/Prev 1234 /Size 9" gives
// 1234.
inline std::uint64_t prev_of_last_trailer(const std::string& update) {
  const std::size_t at = update.rfind("/Prev ");
  return at == std::string::npos ? 0 : std::stoull(update.substr(at + 6));
}

// Fills in enough for a markup to be written and recognised again. Each call takes a new nm, so
// two samples with equal arguments are still different markups; a test that needs the same one
// must keep a copy.
inline Markup sample(std::uint32_t id, MarkupKind kind, Geom geom, std::uint64_t page = 0) {
  Markup m;
  m.id = id;
  m.no = id;
  m.kind = kind;
  m.page = page;
  m.geom = std::move(geom);
  m.subject = std::string(kind_subject_name(kind));
  m.author = "Ann";
  m.created = "2024-05-01T09:30:00+10:00";
  m.modified = m.created;
  m.status = "Open";
  m.nm = new_annot_name();
  m.style.color = {200, 20, 20};
  m.style.width = 2;
  // The line break makes these two kinds carry text of more than one line.
  if (kind == MarkupKind::text || kind == MarkupKind::callout) m.text = "Check\nthis";
  return m;
}

// What differs between two markups, for failure messages.
inline std::string markup_diff(const Markup& a, const Markup& b) {
  // Each group that differs adds a word, some with the values. An empty result does not prove the
  // markups equal: kind, page, nm and modified are left out, and replies are compared by count
  // alone.
  std::string out;
  if (!geom_eq(a.geom, b.geom)) out += "geom ";
  const Style &x = a.style, &y = b.style;
  if (!(x.color == y.color)) out += "color ";
  if (x.width != y.width) out += fmt::format("width {} {} ", x.width, y.width);
  if (x.opacity != y.opacity) out += "opacity ";
  if (x.fill != y.fill) out += "fill ";
  if (x.fillOpacity != y.fillOpacity) out += fmt::format("fillOpacity {} {} ", x.fillOpacity, y.fillOpacity);
  if (x.fontSize != y.fontSize) out += "fontSize ";
  if (!(x.textColor == y.textColor)) out += "textColor ";
  if (x.line != y.line || x.head != y.head || x.tail != y.tail) out += "line ";
  if (x.font != y.font || x.bold != y.bold || x.italic != y.italic || x.align != y.align) out += "font ";
  if (x.cloud != y.cloud || x.rounded != y.rounded) out += "cloud ";
  if (a.subject != b.subject) out += "subject " + b.subject + " ";
  if (a.comment != b.comment || a.text != b.text) out += "texts ";
  if (a.author != b.author || a.created != b.created) out += "author/created " + b.created + " ";
  if (a.status != b.status || a.assignee != b.assignee) out += "status ";
  if (!scale_eq(a.scale, b.scale)) out += "scale ";
  if (a.depth != b.depth) out += "depth ";
  if (a.no != b.no || a.editable != b.editable || a.subtype != b.subtype) out += "no/editable/subtype " + b.subtype;
  if (a.replies.size() != b.replies.size()) out += "replies ";
  return out;
}

// A sheet scale whose millimetres per point a single-precision real holds
// exactly, so it reads back unchanged.
inline Scale sheet_scale() { return Scale{32, "1:90"}; }

// One markup of every kind the app makes, spread over a 500 × 500 view area.
inline std::vector<Markup> every_kind(std::uint64_t page = 0) {
  using K = MarkupKind;
  std::vector<Markup> out;
  std::uint32_t id = 1;
  // Ids run from 1 in the order of the calls, so the markup at index i has id i + 1.
  const auto add = [&](K kind, Geom g) { out.push_back(sample(id++, kind, std::move(g), page)); };
  const auto poly = [](std::vector<Point> pts) { return GeomPoly{std::move(pts)}; };
  add(K::cloud, poly({{40, 40}, {140, 40}, {140, 110}, {40, 110}}));
  add(K::rect, GeomRect{{170, 40, 90, 60}});
  add(K::ellipse, GeomRect{{290, 40, 90, 60}});
  add(K::line, poly({{400, 40}, {480, 100}}));
  add(K::arrow, poly({{40, 140}, {140, 190}}));
  add(K::polyline, poly({{170, 140}, {210, 190}, {260, 140}}));
  add(K::polygon, poly({{290, 140}, {380, 140}, {335, 200}}));
  add(K::pen, GeomInk{{{{400, 140}, {420, 170}, {450, 150}, {480, 190}}}});
  add(K::highlight, GeomQuads{{{40, 230, 100, 14}, {40, 246, 70, 14}}});
  add(K::text, GeomBox{{170, 230, 100, 40}, std::nullopt, std::nullopt});
  add(K::callout, GeomBox{{300, 230, 100, 40}, Point{450, 300}, Point{420, 280}});
  add(K::note, GeomPoint{{460, 240}});
  add(K::length, poly({{40, 330}, {200, 330}}));
  add(K::path, poly({{230, 330}, {280, 380}, {330, 330}}));
  add(K::area, poly({{360, 330}, {460, 330}, {460, 400}, {360, 400}}));
  add(K::count, poly({{40, 420}, {80, 440}, {120, 420}}));
  add(K::angle, poly({{160, 470}, {200, 420}, {250, 470}}));
  add(K::radius, poly({{300, 440}, {340, 440}}));
  add(K::strike, GeomQuads{{{40, 480, 100, 12}}});
  add(K::underline, GeomQuads{{{170, 480, 100, 12}}});
  // Measurements get a scale; the other kinds keep the one sample() left them with.
  for (Markup& m : out)
    if (is_measurement(m.kind)) m.scale = sheet_scale();
  // Index 14 is the area, the fifteenth call above. Adding or moving a kind before it means
  // changing this number.
  out[14].style.fill = Rgb{20, 120, 200};
  return out;
}

// A drawing as the reader leaves it, and what a write needs of it.
struct OpenedFile {
  std::string bytes;
  ParsedMarkups parsed;

  // A parse error fails the test but still returns, with parsed left empty. update() goes through
  // parsed.structure, so it may be called only after a successful read.
  static OpenedFile read(std::string bytes, const std::optional<std::string>& password = std::nullopt) {
    OpenedFile f{std::move(bytes), {}};
    auto parsed = parse_markups(as_span(f.bytes), password, std::nullopt);
    EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error());
    if (parsed) f.parsed = std::move(*parsed);
    return f;
  }

  // The markups as the file holds them, by id. The update is worked out against this baseline,
  // which is why unchanged markups lead to no update.
  WrittenMarkups written() const {
    WrittenMarkups out;
    for (const Markup& m : parsed.markups) out.emplace(m.id, m);
    return out;
  }

  // An empty file counts as needing one. update() and with() both ask here and must agree: if just
  // one of them counted the line feed, the offsets would be off by one.
  bool needs_line_feed() const { return bytes.empty() || (bytes.back() != '\n' && bytes.back() != '\r'); }

  // The update of `markups` over this file, against what the file holds.
  std::expected<std::optional<UpdateOutput>, std::string> update(
      std::span<const Markup> markups, std::span<const std::optional<Scale>> scales = {},
      bool no_private = false) const {
    // Has to be a named local, because the input keeps a pointer to it until the write returns.
    const WrittenMarkups baseline = written();
    UpdateInput in;
    in.structure = parsed.structure;
    in.frames = parsed.frames;
    in.markups = markups;
    in.written = &baseline;
    // Without scales from the caller the file's own are passed, so the page scales count as
    // unchanged.
    in.scales = scales.empty() ? std::span<const std::optional<Scale>>(parsed.scales) : scales;
    in.fileScales = parsed.scales;
    in.units = {LengthUnit::mm, AreaUnit::m2};
    // Where the update's first byte will lie, counted from the header. A file of 1000 bytes with
    // no line break at its end and 10 bytes before the header gives 1000 + 1 - 10 = 991.
    in.base = bytes.size() + (needs_line_feed() ? 1 : 0) - parsed.structure->headerOffset;
    in.noPrivate = no_private;
    return write_incremental_update(in);
  }

  // The file with the update appended, as a save writes it.
  std::string with(const UpdateOutput& update) const {
    return bytes + (needs_line_feed() ? "\n" : "") + update.bytes;
  }
};

// Pages of real sheet sizes: A4 portrait with a crop box off the origin, A1
// landscape turned a quarter, 36 × 24 in turned twice, A4 turned three times.
inline std::string sheets_pdf(const std::string& extra_annot = "") {
  // At 72 points to the inch the third page is 36 × 72 = 2592 by 24 × 72 = 1728. The fourth is A4
  // with its corner at (100, 100): 695 - 100 = 595 and 942 - 100 = 842. Boxes off the origin and
  // turned pages bring out mistakes in converting between view and page coordinates.
  std::vector<fixtures::TestPage> pages{
      {"/MediaBox [0 0 595 842] /CropBox [20 30 575 812]", {}},
      {"/MediaBox [0 0 2384 1684] /Rotate 90", {}},
      {"/MediaBox [0 0 2592 1728] /Rotate 180", {}},
      {"/MediaBox [100 100 695 942] /Rotate 270", {}},
  };
  // The extra annotation goes on the first page, the one with the crop box.
  if (!extra_annot.empty()) pages[0].annots.push_back(extra_annot);
  auto doc = fixtures::make_document(pages);
  return doc.file.build(doc.catalog);
}

}  // namespace velmo::markup::testing
