/*
 * Connects a document session's markups with the PDF file that stores them. Before a full save's
 * file is complete, write_update parses the engine's bytes and builds an incremental update from
 * the session's markups. Once the file is written, relink parses it again and points the session
 * at the objects now in it. Both pair foreign annotations, those of kind other, through
 * markups_by_nm, while the app's own are written anew and found again by their nm. The task for
 * writing markups alone gets a replace step that keeps the old file as a version.
 */
#include "velmo/save/markup_storage.h"

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velmo/markup/parse/file_structure.h"
#include "velmo/markup/parse/parse_markups.h"
#include "velmo/markup/write/incremental_update.h"
#include "velmo/save/write_markups_task.h"
#include "velmo/save/kept_versions.h"

namespace velmo::pdf {
namespace fs = std::filesystem;

namespace {

using markup::Markup;
using markup::MarkupKind;

// Reads the name from the PDF dictionary the markup came from, not from m.nm. None when the markup
// has no origin, as after unlink_markup, or when /NM is missing or not a string.
std::optional<std::string> nm_text(const Markup& m) {
  if (!m.origin || !m.origin->dictionary) return std::nullopt;
  QPDFObjectHandle dict = m.origin->dictionary->dict;
  if (!dict.isDictionary()) return std::nullopt;
  QPDFObjectHandle nm = dict.getKey("/NM");
  if (!nm.isString()) return std::nullopt;
  return nm.getUTF8Value();
}

const markup::Rect* rect_of(const Markup& m) {
  const auto* rect = std::get_if<markup::GeomRect>(&m.geom);
  return rect ? &rect->r : nullptr;
}

// Each of the four values must differ by less than 1: x of 10.0 and 10.9 agree, 10.0 and 11.0 do
// not.
bool near(const markup::Rect& a, const markup::Rect& b) {
  return std::abs(a.x - b.x) < 1 && std::abs(a.y - b.y) < 1 && std::abs(a.w - b.w) < 1 && std::abs(a.h - b.h) < 1;
}

// Looks up the app's own markups by nm in a hash map, and leaves foreign ones to the linear
// search. It holds pointers into the parsed markups, which must outlive it. When two share an nm,
// the first one read is kept.
class Counterparts {
 public:
  explicit Counterparts(std::span<const Markup> read) : read_(read) {
    for (const Markup& m : read)
      if (m.kind != MarkupKind::other) by_nm_.emplace(m.nm, &m);
  }
  const Markup* find(const Markup& m) const {
    if (m.kind == MarkupKind::other) return markups_by_nm(read_, m);
    const auto found = by_nm_.find(m.nm);
    return found == by_nm_.end() ? nullptr : found->second;
  }

