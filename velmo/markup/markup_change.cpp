#include "velmo/markup/markup_change.h"

#include <span>
#include <type_traits>

#include "velmo/markup/markup_json.h"
#include "velmo/markup/work_split.h"
#include "velmo/base/json/write.h"

namespace velmo::markup {

namespace {

void set_frames(DocSession& session, const PageFrames& frames) {
  MarkupStore& store = session.store;
  session.page_uids = frames.uids;
  store.page_count = frames.uids.size();
  store.page_boxes = frames.boxes;
  store.sheet_scales = frames.scales;
  store.viewports = frames.viewports;
  store.stash = frames.stash;
}

// Drops the redo labels; page-content ones leave the engine's redo list to empty.
void drop_future(DocSession& session) {
  for (const HistoryLabel& label : session.store.future)
    if (label.content != 0) session.redo_content_dropped = true;
  session.store.future.clear();
}

// Drops the markup steps from the cursor on, and a saved position among them.
void cut_steps(MarkupStore& store) {
  store.steps.resize(store.cursor);
  if (store.saved && *store.saved > store.cursor) store.saved.reset();
}

}  // namespace

MarkupChange apply_markup_changes(DocSession& session, const MarkupStep& step, Direction direction,
                                  LengthUnit length, AreaUnit area,
                                  std::vector<std::uint32_t> created) {
  const bool forwards = direction == Direction::forwards;
  MarkupStore& store = session.store;
  MarkupChange change;
  // The versions put in place stay in the step, which outlives their drawing. Markups that only
  // changed page are drawn from the store once every edit is in, as putting can move them.
  std::vector<const Markup*> shown;
  struct Waiting {
    std::size_t at;  // place in `shown`
    std::uint32_t id;
  };
  std::vector<Waiting> moved;  // markups that only changed page, drawn last
  shown.reserve(step.moves.size() + step.edits.size());
  std::size_t next_move = 0;
  const auto move_up_to = [&](std::size_t edit_index) {
    for (; next_move < step.moves.size() && step.moves[next_move].edits_before <= edit_index; ++next_move) {
      const PageMove& move = step.moves[next_move];
      Markup* m = store.find(move.id);
      if (!m) continue;
      m->page = forwards ? move.after : move.before;
      moved.push_back({shown.size(), move.id});
      shown.push_back(nullptr);
    }
  };
  for (std::size_t i = 0; i < step.edits.size(); ++i) {
    move_up_to(i);
    const MarkupEdit& edit = step.edits[i];
    const std::optional<Markup>& version = forwards ? edit.after : edit.before;
    if (!version) {
      store.remove(edit.id);
      change.removed.push_back(edit.id);
      continue;
    }
    shown.push_back(&*version);
    // Copied over a stored markup, whose texts and lists keep their room.
    if (Markup* stored = store.find(version->id))
      *stored = *version;
    else
      store.put(*version);
  }
  move_up_to(step.edits.size());
  for (const Waiting& w : moved) shown[w.at] = store.find(w.id);
  std::erase(shown, nullptr);
  change.changed = markup_views(shown, length, area, session.work_threads);
  if (step.frames) {
    set_frames(session, forwards ? *step.frames->second : *step.frames->first);
    change.viewports = store.viewports;
  }
  for (const ScaleEdit& edit : step.scaleEdits)
    if (edit.page < store.sheet_scales.size())
      store.sheet_scales[edit.page] = forwards ? edit.after : edit.before;
  if (step.pagesChanged)
    session.pages_changed = forwards ? step.pagesChanged->second : step.pagesChanged->first;
  if (const auto& flag = forwards ? step.reviewRemovedAfter : step.reviewRemovedBefore) store.review_removed = *flag;
  change.scales = store.sheet_scales;
  change.created = std::move(created);
  return change;
}

void push_store_history(DocSession& session, MarkupStep step, std::uint8_t content) {
  MarkupStore& store = session.store;
  cut_steps(store);
  std::string label = step.label;
  store.steps.push_back(std::move(step));
  store.cursor = store.steps.size();
  drop_future(session);
  store.history.push_back({content, std::move(label)});
}

void push_content_label(DocSession& session, std::string label) {
  cut_steps(session.store);
  drop_future(session);
  session.store.history.push_back({1, std::move(label)});
}

MarkupChange markup_change_unchanged(const DocSession& session) {
  MarkupChange change;
  change.meta = doc_meta(session);
  change.scales = session.store.sheet_scales;
  return change;
}

void write_doc_meta(JsonOut& out, const DocMeta& meta) {
  out.raw(json::write_json(doc_meta_json(meta)));
}

void write_scales(JsonOut& out, const std::vector<std::optional<Scale>>& scales) {
  out.begin_array();
  for (const auto& scale : scales) write_scale(out, scale);
  out.end_array();
}

void write_viewports(JsonOut& out, const std::vector<std::vector<Viewport>>& viewports) {
  out.begin_array();
  for (const auto& page : viewports) {
    out.begin_array();
    for (const Viewport& v : page) {
      out.begin_object();
      write_rect(out.key("r"), v.r);
      write_scale(out.key("scale"), v.scale);
      out.key("name").value(v.name);
      out.end_object();
    }
    out.end_array();
  }
  out.end_array();
}

namespace {

// About what one markup's JSON takes, its shape included: a box with a
// text or a measurement with its label takes near 1,800 bytes. Room reserved
// but not written costs next to nothing; growing a reply of megabytes copies it.
constexpr std::size_t kViewBytes = 1920;

// Writes the views of [first, end) as array members. Views that may be
// changed are let go as soon as they are written, while they are still in the
// cache, instead of one by one after the whole.
template <typename View>
void write_view_run(JsonOut& out, std::span<View> views, std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i) {
    write_markup(out, views[i]);
    if constexpr (!std::is_const_v<View>) views[i] = MarkupView{};
  }
}

// Many views are written in parts on several threads, each part into its own
// text, and the parts joined in order: the same text one thread writes.
template <typename View>
void write_views(JsonOut& out, std::span<View> views, std::size_t most_threads) {
  out.begin_array();
  const std::size_t parts = part_count(views.size(), most_threads);
  if (parts == 1) {
    write_view_run(out, views, 0, views.size());
  } else {
    std::vector<std::string> texts(parts);
    for_each_part(views.size(), most_threads, [&](std::size_t part, std::size_t first, std::size_t end) {
      std::string& text = texts[part];
      text.reserve(1024 + (end - first) * kViewBytes);
      JsonOut piece(text);
      piece.begin_array();
      write_view_run(piece, views, first, end);
      piece.end_array();
    });
    // Each part is a non-empty array: its members go in without the brackets.
    std::size_t joined = 0;
    for (const std::string& text : texts) joined += text.size();
    out.reserve(joined);
    for (const std::string& text : texts) out.raw(std::string_view(text).substr(1, text.size() - 2));
  }
  out.end_array();
}

template <typename Change>
void write_change(JsonOut& out, Change& change, std::size_t most_threads) {
  const auto ids = [&](const std::vector<std::uint32_t>& list) {
    out.begin_array();
    for (std::uint32_t id : list) out.value(id);
    out.end_array();
  };
  out.begin_object();
  write_doc_meta(out.key("meta"), change.meta);
  write_views(out.key("changed"), std::span(change.changed), most_threads);
  out.key("removed");
  ids(change.removed);
  write_scales(out.key("scales"), change.scales);
  out.key("created");
  ids(change.created);
  if (change.pages) out.key("pages").raw(json::write_json(*change.pages));
  if (change.viewports) write_viewports(out.key("viewports"), *change.viewports);
  out.end_object();
}

std::size_t reply_size(const MarkupChange& change) { return 1024 + change.changed.size() * kViewBytes; }

}  // namespace

void write_markup_list(JsonOut& out, const std::vector<MarkupView>& views, std::size_t most_threads) {
  write_views(out, std::span(views), most_threads);
}

void write_markup_change(JsonOut& out, const MarkupChange& change, std::size_t most_threads) {
  write_change(out, change, most_threads);
}

std::string markup_change_to_json(const MarkupChange& change, std::size_t most_threads) {
  std::string text;
  text.reserve(reply_size(change));
  JsonOut out(text);
  write_change(out, change, most_threads);
  return text;
}

std::string markup_change_to_json(MarkupChange&& change, std::size_t most_threads) {
  std::string text;
  text.reserve(reply_size(change));
  JsonOut out(text);
  write_change(out, change, most_threads);
  return text;
}

}  // namespace velmo::markup
