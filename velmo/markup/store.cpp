/*
 * Keeps the markup list in ascending id order, so lookup, insertion and removal share one binary
 * search, and refreshes the file links held by the copies in the undo steps. follow_file_links
 * looks up the current markups through find and rewrites those copies in place.
 */
#include "velmo/markup/store.h"

#include <algorithm>

namespace velmo::markup {

namespace {
auto lower(std::vector<Markup>& list, std::uint32_t id) {
  return std::lower_bound(list.begin(), list.end(), id,
                          [](const Markup& m, std::uint32_t key) { return m.id < key; });
}
}  // namespace

Markup* MarkupStore::find(std::uint32_t id) {
  auto it = lower(markups, id);
  // The search stops at the first id not below the key: with ids 2 and 5, looking for 3 lands on
  // 5, and the equality test turns that into null.
  return it != markups.end() && it->id == id ? &*it : nullptr;
}

const Markup* MarkupStore::find(std::uint32_t id) const {
  return const_cast<MarkupStore*>(this)->find(id);
}

// Inserting may reallocate the list or shift later markups, so a pointer from find must not be
// kept across this call.
void MarkupStore::put(Markup markup) {
  auto it = lower(markups, markup.id);
  if (it != markups.end() && it->id == markup.id)
    *it = std::move(markup);
  else
    markups.insert(it, std::move(markup));
}

bool MarkupStore::remove(std::uint32_t id) {
  auto it = lower(markups, id);
  if (it == markups.end() || it->id != id) return false;
  markups.erase(it);
  return true;
}

void take_file_links(Markup& m, const Markup& linked) {
  m.origin = linked.origin;
  for (Reply& reply : m.replies) {
    const auto same = std::ranges::find(linked.replies, reply.nm, &Reply::nm);
    reply.object = same == linked.replies.end() ? std::nullopt : same->object;
  }
}

void follow_file_links(MarkupStore& store) {
  const auto follow = [&](std::optional<Markup>& copy) {
    if (!copy) return;
    if (const Markup* now = store.find(copy->id)) take_file_links(*copy, *now);
  };
  for (MarkupStep& step : store.steps)
    for (MarkupEdit& edit : step.edits) {
      follow(edit.before);
      follow(edit.after);
    }
}

}  // namespace velmo::markup
