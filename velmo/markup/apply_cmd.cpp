/*
 * Turns one markup command into a step of before-and-after edits, applies that step to the
 * document's store and records it so that it can be undone. The builders leave the stored markups
 * and sheet scales untouched, so a command refused halfway has changed none of them; apply_cmd
 * then applies the finished step and pushes it onto the history. Undo and redo bypass the builders
 * and replay recorded steps around the store's cursor, while a label moves between the history and
 * future lists. The helpers at the end work out scales, box heights and shifts for the builders.
 */
#include "velmo/markup/apply_cmd.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "velmo/markup/kind_geometry.h"
#include "velmo/markup/markup_eq.h"
#include "velmo/markup/names.h"
#include "velmo/markup/style_rules.h"
#include "velmo/markup/text_metrics.h"
#include "velmo/markup/work_split.h"

namespace velmo::markup {

namespace {

constexpr std::string_view no_sheet_text = "that sheet doesn't exist";
constexpr std::string_view gone_text = "that markup is gone";

using Outcome = std::expected<MarkupChange, std::string>;

// What a command produced before it is applied and recorded.
struct Built {
  // An edit without a before is an addition and one without an after is a deletion, so the same
  // step can be run in either direction.
  MarkupStep step;
  std::vector<std::uint32_t> created;
};
using BuildResult = std::expected<Built, std::string>;

// Gives the text that refuses the command, or none once the markups are ready. apply_cmd asks this
// before anything else, so undo and redo are held back too.
std::optional<std::string> load_guard(const LoadState& load) {
  switch (load.kind) {
    case LoadState::Kind::loading: return std::string(loading_text);
    case LoadState::Kind::failed: return std::string(failed_prefix) + load.reason;
    case LoadState::Kind::ready: return std::nullopt;
  }
  return std::nullopt;
}

Point first_point(const Geom& geom) {
  const auto pts = clone_geom(geom);
  return pts.empty() ? Point{0, 0} : pts.front();
}

std::string count_label(std::string_view verb, std::size_t n, std::string_view one) {
  return n == 1 ? std::string(one) : fmt::format("{} {} markups", verb, n);
}

// Fields every markup the app makes starts with.
void init_new(Markup& m, const std::string& author) {
  m.author = author;
  m.created = m.modified = local_now();
  m.status = "Open";
  m.assignee.clear();
  m.replies.clear();
  m.depth.reset();
  m.nm = new_annot_name();
  m.editable = true;
  m.subtype.clear();
  m.origin.reset();
}

// ---- one builder per command kind ----

struct Builder {
  DocSession& session;
  const std::string& author;
  MarkupStore& store() { return session.store; }

  BuildResult operator()(const cmd::Add& c) {
    Built b;
    for (const Draft& draft : c.drafts) {
      // Pages count from 0: with 5 sheets, 4 is the last one accepted. A bad page or geometry in
      // one draft ends the whole command, and the edits collected so far are dropped with b.
      if (draft.page >= store().page_count) return std::unexpected(std::string(no_sheet_text));
      if (auto refused = geometry_refusal(draft.kind, draft.geom)) return std::unexpected(std::move(*refused));
      Markup m = markup_from_draft(store(), draft, author, store().next_id++, store().next_no++);
      b.created.push_back(m.id);
      // Braced initialisers are evaluated left to right, so the id is read before m is moved away.
      b.step.edits.push_back({std::nullopt, m.id, std::move(m)});
    }
    b.step.label = b.step.edits.size() == 1
                       ? fmt::format("Add {}", kind_type_name(b.step.edits[0].after->kind))
                       : fmt::format("Add {} markups", c.drafts.size());
    return b;
  }

  BuildResult operator()(const cmd::Paste& c) {
    if (c.page >= store().page_count) return std::unexpected(std::string(no_sheet_text));
    Built b;
    for (const Pasted& item : c.items) {
      // Skipped rather than refused, so the rest of the paste still goes in. The label counts
      // edits, not items: three items with one of this kind give "Paste 2 markups".
      if (item.kind == MarkupKind::other) continue;
      if (auto refused = geometry_refusal(item.kind, item.geom)) return std::unexpected(std::move(*refused));
      Markup m;
      m.kind = item.kind;
      m.page = c.page;
      m.geom = item.geom;
      // Shifted before the scale is looked up, so a pasted measurement takes the scale of the
      // place where it lands.
      offset_geom(m.geom, c.dx, c.dy);
      m.style = item.style;
      m.text = item.text;
      m.comment = item.comment;
      m.subject = item.subject.empty() ? std::string(kind_subject_name(item.kind)) : item.subject;
      init_new(m, author);
      if (is_measurement(m.kind)) m.scale = scale_at_point(store(), c.page, first_point(m.geom));
      fit_box_to_text(m);
      m.id = store().next_id++;
      m.no = store().next_no++;
      b.created.push_back(m.id);
      b.step.edits.push_back({std::nullopt, m.id, std::move(m)});
    }
    b.step.label = count_label("Paste", b.step.edits.size(), "Paste");
    return b;
  }

