// Documents on the engine: opening and closing, rendering, page queries and
// page pictures.
#include <thread>

#include "velmo/markup/load_job.h"
#include "velmo/pdf/commands.h"
#include "velmo/pdf/render.h"
#include "velmo/shell/answering_commands.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"
#include "velmo/base/file_io.h"
#include "velmo/base/json/path.h"

namespace velmo::shell::commands {
namespace {

using pdf::DocId;

// The markups are read on a thread of their own, so that a large file never
// holds up the commands of the runtime.
void start_markup_load(platform::Shell* shell, AppState& app, const pdf::OpenedSession& opened) {
  // The job is filled with values of its own, because the caller goes on and drops `opened` while
  // the thread may still be reading.
  markup::LoadJob job;
  job.doc = static_cast<std::uint32_t>(opened.id);
  job.path = opened.path;
  job.password = opened.password;
  job.page_count = opened.page_uids.size();
  // A bare pointer. It stays valid only through the copy of the shared pointer that the thread's
  // closure holds below.
  job.sessions = app.sessions.get();
  job.read_markups = markup::read_file_markups;
  // Copies the engine pointer instead of referring to `app`, because the thread is detached and
  // nothing waits for it before `app` goes away.
  job.markups_loaded = [engine = app.engine](std::uint32_t doc, std::vector<std::vector<std::uint32_t>> lists) {
    return pdf::engine_request(*engine, doc, std::move(lists));
  };
  job.emit_ready = [shell](const nlohmann::ordered_json& payload) {
    // Without a shell, as when commands run with no window behind them, the event is dropped and
    // the load still runs to its end.
    if (shell) shell->emit("markups-ready", json::write_json(payload));
  };
  // Outside test mode the variable is not even looked up, so setting it cannot delay a normal
  // load.
  if (app.test_mode) job.test_hold = app.env("VELMO_TEST_HOLD_MARKUP_LOAD");
  // The thread keeps the session map alive for as long as it reads.
  std::thread([job = std::move(job), sessions = app.sessions]() mutable {
    markup::load_markups_job(std::move(job));
  }).detach();
}

// Puts the session in the map first and starts the loading thread second: the thread works on the
// same map, and the entry has to be there by then. The order of these two steps must stay.
void insert_session(platform::Shell* shell, AppState& app, const pdf::OpenedSession& opened) {
  markup::DocSession session = markup::new_doc_session(opened.path, opened.password, opened.page_uids.size());
  session.page_uids = opened.page_uids;
  session.guard = opened.guard;
  {
    // The session is built before the lock is taken and the thread starts after it is let go, so
    // other commands wait only for the insertion itself.
    std::lock_guard lock(app.sessions->lock);
    // An entry already stored under this number is replaced, not kept.
    app.sessions->docs.insert_or_assign(static_cast<std::uint32_t>(opened.id), std::move(session));
  }
  if (opened.load_markups) start_markup_load(shell, app, opened);
}

// Joins the pdf functions to the session map: they report an opened or closed document through the
// two callbacks, and only here is the map changed for it. The callbacks refer to `app` and not to
// `env`, so the context may outlive `env` but never `app`.
pdf::DocsContext docs_context(CommandEnv& env) {
  AppState& app = app_of(env);
  platform::Shell* shell = env.shell;
  return pdf::DocsContext{
      *app.engine, app.pre_open,
      [shell, &app](const pdf::OpenedSession& opened) { insert_session(shell, app, opened); },
      [&app](DocId doc) {
        // Code that uses a session pointer holds this lock for as long as it does so, which is why
        // the erasure has to take it too. Erasing a number that has no session changes nothing.
        std::lock_guard lock(app.sessions->lock);
        app.sessions->docs.erase(doc);
      }};
}

// Gives the picture export its two ways to the disk, so the choice of an atomic write and of how a
// path is made unique is made here.
pdf::FileWriter file_writer() {
  return pdf::FileWriter{
      [](const std::filesystem::path& target, std::string_view bytes) { return write_file_atomic(target, bytes); },
      [](const std::filesystem::path& path) { return unique_path_for(path); }};
}

pdf::EngineHandle& engine_of(CommandEnv& env) { return *app_of(env).engine; }

}  // namespace

platform::Reply close_pdf(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "close_pdf");
  auto doc = in.get<DocId>("doc");
  if (!in) return in.error();
  // The context carries the callback that erases the session, so closing needs no separate step
  // for the map.
  pdf::DocsContext context = docs_context(env);
  return json_reply(pdf::close_pdf(context, *doc));
}