 private:
  std::span<const Markup> read_;
  std::unordered_map<std::string, const Markup*> by_nm_;
};

using UpdateBytes = std::expected<std::optional<std::vector<std::uint8_t>>, std::string>;

// Answers an error, none when there is nothing to write, or the bytes of the update. It works on
// copies of the markups, so the session keeps its present links until relink runs on the finished
// file.
UpdateBytes write_update(markup::DocSession& session, std::span<const std::uint8_t> doc_bytes,
                         const std::optional<std::string>& password, const std::optional<PageLabels>& labels,
                         markup::Units units, std::uint64_t start) {
  auto parsed = markup::parse_markups(doc_bytes, password, session.page_uids.size());
  if (!parsed) return std::unexpected("read: " + parsed.error());

  // The engine's bytes hold none of the app's own markups: they are all
  // written anew. Foreign annotations are still there and keep theirs.
  std::vector<Markup> markups;
  markup::WrittenMarkups as_in_bytes;
  for (const Markup& m : session.store.markups) {
    if (m.kind != MarkupKind::other) {
      unlink_markup(markups.emplace_back(m));
      continue;
    }
    const Markup* counterpart = markups_by_nm(parsed->markups, m);
    // A foreign annotation that has no match in the bytes is left out of the update.
    if (!counterpart) continue;
    markup::take_file_links(markups.emplace_back(m), *counterpart);
    // The state found in the bytes is filed under the session's id and number, so that it can be
    // looked up from the session's markup.
    Markup read = *counterpart;
    read.id = m.id;
    read.no = m.no;
    as_in_bytes.emplace(m.id, std::move(read));
  }

  markup::UpdateInput input;
  input.structure = parsed->structure;
  // The session's page boxes are used only when there is one for each parsed page: with 5 boxes
  // and 6 frames, the parsed frames are taken.
  input.frames = session.store.page_boxes.size() == parsed->frames.size()
                     ? std::span<const markup::PageFrame>(session.store.page_boxes)
                     : std::span<const markup::PageFrame>(parsed->frames);
  input.markups = markups;
  input.written = &as_in_bytes;
  input.scales = session.store.sheet_scales;
  input.fileScales = parsed->scales;
  input.units = units;
  input.base = start;
  input.labels = labels;
  input.noPrivate = session.no_private_dict;
  auto update = markup::write_incremental_update(input);
  if (!update) return std::unexpected(update.error());
  if (!*update) return std::nullopt;
  const std::string& bytes = (*update)->bytes;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::expected<void, std::string> relink(markup::DocSession& session, std::span<const std::uint8_t> written) {
  // Parsing comes first, so a file that cannot be read leaves the session as it was.
  auto parsed = markup::parse_markups(written, session.password, session.page_uids.size());
  if (!parsed) return std::unexpected(parsed.error());
  const Counterparts counterparts(parsed->markups);
  for (Markup& m : session.store.markups) {
    if (const Markup* counterpart = counterparts.find(m)) markup::take_file_links(m, *counterpart);
    else unlink_markup(m);
  }
  markup::follow_file_links(session.store);
  session.structure = parsed->structure;
  session.write_block = parsed->writeBlock;
  // Refilled after the links are renewed, so the stored state carries the new links and not those
  // into the previous file.
  session.stored_markups.clear();
  for (const Markup& m : session.store.markups) session.stored_markups.emplace(m.id, m);
  return {};
}

// Gathers text from markups of every kind, replies included, as one flat list. Empty texts are not
// filtered out.
std::expected<std::vector<std::string>, std::string> markup_texts(std::span<const std::uint8_t> file,
                                                                  const std::optional<std::string>& password,
                                                                  std::size_t page_count) {
  auto parsed = markup::parse_markups(file, password, page_count);
  if (!parsed) return std::unexpected(parsed.error());
  std::vector<std::string> texts;
  for (const Markup& m : parsed->markups) {
    texts.push_back(m.text);
    texts.push_back(m.subject);
    texts.push_back(m.comment);
    for (const markup::Reply& reply : m.replies) texts.push_back(reply.text);
  }
  return texts;
}

}  // namespace

// A markup with an /NM is matched by that alone, and no match gives null without trying its
// position. Otherwise page, subtype and a near rectangle decide, and a shape that is not a
// rectangle finds nothing. The first match wins, and the pointer leads into `read`.
const Markup* markups_by_nm(std::span<const Markup> read, const Markup& m) {
  if (const auto nm = nm_text(m)) {
    for (const Markup& r : read)
      if (r.kind == MarkupKind::other && r.origin && nm_text(r) == nm) return &r;
    return nullptr;
  }
  const markup::Rect* rect = rect_of(m);
  if (!rect) return nullptr;
  for (const Markup& r : read) {
    if (r.kind != MarkupKind::other || r.page != m.page || r.subtype != m.subtype) continue;
    if (const markup::Rect* other = rect_of(r); other && near(*rect, *other)) return &r;
  }
  return nullptr;
}

// Replies have links of their own, so clearing only the origin would leave them tied to objects of
// the old file.
void unlink_markup(Markup& m) {
  m.origin.reset();
  for (markup::Reply& reply : m.replies) reply.object.reset();
}

MarkupWriteTask markup_write_task() {
  return [](markup::SessionMap& sessions, std::uint32_t doc, const std::optional<fs::path>& dest, bool copy,
            markup::Units units, const fs::path& versions_root) -> std::expected<SaveResult, std::string> {
    // Holds a reference to the caller's path, so it must not be called after the task has
    // returned.
    const auto replace = [&versions_root](const fs::path& temp, const fs::path& target) {
      return replace_keeping_version(temp, target, versions_root);
    };
    const std::optional<std::string> dest_text = dest ? std::optional(dest->string()) : std::nullopt;
    return markup::write_markups_task(sessions, doc, dest_text, copy, units, replace);
  };
}

MarkupFileSteps markup_file_steps() {
  MarkupFileSteps steps;
  steps.write_update = write_update;
  steps.relink = relink;
  steps.markup_texts = markup_texts;
  return steps;
}

}  // namespace velmo::pdf