  BuildResult operator()(const cmd::Update& c) {
    const Patch& patch = c.patch;
    Built b;
    for (std::uint32_t id : c.ids) {
      const Markup* before = store().find(id);
      if (!before) continue;
      if (patch.geom && before->editable)
        if (auto refused = geometry_refusal(before->kind, *patch.geom)) return std::unexpected(std::move(*refused));
      // A patch that leaves the markup equal makes no edit. The time is set after the comparison,
      // since setting it earlier could make an untouched markup look changed.
      if (auto after = patched(*before, patch); after && !markup_eq(*after, *before)) {
        after->modified = local_now();
        b.step.edits.push_back({*before, id, std::move(*after)});
      }
    }
    b.step.label = patch.status ? "Change status"
                   : patch.geom ? "Reshape"
                   : patch.style ? "Change style"
                   : patch.text ? "Edit text"
                                : "Edit details";
    return b;
  }

  // None when the markup takes no part in the update.
  std::optional<Markup> patched(const Markup& before, const Patch& patch) {
    Markup after = before;
    // Geometry or style in the patch shuts a non-editable markup out altogether, along with any
    // comment or status sent with it. Text does the same; the other members alone still reach it.
    if (patch.geom || patch.style) {
      // Markups the app only shows keep their drawing.
      if (!before.editable) return std::nullopt;
      if (patch.geom) after.geom = *patch.geom;
      if (patch.style)
        apply_style_patch(after.style, *patch.style, after.kind,
                          display_unit(store().page_boxes, after.page));
    } else if (!before.editable && patch.text) {
      return std::nullopt;
    }
    if (patch.text) after.text = *patch.text;
    if (patch.subject) after.subject = *patch.subject;
    if (patch.comment) after.comment = *patch.comment;
    if (patch.status) after.status = *patch.status;
    if (patch.assignee) after.assignee = *patch.assignee;
    if (patch.depth) {
      const double d = *patch.depth;
      // A depth of 2.5 is stored; 0, -1, NaN and infinity clear it, as NaN fails d > 0 and
      // infinity fails isfinite.
      after.depth = d > 0 && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    fit_box_to_text(after);
    return after;
  }

  BuildResult operator()(const cmd::Move& c) {
    Built b;
    b.step.label = "Move";
    std::vector<const Markup*> moving;
    moving.reserve(c.ids.size());
    for (std::uint32_t id : c.ids)
      if (const Markup* m = store().find(id); m && m->editable) moving.push_back(m);
    // Each edit copies its own markup: many are made on several threads.
    b.step.edits.resize(moving.size());
    const std::string now = local_now();
    // The list has its full size by now, so the parts write to slots by index instead of growing
    // it, and the edits keep the order of the ids.
    for_each_part(moving.size(), session.work_threads, [&](std::size_t, std::size_t first, std::size_t end) {
      for (std::size_t i = first; i < end; ++i) b.step.edits[i] = moved(*moving[i], c.dx, c.dy, now);
    });
    return b;
  }

  static MarkupEdit moved(const Markup& before, double dx, double dy, const std::string& now) {
    Markup after = before;
    auto* box = std::get_if<GeomBox>(&after.geom);
    // Box and knee move, the tip stays. With dx 10, a box at x 100 goes to 110 and a knee at 90 to
    // 100, while a tip at 40 remains there. offset_geom would shift the tip as well.
    if (after.kind == MarkupKind::callout && box) {
      // The leader keeps pointing at what the callout is about.
      box->r.x += dx;
      box->r.y += dy;
      if (box->knee) box->knee = Point{box->knee->x + dx, box->knee->y + dy};
    } else {
      offset_geom(after.geom, dx, dy);
    }
    after.modified = now;
    return {before, before.id, std::move(after)};
  }

  BuildResult operator()(const cmd::Delete& c) {
    Built b;
    for (std::uint32_t id : c.ids)
      if (const Markup* m = store().find(id)) b.step.edits.push_back({*m, id, std::nullopt});
    b.step.label = count_label("Delete", b.step.edits.size(), "Delete markup");
    return b;
  }

  BuildResult operator()(const cmd::Reply& c) {
    const Markup* before = store().find(c.id);
    if (!before) return std::unexpected(std::string(gone_text));
    Markup after = *before;
    after.replies.push_back({new_annot_name(), author, local_now(), c.text, std::nullopt});
    Built b;
    b.step.label = "Reply";
    b.step.edits.push_back({*before, c.id, std::move(after)});
    return b;
  }

  BuildResult operator()(const cmd::SetScale& c) {
    Built b;
    b.step.label = "Set scale";
    for (std::uint64_t page : c.pages) {
      // Both bounds are tested because the scale list may be shorter than the page count, and the
      // next line indexes it.
      if (page >= store().page_count || page >= store().sheet_scales.size()) continue;
      const std::optional<Scale> old = store().sheet_scales[page];
      if (scale_eq(old, c.scale)) continue;
      b.step.scaleEdits.push_back({old, page, c.scale});
      if (c.rescale) rescale_page(page, old, c.scale, b.step);
    }
    return b;
  }

  // Measurements that used the page's old scale take the new one, unless a
  // viewport with a scale of its own governs them.
  void rescale_page(std::uint64_t page, const std::optional<Scale>& old,
                    const std::optional<Scale>& scale, MarkupStep& step) {
    static const std::vector<Viewport> none;
    const auto& viewports = page < store().viewports.size() ? store().viewports[page] : none;
    for (const Markup& m : store().markups) {
      if (m.page != page || !is_measurement(m.kind) || !m.editable) continue;
      const Point p = first_point(m.geom);
      const bool in_viewport = std::any_of(viewports.begin(), viewports.end(), [&](const Viewport& v) {
        return p.x >= v.r.x && p.x <= v.r.x + v.r.w && p.y >= v.r.y && p.y <= v.r.y + v.r.h;
      });
      // A measurement without a scale takes the new one, as does one equal to the old. When a
      // sheet goes from A to B, a measurement at A becomes B, and one set to C stays at C.
      if (in_viewport || (m.scale && !scale_eq(m.scale, old))) continue;
      Markup after = m;
      after.scale = scale;
      step.edits.push_back({m, m.id, std::move(after)});
    }
  }

  BuildResult operator()(const cmd::Undo&) { return Built{}; }
  BuildResult operator()(const cmd::Redo&) { return Built{}; }
};

Outcome undo_or_redo(DocSession& session, Direction direction, Units units) {
  MarkupStore& store = session.store;
  auto& from = direction == Direction::backwards ? store.history : store.future;
  auto& to = direction == Direction::backwards ? store.future : store.history;
  if (from.empty()) return markup_change_unchanged(session);
  if (from.back().content != 0) return std::unexpected(std::string(undo_content_text));
  MarkupChange change = travel_markup_history(session, direction, units);
  // The label follows the cursor. Meta is taken again afterwards because travel_markup_history
  // filled it while the label was still on its old list.
  to.push_back(std::move(from.back()));
  from.pop_back();
  change.meta = doc_meta(session);
  return change;
}

}  // namespace

Outcome apply_cmd(DocSession& session, const Cmd& cmd, const std::string& author, Units units) {
  if (auto refused = load_guard(session.store.load)) return std::unexpected(std::move(*refused));
  if (std::holds_alternative<cmd::Undo>(cmd)) return undo_or_redo(session, Direction::backwards, units);
  if (std::holds_alternative<cmd::Redo>(cmd)) return undo_or_redo(session, Direction::forwards, units);

  auto built = std::visit(Builder{session, author}, cmd);
  if (!built) return std::unexpected(std::move(built.error()));
  if (built->step.edits.empty() && built->step.scaleEdits.empty())
    return markup_change_unchanged(session);
  // Applied first, because the next statement moves the step into the history. Meta comes last so
  // that it describes the document with the new entry.
  MarkupChange change = apply_markup_changes(session, built->step, Direction::forwards,
                                             units.length, units.area, std::move(built->created));
  push_store_history(session, std::move(built->step), 0);
  change.meta = doc_meta(session);
  return change;
}

MarkupChange travel_markup_history(DocSession& session, Direction direction, Units units) {
  MarkupStore& store = session.store;
  const bool undo = direction == Direction::backwards;
  // Steps before the cursor are applied, those from it on are undone. With 3 steps and the cursor
  // at 3, undo lowers it to 2 and runs steps[2] backwards; redo runs steps[2] forwards and raises
  // it to 3.
  if (undo ? store.cursor == 0 : store.cursor >= store.steps.size())
    return markup_change_unchanged(session);
  if (undo) --store.cursor;
  MarkupChange change = apply_markup_changes(session, store.steps[store.cursor], direction,
                                             units.length, units.area, {});
  if (!undo) ++store.cursor;
  change.meta = doc_meta(session);
  return change;
}

Markup markup_from_draft(const MarkupStore& store, const Draft& draft, const std::string& author,
                         std::uint32_t id, std::uint32_t no) {
  Markup m;
  m.style = draft_style(draft.kind, draft.style, display_unit(store.page_boxes, draft.page));
  m.kind = draft.kind;
  m.page = draft.page;
  m.geom = draft.geom;
  m.subject = draft.subject ? *draft.subject : std::string(kind_subject_name(draft.kind));
  m.comment = draft.comment.value_or("");
  m.text = draft.text.value_or("");
  if (is_measurement(draft.kind)) m.scale = scale_at_point(store, draft.page, first_point(m.geom));
  m.id = id;
  m.no = no;
  init_new(m, author);
  fit_box_to_text(m);
  return m;
}

double text_box_height(const Markup& markup, double width) {
  const Style& s = markup.style;
  // With font size 10 and style width 1 the padding is 1 + 3.5 = 4.5. A box 100 wide leaves 91 for
  // text, and three lines need 9 + 36 = 45 in height.
  const double pad = std::max(s.width, 0.0) + 0.35 * s.fontSize;
  const double available = std::max(width - 2 * pad, s.fontSize);
  const std::size_t lines = layout_text(markup.text, s.fontSize, available, s.font, s.bold).size();
  // At least one line is counted, so empty text in that example still gets 9 + 12 = 21.
  return 2 * pad + 1.2 * s.fontSize * static_cast<double>(std::max<std::size_t>(lines, 1));
}

void fit_box_to_text(Markup& markup) {
  // A box taller than its text needs keeps its height, so shortening the text doesn't shrink it;
  // other geometries pass untouched.
  if (auto* box = std::get_if<GeomBox>(&markup.geom))
    box->r.h = std::max(box->r.h, text_box_height(markup, box->r.w));
}

std::optional<Scale> scale_at_point(const MarkupStore& store, std::uint64_t page, Point p) {
  // The first hit decides, so order matters where viewports overlap. Edges count as inside, as
  // they do in rescale_page.
  if (page < store.viewports.size())
    for (const Viewport& v : store.viewports[page])
      if (v.r.x <= p.x && p.x <= v.r.x + v.r.w && v.r.y <= p.y && p.y <= v.r.y + v.r.h)
        return v.scale;
  if (page < store.sheet_scales.size()) return store.sheet_scales[page];
  return std::nullopt;
}

void offset_geom(Geom& geom, double dx, double dy) {
  const auto shift = [&](Point& p) {
    p.x += dx;
    p.y += dy;
  };
  const auto shift_rect = [&](Rect& r) {
    r.x += dx;
    r.y += dy;
  };
  // A local struct can't capture the lambdas above, so they are handed in by reference. std::visit
  // won't compile unless each alternative of Geom has an overload here.
  struct Visitor {
    decltype(shift)& point;
    decltype(shift_rect)& rect;
    void operator()(GeomRect& g) { rect(g.r); }
    void operator()(GeomPoly& g) { for (Point& p : g.pts) point(p); }
    void operator()(GeomInk& g) {
      for (auto& stroke : g.strokes)
        for (Point& p : stroke) point(p);
    }
    void operator()(GeomBox& g) {
      rect(g.r);
      if (g.tip) point(*g.tip);
      if (g.knee) point(*g.knee);
    }
    void operator()(GeomPoint& g) { point(g.p); }
    void operator()(GeomQuads& g) { for (Rect& r : g.rects) rect(r); }
  };
  std::visit(Visitor{shift, shift_rect}, geom);
}

}  // namespace velmo::markup