platform::Reply export_page_picture(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "export_page_picture");
  auto doc = in.get<DocId>("doc");
  auto page = in.get<std::uint64_t>("page");
  auto scale = in.get<double>("scale");
  auto overlays = in.get<std::vector<pdf::Overlay>>("overlays");
  auto format = in.get<std::string>("format");
  auto dest = in.get<json::PathText>("dest");
  // One check after the last read covers every argument above; the values may be dereferenced only
  // once it has passed.
  if (!in) return in.error();
  return json_reply(
      pdf::export_page_picture(engine_of(env), file_writer(), *doc, *page, *scale, *overlays, *format, dest->text));
}

platform::Reply open_pdf(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "open_pdf");
  auto path = in.get<json::PathText>("path");
  auto password = in.get_optional<std::string>("password");
  auto markups = in.get_optional<bool>("markups");
  if (!in) return in.error();
  pdf::DocsContext context = docs_context(env);
  return json_reply(pdf::open_pdf(context, path->text, *password, *markups));
}

platform::Reply outline(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "outline");
  auto doc = in.get<DocId>("doc");
  if (!in) return in.error();
  return json_reply(pdf::outline(engine_of(env), *doc));
}

// Sends the picture itself back as bytes, where `export_page_picture` has it written to `dest` and
// answers in JSON.
platform::Reply page_picture(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "page_picture");
  auto doc = in.get<DocId>("doc");
  auto page = in.get<std::uint64_t>("page");
  auto scale = in.get<double>("scale");
  auto clip = in.get_optional<pdf::ClipRect>("clip");
  auto overlays = in.get<std::vector<pdf::Overlay>>("overlays");
  auto format = in.get<std::string>("format");
  if (!in) return in.error();
  return bytes_reply(pdf::page_picture(engine_of(env), *doc, *page, *scale, *clip, *overlays, *format));
}

platform::Reply page_vectors(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "page_vectors");
  auto doc = in.get<DocId>("doc");
  auto page = in.get<std::uint64_t>("page");
  if (!in) return in.error();
  return bytes_reply(pdf::page_vectors(engine_of(env), *doc, *page));
}

platform::Reply page_words(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "page_words");
  auto doc = in.get<DocId>("doc");
  auto page = in.get<std::uint64_t>("page");
  if (!in) return in.error();
  return bytes_reply(pdf::page_words(engine_of(env), *doc, *page));
}

// Answered from the engine's reply, not by a waiting worker: queued
// thumbnails wait on the engine's thumbnail lane, which the sheet's render
// overtakes, instead of filling the runtime's queue ahead of it.
void render(CommandEnv& env, const json::JsonValue& args, platform::Responder respond) {
  Args in(args, "render");
  auto doc = in.get<DocId>("doc");
  auto page = in.get<std::uint64_t>("page");
  auto region = in.get<pdf::Region>("region");
  auto kind = in.get<pdf::RenderKind>("kind");
  // The error goes out through `respond` as well, since this body returns nothing the dispatcher
  // could send. Each path must use `respond` once, and here it has not been moved away yet.
  if (!in) return respond(in.error());
  // The answer is sent from the runtime, keeping the engine free; the
  // picture moves into the reply (a copy of a full page costs as much as a
  // tenth of its render).
  pdf::render_then(engine_of(env), *doc, *page, *region, *kind,
                   [runtime = env.runtime, respond = std::move(respond)](pdf::BytesResult result) mutable {
                     // Both closures are `mutable` because they move `respond` and `result`
                     // onward. Each can therefore run only once: a second run would find them
                     // already moved from.
                     runtime->spawn([respond = std::move(respond), result = std::move(result)]() mutable {
                       respond(bytes_reply(std::move(result)));
                     });
                   });
}

platform::Reply set_wanted(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "set_wanted");
  auto doc = in.get<DocId>("doc");
  auto thumb = in.get<bool>("thumb");
  // The list gets a reader of its own, which takes each entry as an unsigned 64-bit number.
  auto pages = in.get<std::vector<std::uint64_t>>("pages", [](const json::JsonValue& value) {
    return json::read_sequence<std::uint64_t>(value, json::read_u64);
  });
  if (!in) return in.error();
  return json_reply(pdf::set_wanted(engine_of(env), *doc, *thumb, *pages));
}

}  // namespace velmo::shell::commands
