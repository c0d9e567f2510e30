/*
 * Carries markups, scales and viewports through edits that change the page list, and strips
 * markups for cleanups that leave the pages alone. Page uids tie the old page order to the new
 * one, while markups refer to pages by index and so must be rewritten when pages move. Either path
 * collects its changes in one MarkupStep, applies it forwards and then pushes it onto the history.
 * The last two functions prepare markups for copying, from an open session or from a file's bytes,
 * with id 0 marking those that still need an identity.
 */
#include "velmo/markup/store/remap.h"

#include <algorithm>
#include <unordered_map>

#include "velmo/markup/markup_eq.h"
#include "velmo/markup/names.h"
#include "velmo/markup/parse/parse_markups.h"
#include "velmo/markup/store/reframe.h"

namespace velmo::markup {
namespace {

// Null past the end, which lets the per-page lists be shorter than the page list; callers then
// keep their defaults.
template <typename T>
const T* at(const std::vector<T>& list, std::size_t i) {
  return i < list.size() ? &list[i] : nullptr;
}

PageBox frame_at(const std::vector<PageBox>& frames, std::size_t i) {
  const PageBox* f = at(frames, i);
  return f ? *f : default_page_frame;
}

// Copies the lists, so the result stays a true picture of the old state while the store changes.
// The incoming copies are left out because they are not part of the history.
PageFrames current_page_state(const DocSession& session) {
  const MarkupStore& store = session.store;
  return {session.page_uids, store.page_boxes, store.sheet_scales, store.viewports, store.stash};
}

bool same_scale(const Scale& a, const Scale& b) { return a.mmPerPt == b.mmPerPt && a.label == b.label; }

bool same_scale(const std::optional<Scale>& a, const std::optional<Scale>& b) {
  return a.has_value() == b.has_value() && (!a || same_scale(*a, *b));
}

bool same_viewports(const std::vector<Viewport>& a, const std::vector<Viewport>& b) {
  return std::ranges::equal(a, b, [](const Viewport& x, const Viewport& y) {
    return x.r.x == y.r.x && x.r.y == y.r.y && x.r.w == y.r.w && x.r.h == y.r.h && same_scale(x.scale, y.scale) &&
           x.name == y.name;
  });
}

bool same_page_markups(const PageMarkups& a, const PageMarkups& b) {
  return a.box == b.box && same_scale(a.scale, b.scale) && same_viewports(a.viewports, b.viewports) &&
         std::ranges::equal(a.markups, b.markups, [](const Markup& x, const Markup& y) { return markup_eq(x, y); });
}

bool same_frames(const PageFrames& a, const PageFrames& b) {
  return a.uids == b.uids && a.boxes == b.boxes &&
         std::ranges::equal(a.scales, b.scales, [](const auto& x, const auto& y) { return same_scale(x, y); }) &&
         std::ranges::equal(a.viewports, b.viewports, same_viewports) &&
         std::ranges::equal(a.stash, b.stash, [](const auto& x, const auto& y) {
           return x.first == y.first && same_page_markups(x.second, y.second);
         });
}

// The state the latest applied page edit left, when nothing has changed it
// since: the new step keeps that copy rather than one of its own.
std::shared_ptr<const PageFrames> shared_state_before(const MarkupStore& store, PageFrames before) {
  // Steps without frames are passed over, and the nearest earlier one with frames decides. The
  // full comparison is needed because a later scale edit may have changed the lists without
  // recording frames; a fresh copy is then made.
  for (std::size_t i = store.cursor; i > 0; --i) {
    const MarkupStep& step = store.steps[i - 1];
    if (!step.frames) continue;
    if (same_frames(*step.frames->second, before)) return step.frames->second;
    break;
  }
  return std::make_shared<const PageFrames>(std::move(before));
}

std::unordered_map<std::uint32_t, std::size_t> index_of(const std::vector<std::uint32_t>& uids) {
  std::unordered_map<std::uint32_t, std::size_t> out;
  // emplace keeps the first index of a repeated uid: 7, 9, 7 gives 7 at 0 and 9 at 1.
  for (std::size_t i = 0; i < uids.size(); ++i) out.emplace(uids[i], i);
  return out;
}

// A copy becomes a markup of its own: a fresh id, number and name, and no
// tie to any annotation of a file.
void give_identity(Markup& m, MarkupStore& store) {
  m.id = store.next_id++;
  m.no = store.next_no++;
  m.nm = new_annot_name();
  m.origin.reset();
  for (Reply& reply : m.replies) reply.object.reset();
}

bool removed_by(const MarkupCleanup& cleanup, const Markup& m) {
  return std::visit(
      [&](const auto& which) {
        using W = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<W, MarkupCleanup::RemoveAll>) return true;
        else if constexpr (std::is_same_v<W, MarkupCleanup::RemoveOther>) return m.kind == MarkupKind::other;
        else if constexpr (std::is_same_v<W, MarkupCleanup::RemoveIds>)
          return std::ranges::find(which.ids, m.id) != which.ids.end();
        else return false;
      },
      cleanup.which);
}

Markup without_review(Markup m) {
  m.status = "Open";
  m.comment.clear();
  m.assignee.clear();
  m.replies.clear();
  return m;
}

MarkupChange remap_cleanup(DocSession& session, const std::string& label, const MarkupCleanup& cleanup,
                           Units units) {
  MarkupStore& store = session.store;
  MarkupStep step;
  step.label = label;
  // The edits hold full copies from before the change, so undo can restore a removed markup or its
  // review data. The store's list is not altered during this loop.
  for (const Markup& m : store.markups) {
    if (removed_by(cleanup, m)) {
      step.edits.push_back({m, m.id, std::nullopt});
      continue;
    }
    if (!cleanup.resetReview) continue;
    Markup reset = without_review(m);
    // A markup that had no review data to lose gets no edit, which keeps the step free of changes
    // without effect.
    if (!markup_eq(reset, m)) step.edits.push_back({m, m.id, std::move(reset)});
  }
  if (cleanup.resetReview && !store.review_removed) step.reviewRemovedBefore = false;
  step.reviewRemovedAfter = true;
  MarkupChange change = apply_markup_changes(session, step, Direction::forwards, units.length, units.area, {});
  push_store_history(session, std::move(step), 2);
  change.meta = doc_meta(session);
  return change;
}

// A page that was away or is a copy: what it brings, and its markups set
// aside (with the frame they were drawn on) until the page list is known.
struct SetAside {
  std::size_t page = 0;
  PageBox drawn_on;
  std::vector<Markup> markups;
};

MarkupChange remap_pages(DocSession& session, PageRemap& remap, Units units) {
  MarkupStore& store = session.store;
  // Copies wait in the store under their uid until a page list contains it, which may be this one
  // or a later one. A newer copy for the same uid replaces the waiting one.
  for (auto& [uid, carried] : remap.copies) store.incoming.insert_or_assign(uid, std::move(carried));

  PageFrames before = current_page_state(session);
  const auto old_index = index_of(before.uids);
  const auto new_index = index_of(remap.uids);

  PageFrames after;
  // Pages removed by earlier edits stay stashed; the loop below adds those that this edit drops.
  // With uids 11, 12, 13 becoming 13, 11, page 12 is stashed here.
  after.stash = before.stash;
  for (std::size_t j = 0; j < before.uids.size(); ++j) {
    if (new_index.contains(before.uids[j])) continue;
    PageMarkups kept;
    if (const auto* v = at(before.viewports, j)) kept.viewports = *v;
    // These copies keep their ids, so a page that returns later brings back the same markups.
    // Their page index is stale by then and is overwritten on arrival.
    for (const Markup& m : store.markups)
      if (m.page == j) kept.markups.push_back(m);
    if (const auto* s = at(before.scales, j)) kept.scale = *s;
    kept.box = frame_at(before.boxes, j);
    after.stash.insert_or_assign(before.uids[j], std::move(kept));
  }

  std::vector<SetAside> arriving;
  for (std::size_t i = 0; i < remap.uids.size(); ++i) {
    const std::uint32_t uid = remap.uids[i];
    const PageBox given = frame_at(remap.frames, i);
    const bool reframed = remap.reframed.contains(uid);
    PageBox frame = given;
    std::optional<Scale> scale;
    std::vector<Viewport> viewports;
    const auto bring = [&](PageStash& from) {
      // Extracting takes the entry out, so a page that is back in the document no longer sits in
      // the stash. The state before is a separate copy and still has it for undo.
      auto node = from.extract(uid);
      PageMarkups& entry = node.mapped();
      const PageBox drawn_on = entry.frame();
      // Unless the page was explicitly reframed, it keeps the frame its markups were drawn on and
      // the frame given by the caller is ignored.
      if (!reframed) frame = drawn_on;
      scale = entry.scale;
      viewports = std::move(entry.viewports);
      reframe_viewports(viewports, drawn_on, frame);
      arriving.push_back({i, drawn_on, std::move(entry.markups)});
    };
    // A page already in the document takes precedence, then one that was removed earlier, then a
    // waiting copy. A uid found nowhere is a new page, with the given frame, no scale and no
    // viewports.
    if (const auto found = old_index.find(uid); found != old_index.end()) {
      const std::size_t j = found->second;
      const PageBox old_frame = frame_at(before.boxes, j);
      if (!reframed) frame = old_frame;
      if (const auto* s = at(before.scales, j)) scale = *s;
      if (const auto* v = at(before.viewports, j)) viewports = *v;
      reframe_viewports(viewports, old_frame, frame);
    } else if (after.stash.contains(uid)) {
      bring(after.stash);
    } else if (store.incoming.contains(uid)) {
      bring(store.incoming);
    }
    after.uids.push_back(uid);
    after.boxes.push_back(frame);
    after.scales.push_back(std::move(scale));
    after.viewports.push_back(std::move(viewports));
  }

  MarkupStep step;
  step.label = remap.label;
  for (const Markup& m : store.markups) {
    const std::size_t j = m.page;
    // A markup whose page lies beyond the old list is looked up as uid 0, and is removed when the
    // new list has no such uid.
    const std::uint32_t uid = j < before.uids.size() ? before.uids[j] : 0;
    const auto found = new_index.find(uid);
    if (found == new_index.end()) {
      // Nothing is lost by this removal when the markup's page was in the old list, since the
      // stash built above holds a copy.
      step.edits.push_back({m, m.id, std::nullopt});
      continue;
    }
    const std::size_t k = found->second;
    const bool reframed = remap.reframed.contains(uid);
    if (k == j && !reframed) continue;
    // On a page that only moved, the markup keeps everything but its page
    // index: the step keeps the two indexes instead of two copies.
    if (!reframed && frame_at(before.boxes, j) == after.boxes[k]) {
      // The edit count so far records the move's place among the edits: after two edits it is 2,
      // so the move comes before the edit at index 2. Going from uids 11, 12, 13 to 13, 11, a
      // markup on page 13 moves from index 2 to 0.
      step.moves.push_back({m.id, j, k, step.edits.size()});
      continue;
    }
    Markup moved = m;
    moved.page = k;
    reframe_geom(moved.geom, frame_at(before.boxes, j), after.boxes[k]);
    step.edits.push_back({m, m.id, std::move(moved)});
  }

  std::vector<std::uint32_t> created;
  for (SetAside& page : arriving) {
    for (Markup& m : page.markups) {
      m.page = page.page;
      reframe_geom(m.geom, page.drawn_on, after.boxes[page.page]);
      // Only copies arrive with id 0. Markups from the stash keep their id, number and name, so
      // they return as themselves and are not reported as created.
      if (m.id == 0) {
        give_identity(m, store);
        created.push_back(m.id);
      }
      const std::uint32_t id = m.id;
      step.edits.push_back({std::nullopt, id, std::move(m)});
    }
  }

  // Both states are moved from here, so this must follow the loops that read their uids and boxes.
  // It must also precede the push, because the search for a shared state reads the steps already
  // in the history.
  step.frames = std::make_pair(shared_state_before(store, std::move(before)),
                               std::make_shared<const PageFrames>(std::move(after)));
  MarkupChange change =
      apply_markup_changes(session, step, Direction::forwards, units.length, units.area, std::move(created));
  // Pushing comes after applying because it moves the step away. Content 2 marks a page-content
  // step that also has a markup step.
  push_store_history(session, std::move(step), 2);
  change.meta = doc_meta(session);
  return change;
}

}  // namespace

