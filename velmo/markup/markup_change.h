// The answer of every markup or page change: what the page merges into its
// copy of the document.
#pragma once

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/markup/doc_meta.h"
#include "velmo/markup/json_out.h"
#include "velmo/markup/markup_view.h"
#include "velmo/markup/session.h"

namespace velmo::markup {

struct MarkupChange {
  DocMeta meta;
  std::vector<MarkupView> changed;  // inserted or replaced, as the page shows them
  std::vector<std::uint32_t> removed;
  std::vector<std::optional<Scale>> scales;  // every page's sheet scale after the change
  std::vector<std::uint32_t> created;        // in creation order
  std::optional<nlohmann::ordered_json> pages;  // the page list, after a page-content step
  std::optional<std::vector<std::vector<Viewport>>> viewports;  // after a step with page frames
};

enum class Direction : std::uint8_t { backwards, forwards };

// Puts each edit's after-version (forwards) or before-version (backwards) in
// place and sets the scales and page frames the step carries. `meta` is left
// for the caller, who computes it once the history is updated too.
MarkupChange apply_markup_changes(DocSession& session, const MarkupStep& step, Direction direction,
                                  LengthUnit length, AreaUnit area,
                                  std::vector<std::uint32_t> created);

// Records an applied step: drops the redo steps, forgets a saved position
// that can no longer be reached, and appends the step and its label.
void push_store_history(DocSession& session, MarkupStep step, std::uint8_t content);

// Records a page-content step the document history holds alone (content 1).
void push_content_label(DocSession& session, std::string label);

// The answer of an operation that changed nothing.
MarkupChange markup_change_unchanged(const DocSession& session);

void write_doc_meta(JsonOut& out, const DocMeta& meta);
void write_scales(JsonOut& out, const std::vector<std::optional<Scale>>& scales);
void write_viewports(JsonOut& out, const std::vector<std::vector<Viewport>>& viewports);
// Many markups are written on up to `most_threads` threads at once (0: one
// per core); the text is the same whatever the number.
void write_markup_list(JsonOut& out, const std::vector<MarkupView>& views, std::size_t most_threads = 0);
// The change as JSON text; `pages` and `viewports` are left out, not written
// as null, when absent.
std::string markup_change_to_json(const MarkupChange& change, std::size_t most_threads = 0);
// The same text; the change's markups are let go while it is written.
std::string markup_change_to_json(MarkupChange&& change, std::size_t most_threads = 0);
void write_markup_change(JsonOut& out, const MarkupChange& change, std::size_t most_threads = 0);

}  // namespace velmo::markup
