/*
 * Picks out the markups that redaction marks cover and gathers the texts used to check the result.
 * Marks are first reduced to page uid and rectangles, then compared with each markup's drawn
 * bounds on the same page, which gives a list of ids. That list then splits the markups' texts
 * into everything and the part that goes. The functions keep no state and leave the session
 * unchanged.
 */
#include "velmo/edit/jobs/redaction_jobs_markups.h"

#include <algorithm>

#include "velmo/markup/shape.h"
#include "velmo/pdf/redaction_check.h"

namespace velmo::edit {
namespace {

// Both comparisons include equality, so a mark ending at x = 15 touches bounds that start at 15.
bool touches(const std::array<float, 4>& mark, const markup::Rect& bounds) {
  const double x = mark[0], y = mark[1], w = mark[2], h = mark[3];
  const double bx = bounds.x, by = bounds.y, bw = bounds.w, bh = bounds.h;
  return x <= bx + bw && y <= by + bh && bx <= x + w && by <= y + h;
}

// Text, subject and comment, then each reply, compacted, a line feed after each.
void append_texts(std::string& out, const markup::Markup& m) {
  for (const std::string* part : {&m.text, &m.subject, &m.comment}) out += pdf::compact_text(*part) + "\n";
  for (const markup::Reply& reply : m.replies) out += pdf::compact_text(reply.text) + "\n";
}

}  // namespace

std::vector<MarkRects> marks_to_rects(const std::vector<doc::redact::RedactionMark>& marks) {
  std::vector<MarkRects> out;
  out.reserve(marks.size());
  for (const auto& mark : marks) out.push_back({mark.uid, mark.rects});
  return out;
}

std::vector<std::uint32_t> markups_touching_marks(const markup::DocSession& session,
                                                  const std::vector<MarkRects>& marks, const markup::Units& units) {
  std::vector<std::uint32_t> ids;
  for (const markup::Markup& m : session.store.markups) {
    // A page index past the uid list has no uid to compare, so the markup is passed over before
    // the lookup.
    if (m.page >= session.page_uids.size()) continue;
    const std::uint32_t uid = session.page_uids[m.page];
    const markup::Rect bounds = markup::shape_bounds(markup::markup_shape(m, units.area, units.length).shape, m.geom);
    const bool under = std::any_of(marks.begin(), marks.end(), [&](const MarkRects& mark) {
      return mark.uid == uid &&
             std::any_of(mark.rects.begin(), mark.rects.end(), [&](const auto& r) { return touches(r, bounds); });
    });
    // The search of ids keeps an id from being listed twice.
    if (under && std::find(ids.begin(), ids.end(), m.id) == ids.end()) ids.push_back(m.id);
  }
  return ids;
}

pdf::RedactionInput markup_texts(const std::vector<markup::Markup>& markups, const std::vector<std::uint32_t>& ids) {
  pdf::RedactionInput texts;
  for (const markup::Markup& m : markups) {
    append_texts(texts.all, m);
    // The removed texts are added to all as well, so removed is a part of all, not the rest of it.
    if (std::find(ids.begin(), ids.end(), m.id) != ids.end()) append_texts(texts.removed, m);
  }
  return texts;
}

}  // namespace velmo::edit
