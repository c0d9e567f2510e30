// The markup commands as the dispatcher runs them. The dispatcher reads the
// arguments (the `cmd` and `draft` arguments with deserialize_cmd and
// deserialize_draft), copies the preferences once, and answers the JSON.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "velmo/markup/apply_cmd.h"
#include "velmo/markup/cmd.h"
#include "velmo/markup/session.h"

namespace velmo::markup {

// The preferences a markup command uses, copied under the preferences lock.
struct CommandPrefs {
  std::string author;
  Units units;
};

// The engine's answer after it undid or redid a page-content step.
struct ContentAnswer {
  nlohmann::ordered_json pages;  // the page list as open_pdf answers it
  bool content_dirty = false;    // the document history is not at its saved position
};

// What the commands need of the engine thread. Each runs without the session
// map's lock held. An empty hook means no engine is attached: nothing to
// commit, no redo list to clear, and page-content steps fail with "engine stopped".
struct EngineHooks {
  // Commits an in-place text edit still open on the document (recording its
  // "Edit text" step); "document is closed" from the engine counts as done.
  std::function<std::expected<void, std::string>(std::uint32_t doc)> commit_pending_text_edit;
  // Undoes or redoes the newest entry of the document history.
  std::function<std::expected<ContentAnswer, std::string>(std::uint32_t doc, Direction)>
      content_history_job;
  // Empties the document history's redo list after a markup step emptied ours.
  std::function<std::expected<void, std::string>(std::uint32_t doc)> clear_doc_redo_job;
};

// JSON text for the page, or the one error text.
using JsonReply = std::expected<std::string, std::string>;

// `markup_cmd` {doc, cmd}: one MarkupChange. Undo and redo take the change
// lock in the dispatcher, like every other history step.
JsonReply markup_cmd(SessionMap& sessions, const CommandPrefs& prefs, std::uint32_t doc,
                     const Cmd& cmd, const EngineHooks& engine = {});

// `history_travel` {doc, by}: one MarkupChange per step, at most 120 steps;
// negative `by` undoes.
JsonReply history_travel(SessionMap& sessions, const CommandPrefs& prefs, std::uint32_t doc,
                         std::int32_t by, const EngineHooks& engine = {});

// One undo or redo step of the shared history, routed to the store or the engine.
std::expected<MarkupChange, std::string> apply_markup_cmd(SessionMap& sessions, std::uint32_t doc,
                                                          Direction direction,
                                                          const CommandPrefs& prefs,
                                                          const EngineHooks& engine);

// `markups_state` {doc}: {meta, markups, scales, viewports}.
JsonReply markups_state(SessionMap& sessions, Units units, std::uint32_t doc);

// `markup_preview` {doc, draft, of}: the markup's JSON text, or null when the
// document is not open or `of` names no markup.
std::string markup_preview(SessionMap& sessions, const CommandPrefs& prefs,
                                      std::uint32_t doc, const Draft& draft,
                                      std::optional<std::uint32_t> of);

}  // namespace velmo::markup
