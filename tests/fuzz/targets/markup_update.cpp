// The incremental update over any file the markup reader accepts: the app's
// markups of several kinds go onto the last page and the first markup the
// file had is changed, the update is appended as a save appends it, and the
// result is read back by libqpdf and by the markup reader. A file libqpdf
// read without recovery or warning must stay so, and every markup written
// must read back under its name, on the page it was written to.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "tests/fuzz/fuzz_check.h"
#include "velmo/markup/parse/parse_markups.h"
#include "velmo/markup/write/incremental_update.h"

using velmo::fuzz::require;
namespace mk = velmo::markup;

namespace {

// Whether libqpdf reads every object of the file without rebuilding its
// cross-reference data and without a warning.
bool qpdf_reads_cleanly(std::span<const std::uint8_t> bytes) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    pdf.processMemoryFile("fuzz", reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (QPDFObjectHandle object : pdf.getAllObjects()) (void)object.getTypeCode();
    (void)pdf.getAllPages();
    return !pdf.anyWarnings();
  } catch (const std::exception&) {
    return false;
  }
}

mk::Markup new_markup(std::uint32_t id, std::uint64_t page, mk::MarkupKind kind, mk::Geom geom) {
  mk::Markup m;
  m.id = id;
  m.no = id;
  m.kind = kind;
  m.page = page;
  m.geom = std::move(geom);
  m.subject = std::string(mk::kind_subject_name(kind));
  m.author = "Ann (QA) \\ Ümit";
  m.created = "2024-05-01T09:30:00+10:00";
  m.modified = m.created;
  m.status = "Open";
  m.nm = "fuzz-" + std::to_string(id);
  if (kind == mk::MarkupKind::text) m.text = "Check (this)\nand ) that ∅";
  if (kind == mk::MarkupKind::length) m.scale = mk::Scale{32, "1:90"};
  return m;
}

std::vector<mk::Markup> added_markups(std::uint32_t first_id, std::uint64_t page) {
  using K = mk::MarkupKind;
  std::vector<mk::Markup> out;
  out.push_back(new_markup(first_id, page, K::cloud, mk::GeomPoly{{{40, 40}, {140, 40}, {140, 110}, {40, 110}}}));
  out.push_back(new_markup(first_id + 1, page, K::pen, mk::GeomInk{{{{10, 10}, {20, 30}, {40, 20}}}}));
  out.push_back(new_markup(first_id + 2, page, K::text, mk::GeomBox{{170, 230, 100, 40}, std::nullopt, std::nullopt}));
  out.push_back(new_markup(first_id + 3, page, K::length, mk::GeomPoly{{{40, 330}, {200, 330}}}));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> original(data, size);
  auto parsed = mk::parse_markups(original, std::nullopt, std::nullopt);
  if (!parsed || parsed->writeBlock || parsed->frames.empty()) return 0;

  mk::WrittenMarkups baseline;
  for (const mk::Markup& m : parsed->markups) baseline.emplace(m.id, m);
  std::vector<mk::Markup> markups = parsed->markups;
  if (!markups.empty() && markups.front().editable) markups.front().comment = "changed (by a save)";
  const std::uint64_t page = parsed->frames.size() - 1;
  for (mk::Markup& m : added_markups(static_cast<std::uint32_t>(markups.size() + 1), page))
    markups.push_back(std::move(m));

  const bool line_feed = size == 0 || (data[size - 1] != '\n' && data[size - 1] != '\r');
  mk::UpdateInput in;
  in.structure = parsed->structure;
  in.frames = parsed->frames;
  in.markups = markups;
  in.written = &baseline;
  in.scales = parsed->scales;
  in.fileScales = parsed->scales;
  in.units = {mk::LengthUnit::mm, mk::AreaUnit::m2};
  in.base = size + (line_feed ? 1 : 0) - parsed->structure->headerOffset;
  auto update = mk::write_incremental_update(in);
  require(update.has_value(), "no update for markups on pages the file has");
  require(update->has_value(), "new markups but nothing to write");

  std::vector<std::uint8_t> saved(data, data + size);
  if (line_feed) saved.push_back('\n');
  saved.insert(saved.end(), (*update)->bytes.begin(), (*update)->bytes.end());

  if (qpdf_reads_cleanly(original)) require(qpdf_reads_cleanly(saved), "libqpdf finds damage in the saved file");
  auto reread = mk::parse_markups(saved, std::nullopt, std::nullopt);
  require(reread.has_value(), "the saved file does not read back");
  std::set<std::string> written_names, names;
  for (std::size_t i = markups.size() - 4; i < markups.size(); ++i) written_names.insert(markups[i].nm);
  for (const mk::Markup& m : reread->markups) {
    names.insert(m.nm);
    if (written_names.contains(m.nm)) require(m.page == page, "a written markup is read back on another page");
  }
  for (const std::string& name : written_names)
    require(names.contains(name), "a written markup is missing when read back");
  return 0;
}
