/*
 * Runs the markup commands for the page: finds the document's session, changes or reads its store
 * and answers in JSON. Undo and redo share one history between the store and the engine, and the
 * content number of the newest label decides which of them takes the step. The session map's lock
 * is held for short stretches and let go around engine calls, so the session is looked up again
 * after them. Results are copied out under the lock and turned into text once it is released.
 */
#include "velmo/markup/commands.h"

#include <algorithm>
#include <cstdlib>

#include "velmo/markup/markup_json.h"
#include "velmo/markup/preview.h"

namespace velmo::markup {

namespace {

constexpr std::int32_t max_travel = 120;

std::string closed() { return std::string(closed_text); }

std::expected<void, std::string> commit_text_edit(const EngineHooks& engine, std::uint32_t doc) {
  if (!engine.commit_pending_text_edit) return {};
  return engine.commit_pending_text_edit(doc);
}

// Markup steps empty our redo labels; the engine's redo list must follow.
void clear_engine_redo(SessionMap& sessions, std::uint32_t doc, const EngineHooks& engine) {
  {
    // The flag is tested and cleared in one hold of the lock, so a single caller goes on to the
    // engine. The hook itself runs after this block has released the lock.
    std::lock_guard guard(sessions.lock);
    DocSession* session = find_session(sessions, doc);
    if (!session || !session->redo_content_dropped) return;
    session->redo_content_dropped = false;
  }
  // A failure leaves the engine's redo list behind; nothing can redo into it
  // because our labels are gone.
  if (engine.clear_doc_redo_job) (void)engine.clear_doc_redo_job(doc);
}

// Newest label of the list in play: none, or its content.
std::expected<std::optional<std::uint8_t>, std::string> newest_content(SessionMap& sessions,
                                                                       std::uint32_t doc,
                                                                       Direction direction) {
  // There are three answers: an error for a closed document, none for an empty list, else a number
  // where 0 means a markup step and anything else a page-content step.
  std::lock_guard guard(sessions.lock);
  DocSession* session = find_session(sessions, doc);
  if (!session) return std::unexpected(closed());
  const auto& list =
      direction == Direction::backwards ? session->store.history : session->store.future;
  if (list.empty()) return std::optional<std::uint8_t>{};
  return std::optional<std::uint8_t>{list.back().content};
}

// The threads the document's replies may be written on.
std::size_t work_threads(SessionMap& sessions, std::uint32_t doc) {
  std::lock_guard guard(sessions.lock);
  const DocSession* session = find_session(sessions, doc);
  return session ? session->work_threads : 0;
}

std::expected<MarkupChange, std::string> content_step(SessionMap& sessions, std::uint32_t doc,
                                                      Direction direction, std::uint8_t content,
                                                      const CommandPrefs& prefs,
                                                      const EngineHooks& engine) {
  if (!engine.content_history_job) return std::unexpected(std::string("engine stopped"));
  // The engine goes first, so a failure there returns with the cursor and labels unmoved.
  auto answer = engine.content_history_job(doc, direction);
  if (!answer) return std::unexpected(std::move(answer.error()));
  std::lock_guard guard(sessions.lock);
  DocSession* session = find_session(sessions, doc);
  if (!session) return std::unexpected(closed());
  session->content_dirty = answer->content_dirty;
  // Content 2 moves the markup cursor along with the engine's history, so the two stay in step;
  // other page-content steps leave the markups alone.
  MarkupChange change = content == 2 ? travel_markup_history(*session, direction, prefs.units)
                                     : markup_change_unchanged(*session);
  MarkupStore& store = session->store;
  auto& from = direction == Direction::backwards ? store.history : store.future;
  auto& to = direction == Direction::backwards ? store.future : store.history;
  if (!from.empty()) {
    to.push_back(std::move(from.back()));
    from.pop_back();
  }
  change.meta = doc_meta(*session);
  change.pages = std::move(answer->pages);
  return change;
}

}  // namespace

std::expected<MarkupChange, std::string> apply_markup_cmd(SessionMap& sessions, std::uint32_t doc,
                                                          Direction direction,
                                                          const CommandPrefs& prefs,
                                                          const EngineHooks& engine) {
  // The commit may record a step of its own, so it has to come before the newest label is read;
  // otherwise undo would pick the step below it.
  if (auto committed = commit_text_edit(engine, doc); !committed)
    return std::unexpected(std::move(committed.error()));
  auto content = newest_content(sessions, doc, direction);
  if (!content) return std::unexpected(std::move(content.error()));
  // An empty list falls through to apply_cmd, which answers an unchanged change rather than an
  // error once the markups are loaded.
  if (*content && **content != 0)
    return content_step(sessions, doc, direction, **content, prefs, engine);

  std::lock_guard guard(sessions.lock);
  DocSession* session = find_session(sessions, doc);
  if (!session) return std::unexpected(closed());
  const Cmd step = direction == Direction::backwards ? Cmd{cmd::Undo{}} : Cmd{cmd::Redo{}};
  return apply_cmd(*session, step, prefs.author, prefs.units);
}

JsonReply markup_cmd(SessionMap& sessions, const CommandPrefs& prefs, std::uint32_t doc,
                     const Cmd& cmd, const EngineHooks& engine) {
  // These go through apply_markup_cmd because the newest step may be the engine's, which apply_cmd
  // refuses.
  if (std::holds_alternative<cmd::Undo>(cmd) || std::holds_alternative<cmd::Redo>(cmd)) {
    const auto direction =
        std::holds_alternative<cmd::Undo>(cmd) ? Direction::backwards : Direction::forwards;
    auto change = apply_markup_cmd(sessions, doc, direction, prefs, engine);
    if (!change) return std::unexpected(std::move(change.error()));
    return markup_change_to_json(std::move(*change), work_threads(sessions, doc));
  }
  if (auto committed = commit_text_edit(engine, doc); !committed)
    return std::unexpected(std::move(committed.error()));
  std::expected<MarkupChange, std::string> change;
  std::size_t threads = 0;
  {
    std::lock_guard guard(sessions.lock);
    DocSession* session = find_session(sessions, doc);
    if (!session) return std::unexpected(closed());
    change = apply_cmd(*session, cmd, prefs.author, prefs.units);
    // Copied under the same lock, so the JSON can be written without it.
    threads = session->work_threads;
  }
  if (!change) return std::unexpected(std::move(change.error()));
  // Reached only after success, so a refused command leaves the engine's redo list alone.
  clear_engine_redo(sessions, doc, engine);
  return markup_change_to_json(std::move(*change), threads);
}

JsonReply history_travel(SessionMap& sessions, const CommandPrefs& prefs, std::uint32_t doc,
                         std::int32_t by, const EngineHooks& engine) {
  const auto direction = by < 0 ? Direction::backwards : Direction::forwards;
  // Widened first because the lowest 32-bit value has no positive counterpart. A `by` of -500
  // becomes 500 and is cut to 120; 0 gives an empty array.
  const std::int64_t wanted = std::abs(static_cast<std::int64_t>(by));
  const std::int64_t steps = std::min<std::int64_t>(wanted, max_travel);
  std::string text;
  JsonOut out(text);
  out.begin_array();
  for (std::int64_t i = 0; i < steps; ++i) {
    // Past the end of the history a step comes back unchanged and is still written: with two steps
    // to undo, a `by` of -5 answers five entries.
    auto change = apply_markup_cmd(sessions, doc, direction, prefs, engine);
    if (!change) {
      // Steps already taken stand; the page merges them and the error goes unsaid.
      if (i == 0) return std::unexpected(std::move(change.error()));
      break;
    }
    write_markup_change(out, *change, work_threads(sessions, doc));
  }
  out.end_array();
  return text;
}

JsonReply markups_state(SessionMap& sessions, Units units, std::uint32_t doc) {
  DocMeta meta;
  std::vector<MarkupView> views;
  std::vector<std::optional<Scale>> scales;
  std::vector<std::vector<Viewport>> viewports;
  std::size_t threads = 0;
  {
    std::lock_guard guard(sessions.lock);
    const DocSession* session = find_session(sessions, doc);
    if (!session) return std::unexpected(closed());
    meta = doc_meta(*session);
    threads = session->work_threads;
    std::vector<const Markup*> stored;
    stored.reserve(session->store.markups.size());
    for (const Markup& m : session->store.markups) stored.push_back(&m);
    // The views are built while the lock is held, because stored points into the store's own
    // markups.
    views = markup_views(stored, units.length, units.area, threads);
    scales = session->store.sheet_scales;
    viewports = session->store.viewports;
  }
  std::string text;
  // Sets aside 2048 bytes a markup, 20736 in all for ten, to spare regrowing; longer text still
  // fits.
  text.reserve(views.size() * 2048 + 256);
  JsonOut out(text);
  out.begin_object();
  write_doc_meta(out.key("meta"), meta);
  write_markup_list(out.key("markups"), views, threads);
  write_scales(out.key("scales"), scales);
  write_viewports(out.key("viewports"), viewports);
  out.end_object();
  return text;
}

std::string markup_preview(SessionMap& sessions, const CommandPrefs& prefs, std::uint32_t doc,
                           const Draft& draft, std::optional<std::uint32_t> of) {
  std::optional<MarkupView> view;
  {
    std::lock_guard guard(sessions.lock);
    const DocSession* session = find_session(sessions, doc);
    if (!session) return "null";
    // The session is const here, so a preview adds no markup and uses up no number.
    view = preview_markup(*session, draft, of, prefs.author, prefs.units);
  }
  if (!view) return "null";
  std::string text;
  serialize_markup(*view, text);
  return text;
}

}  // namespace velmo::markup
