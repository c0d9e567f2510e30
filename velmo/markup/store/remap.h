// Making a document's markups follow its pages after a page edit: the
// store's page state and markups become the new ones in one history step,
// so that undoing the edit brings both back together.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velmo/markup/markup_change.h"
#include "velmo/markup/measure.h"
#include "velmo/markup/session.h"
#include "velmo/markup/store/cleanup.h"

namespace velmo::markup {

// What the engine's answer to a page edit tells the markups.
struct PageRemap {
  std::string label;                  // the history label of the step
  std::vector<std::uint32_t> uids;    // every page after the edit, in page order
  std::vector<PageBox> frames;        // per page; a shorter list means the default frame
  std::vector<std::pair<std::uint32_t, PageMarkups>> copies;  // new page uid -> what it carries
  std::set<std::uint32_t> reframed;   // pages whose box or rotation the edit changed
  std::optional<MarkupCleanup> cleanup;  // set: markups are removed or reset, pages stay
};

// Applies the remap to the session's store, records it as one content step
// with `label` (content 2) and answers the change with `meta` filled in.
// Cannot fail; a markup whose page index is out of range lies on uid 0.
MarkupChange remap_markups(DocSession& session, PageRemap remap, Units units);

// What each listed page carries, its markups' ids set to 0 so that they are
// copies; uids that are not pages of the session are left out.
std::map<std::uint32_t, PageMarkups> page_markups_map(const DocSession& session,
                                                      std::span<const std::uint32_t> uids);

// The markups a PDF file brings when its pages are inserted: one entry per
// page, and per page the indexes of the annotations they were read from
// (which the imported pages must drop). Both empty when the file cannot be
// read; markups of kind `other` stay in the pages as annotations.
struct FileMarkups {
  std::vector<PageMarkups> pages;
  std::vector<std::vector<std::uint64_t>> annots_to_remove;
};
FileMarkups markups_of_file(std::span<const std::uint8_t> bytes, const std::optional<std::string>& password);

}  // namespace velmo::markup