MarkupChange remap_markups(DocSession& session, PageRemap remap, Units units) {
  // A cleanup takes the whole request: any page list, frames or copies in the same remap are not
  // looked at.
  if (remap.cleanup) return remap_cleanup(session, remap.label, *remap.cleanup, units);
  return remap_pages(session, remap, units);
}

std::map<std::uint32_t, PageMarkups> page_markups_map(const DocSession& session,
                                                      std::span<const std::uint32_t> uids) {
  std::map<std::uint32_t, PageMarkups> out;
  for (std::uint32_t uid : uids) {
    std::optional<PageMarkups> carried = markups_for_pages(session, uid);
    if (!carried) continue;
    // Id 0 makes remap_pages give the markup a fresh identity when its page appears, so the copy
    // cannot clash with the original in the store.
    for (Markup& m : carried->markups) m.id = 0;
    out.insert_or_assign(uid, std::move(*carried));
  }
  return out;
}

FileMarkups markups_of_file(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password) {
  auto parsed = parse_markups(bytes, password, std::nullopt);
  // A file that cannot be parsed yields an empty result with no pages, so the caller cannot tell
  // the failure from the result alone.
  if (!parsed) return {};
  FileMarkups out;
  const std::size_t pages = parsed->frames.size();
  out.pages.resize(pages);
  for (std::size_t i = 0; i < pages; ++i) {
    PageMarkups& page = out.pages[i];
    page.box = parsed->frames[i];
    if (const auto* s = at(parsed->scales, i)) page.scale = *s;
    if (const auto* v = at(parsed->viewports, i)) page.viewports = *v;
  }
  for (Markup& m : parsed->markups) {
    // The page test also guards the indexing below. Markups of kind other are not carried over.
    if (m.page >= pages || m.kind == MarkupKind::other) continue;
    m.id = 0;
    out.pages[m.page].markups.push_back(std::move(m));
  }
  out.annots_to_remove = std::move(parsed->hidden);
  // Gives the list exactly one entry per page: with three pages and one entry, two empty ones are
  // added, and surplus entries are cut.
  out.annots_to_remove.resize(pages);
  return out;
}

}  // namespace velmo::markup
