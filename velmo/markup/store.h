// The markups of one open drawing with the undo history that markup edits and
// page edits share. The store never touches PDFium; it lives in the
// document's session and is changed only with the session map's lock held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velmo/markup/page_box.h"
#include "velmo/markup/records.h"

namespace velmo::markup {

struct Viewport {
  Rect r;
  Scale scale;
  std::string name;
};

struct LoadState {
  enum class Kind : std::uint8_t { loading, ready, failed };
  Kind kind = Kind::loading;
  std::string reason;  // failed only
};

// One entry of the shared undo and redo lists. Content 0: a markup step;
// 1: a page-content step kept by the document history alone; 2: a
// page-content step that also has a markup step.
struct HistoryLabel {
  std::uint8_t content = 0;
  std::string label;
};

// Before absent: the markup was created; after absent: it was removed.
struct MarkupEdit {
  std::optional<Markup> before;
  std::uint32_t id = 0;
  std::optional<Markup> after;
};

// A markup whose page index is all that changed, as pages moving around it
// leave it: the index before and after, no copies of the markup. It takes
// its turn among the step's edits before the edit at `edits_before`.
struct PageMove {
  std::uint32_t id = 0;
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  std::size_t edits_before = 0;
};

struct ScaleEdit {
  std::optional<Scale> before;
  std::uint64_t page = 0;
  std::optional<Scale> after;
};

// The frame assumed for a page that cannot be read: US Letter, unturned.
inline constexpr PageBox default_page_frame{0, 0, 612, 792, 0};

// What one page carries: kept under its uid while the page is removed, and
// handed to the pages that copies of it become.
struct PageMarkups {
  std::optional<PageBox> box;  // the frame the markups were drawn on; none: the default
  std::optional<Scale> scale;
  std::vector<Viewport> viewports;
  std::vector<Markup> markups;  // id 0: a copy still to get an identity of its own
  PageBox frame() const { return box.value_or(default_page_frame); }
};
using PageStash = std::map<std::uint32_t, PageMarkups>;

// The per-page lists a page edit replaces as a whole.
struct PageFrames {
  std::vector<std::uint32_t> uids;
  std::vector<PageBox> boxes;
  std::vector<std::optional<Scale>> scales;
  std::vector<std::vector<Viewport>> viewports;
  PageStash stash;  // what removed pages carried, so undo brings it back
};

struct MarkupStep {
  std::string label;
  std::vector<MarkupEdit> edits;
  std::vector<PageMove> moves;  // page edits only, in the order they were found
  std::vector<ScaleEdit> scaleEdits;
  // Page edits only. Shared and never changed: a step's state before is
  // most often the state the previous page edit left, kept once for both.
  std::optional<std::pair<std::shared_ptr<const PageFrames>, std::shared_ptr<const PageFrames>>> frames;
  std::optional<std::pair<bool, bool>> pagesChanged;        // page edits only
  // The store's review-removed flag as undo and as redo leave it; none
  // leaves it alone.
  std::optional<bool> reviewRemovedBefore;
  std::optional<bool> reviewRemovedAfter;
};

struct MarkupStore {
  std::vector<Markup> markups;  // ascending id, ids unique
  std::uint32_t next_id = 1;
  std::uint32_t next_no = 1;
  std::size_t page_count = 0;
  std::vector<PageBox> page_boxes;
  std::vector<std::optional<Scale>> sheet_scales;
  std::vector<std::vector<Viewport>> viewports;
  PageStash stash;     // part of the page state: what removed pages carried
  PageStash incoming;  // copies waiting for their page to appear; kept out of history
  // Review information was removed from every markup: the next save says so.
  bool review_removed = false;
  LoadState load;
  std::vector<MarkupStep> steps;
  std::size_t cursor = 0;  // steps applied; those from here on can be redone
  std::optional<std::size_t> saved = 0;  // a freshly opened file counts as saved
  std::vector<HistoryLabel> history;  // oldest first
  std::vector<HistoryLabel> future;   // the next redo is the last

  const Markup* find(std::uint32_t id) const;
  Markup* find(std::uint32_t id);
  // Replaces the markup with the same id or inserts it at its sorted place.
  void put(Markup markup);
  // False when no markup has the id.
  bool remove(std::uint32_t id);
};

// `m` takes the file links of `linked`: its annotation, and for each reply
// the object of the reply with the same NM (none when no reply has it).
void take_file_links(Markup& m, const Markup& linked);

// Every copy in the undo list takes the file links of the markup with its id
// now, so undoing after a save changes the annotations written instead of
// adding them again; copies of markups that are gone keep theirs.
void follow_file_links(MarkupStore& store);

}  // namespace velmo::markup
