#include "velmo/markup/markup_change.h"

#include "velmo/markup/markup_json.h"

namespace velmo::markup {

namespace {

void set_frames(DocSession& session, const PageFrames& frames) {
  MarkupStore& store = session.store;
  session.page_uids = frames.uids;
  store.page_count = frames.uids.size();
  store.page_boxes = frames.boxes;
  store.sheet_scales = frames.scales;
  store.viewports = frames.viewports;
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
  for (const MarkupEdit& edit : step.edits) {
    const std::optional<Markup>& version = forwards ? edit.after : edit.before;
    if (version) {
      change.changed.push_back(markup_view(*version, length, area));
      store.put(*version);
    } else {
      store.remove(edit.id);
      change.removed.push_back(edit.id);
    }
  }
  if (step.frames) {
    set_frames(session, forwards ? step.frames->second : step.frames->first);
    change.viewports = store.viewports;
  }
  for (const ScaleEdit& edit : step.scaleEdits)
    if (edit.page < store.sheet_scales.size())
      store.sheet_scales[edit.page] = forwards ? edit.after : edit.before;
  if (step.pagesChanged)
    session.pages_changed = forwards ? step.pagesChanged->second : step.pagesChanged->first;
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

nlohmann::ordered_json scales_json(const std::vector<std::optional<Scale>>& scales) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& scale : scales) out.push_back(scale_json(scale));
  return out;
}

nlohmann::ordered_json viewports_json(const std::vector<std::vector<Viewport>>& viewports) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& page : viewports) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Viewport& v : page) {
      nlohmann::ordered_json one = nlohmann::ordered_json::object();
      one["r"] = rect_json(v.r);
      one["scale"] = scale_json(v.scale);
      one["name"] = v.name;
      list.push_back(std::move(one));
    }
    out.push_back(std::move(list));
  }
  return out;
}

nlohmann::ordered_json markup_list_json(const std::vector<MarkupView>& views) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const MarkupView& view : views) out.push_back(markup_view_json(view));
  return out;
}

nlohmann::ordered_json markup_change_to_json(const MarkupChange& change) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["meta"] = doc_meta_json(change.meta);
  out["changed"] = markup_list_json(change.changed);
  out["removed"] = change.removed;
  out["scales"] = scales_json(change.scales);
  out["created"] = change.created;
  if (change.pages) out["pages"] = *change.pages;
  if (change.viewports) out["viewports"] = viewports_json(*change.viewports);
  return out;
}

}  // namespace velmo::markup
