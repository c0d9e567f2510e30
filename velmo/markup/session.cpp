/*
 * Builds the state of an open drawing and carries page markups from one session to another. A
 * fresh session gives its pages the uids 1 to n and sizes its per-page lists to match.
 * markups_for_pages copies one page out as a bundle, and new_pages_session fills a session of its
 * own from a list of such bundles. Callers name a page by uid, while markups and per-page lists go
 * by its zero-based position in page_uids.
 */
#include "velmo/markup/session.h"

#include <algorithm>
#include <numeric>

namespace velmo::markup {

DocSession new_doc_session(std::string path, std::optional<std::string> password,
                           std::size_t page_count) {
  DocSession s;
  s.path = std::move(path);
  s.password = std::move(password);
  s.page_uids.resize(page_count);
  std::iota(s.page_uids.begin(), s.page_uids.end(), 1u);
  s.file_page_uids = s.page_uids;
  s.store.page_count = page_count;
  s.store.sheet_scales.resize(page_count);
  s.store.viewports.resize(page_count);
  s.file_sheet_scales.resize(page_count);
  return s;
}

std::optional<PageMarkupBundle> markups_for_pages(const DocSession& session, std::uint32_t uid) {
  // The uid is searched for, not used as an index: with page_uids {7, 8, 9}, uid 9 is position 2.
  const auto it = std::find(session.page_uids.begin(), session.page_uids.end(), uid);
  if (it == session.page_uids.end()) return std::nullopt;
  const auto i = static_cast<std::size_t>(it - session.page_uids.begin());
  const MarkupStore& store = session.store;
  PageMarkupBundle bundle;
  // The bounds checks matter: new_doc_session leaves page_boxes empty, so a position can lie past
  // its end.
  if (i < store.page_boxes.size()) bundle.box = store.page_boxes[i];
  if (i < store.sheet_scales.size()) bundle.scale = store.sheet_scales[i];
  if (i < store.viewports.size()) bundle.viewports = store.viewports[i];
  for (const Markup& m : store.markups)
    if (m.page == i && m.kind != MarkupKind::other) bundle.markups.push_back(m);
  return bundle;
}

DocSession new_pages_session(std::vector<PageMarkupBundle> bundles) {
  DocSession s = new_doc_session("<new pages>", std::nullopt, bundles.size());
  MarkupStore& store = s.store;
  store.load.kind = LoadState::Kind::ready;
  store.page_boxes.resize(bundles.size());
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    PageMarkupBundle& bundle = bundles[i];
    if (bundle.box) store.page_boxes[i] = *bundle.box;
    store.sheet_scales[i] = bundle.scale;
    store.viewports[i] = std::move(bundle.viewports);
    for (Markup& m : bundle.markups) {
      m.id = store.next_id++;
      m.page = i;
      AnnotOrigin origin;
      origin.detached = true;
      // Only the dictionary is kept; the old object ids belong to the source file.
      if (m.origin) origin.dictionary = m.origin->dictionary;
      m.origin = std::move(origin);
      for (Reply& r : m.replies) r.object.reset();
      store.markups.push_back(std::move(m));
    }
  }
  return s;
}

DocSession* find_session(SessionMap& map, std::uint32_t doc) {
  const auto it = map.docs.find(doc);
  // The pointer leads into the map and holds until that entry is erased.
  return it == map.docs.end() ? nullptr : &it->second;
}

}  // namespace velmo::markup
