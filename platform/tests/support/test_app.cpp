/*
 * Supplies a complete small app for the tests: a few static files, a permission rule and a set of
 * commands that each show one way of answering. make_test_app puts them into the context and hooks
 * of a TestApp. The hooks hold a raw pointer back to that object, so it must outlive the shell and
 * the worker threads that use it. setup records the shell, which the "emit" command needs later.
 */
#include "tests/support/test_app.h"

#include <fmt/format.h>
#include <glib.h>
#include <nlohmann/json.hpp>

#include <map>
#include <thread>

namespace platform::testing {

namespace {

// Maps a path to its content type and body. The table is built once, on first use.
const std::map<std::string, std::pair<std::string, std::string>, std::less<>>& files() {
  static const std::map<std::string, std::pair<std::string, std::string>, std::less<>> table = {
      {"/index.html",
       {"text/html",
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Shell test</title>"
        "<script src=\"/page.js\"></script><link rel=\"stylesheet\" href=\"/style.css\"></head>"
        "<body><p id=\"greeting\">hello</p><script>window.inlineRan = true;</script></body></html>"}},
      {"/page.js", {"text/javascript", "window.pageScriptRan = true;\n"}},
      // Loaded into a sandboxed frame by the tests: a page of another origin
      // that tries the command channel directly.
      {"/frame.html",
       {"text/html",
        "<!DOCTYPE html><html><head><script>"
        "fetch('ipc://localhost/echo', {method: 'POST', body: '{}', headers: {'Content-Type': 'application/json'}})"
        ".then(async (r) => parent.postMessage({status: r.status, text: await r.text()}, '*'),"
        " (e) => parent.postMessage({failed: String(e)}, '*'));"
        "</script></head><body></body></html>"}},
      {"/style.css", {"text/css", "p { color: #333; }\n"}},
  };
  return table;
}

ServedFile resolve(std::string_view path, std::string_view channel_origin) {
  std::string key(path);
  if (key.empty() || key == "/") key = "/index.html";
  auto found = files().find(key);
  // An unknown path gets the index page instead of a miss, so "/settings" is answered like "/".
  if (found == files().end()) found = files().find("/index.html");
  ServedFile file{found->second.first, found->second.second, std::nullopt};
  // Tests the entry found, not the path asked for, so a fallback to the index page carries the
  // policy too.
  if (found->first == "/index.html") {
    std::string hashes;
    // The policy has no 'unsafe-inline', so an inline script runs only if its hash is listed here.
    // Each hash brings its own leading space, which is why the format has none after 'self'.
    for (const auto& hash : startup_script_hashes()) hashes += " " + hash;
    file.csp = fmt::format("default-src 'self'; script-src 'self'{}; connect-src ipc: {}", hashes, channel_origin);
  }
  return file;
}

// nullopt allows the command; a text refuses it and is the error the caller gets. Maximize is
// refused even to the local main window, so tests have a denied command beside the allowed
// minimize.
std::optional<std::string> check(std::string_view command, std::string_view label, bool local) {
  if (!local || label != "main" || command == "plugin:window|maximize") return refusal(command);
  return std::nullopt;
}

// Returns whether the name is known, not whether it was answered: "drop" returns true without a
// reply. Counted commands raise app_calls before responding, so whoever has the answer also sees
// the new count. args_json must be valid JSON, or parse throws.
bool invoke(TestApp& app, Invocation& call) {
  const std::string& name = call.command;
  auto args = nlohmann::json::parse(call.args_json);
  if (name == "echo") {
    ++app.app_calls;
    // The arguments are parsed and written again, so the text may differ from what was sent:
    // {"b":1, "a":2} comes back as {"a":2,"b":1}.
    call.respond(Reply::json(args.dump()));
  } else if (name == "bytes") {
    ++app.app_calls;
    call.respond(Reply::bytes(std::string("\x00\x01\x02\xff", 4)));
  } else if (name == "picture") {  // a rendered page's worth of bytes
    ++app.app_calls;
    std::vector<std::uint8_t> bytes(args.at("mib").get<std::size_t>() << 20);
    // Marks the first byte of every 4096 with the low eight bits of its block number: offset 8192
    // holds 2, and the marks start again at 0 after 256 blocks, or 1 MiB.
    for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<std::uint8_t>(i >> 12);
    call.respond(Reply::bytes(std::move(bytes)));
  } else if (name == "fail") {
    ++app.app_calls;
    call.respond(Reply::error("it failed"));
  } else if (name == "later") {  // answered from another thread
    ++app.app_calls;
    // The thread takes a copy of the responder, because `call` is a reference that may be gone by
    // the time it runs.
    std::thread([respond = call.respond] { respond(Reply::json("\"later\"")); }).detach();
  } else if (name == "twice") {
    ++app.app_calls;
    call.respond(Reply::json("1"));
    call.respond(Reply::json("2"));
  } else if (name == "drop") {  // taken and never answered
    ++app.app_calls;
  } else if (name == "emit") {  // the back end sends an event from a worker thread
    ++app.app_calls;
    // Needs app.shell, so setup must have run. The event is handed to the shell before the reply
    // is sent.
    std::thread([&app, args, respond = call.respond] {
      app.shell->emit(args.at("event").get<std::string>(), args.at("payload").dump());
      respond(Reply::json("null"));
    }).detach();
  } else if (name == "calls") {
    // Leaves the counter alone, so asking does not change the figure.
    call.respond(Reply::json(std::to_string(app.app_calls.load())));
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string refusal(std::string_view command) { return fmt::format("Command {} not allowed by ACL", command); }

std::unique_ptr<TestApp> make_test_app(std::string identifier, std::string scheme) {
  auto app = std::make_unique<TestApp>();
  TestApp* self = app.get();
  app->context.product_name = "Shell Test";
  app->context.version = "1.0.0";
  app->context.identifier = std::move(identifier);
  app->context.scheme = std::move(scheme);
  app->context.window = WindowConfig{.label = "main", .url = "index.html", .title = "Shell Test", .width = 900,
                                     .height = 700, .min_width = 500, .min_height = 340, .decorations = false};
  app->context.resolve_asset = resolve;
  app->context.check_permission = check;
  app->hooks.invoke = [self](Invocation& call) { return invoke(*self, call); };
  app->hooks.setup = [self](Shell& shell) -> std::expected<void, std::string> {
    self->shell = &shell;
    // on_ready is looked up when setup runs, so it can still be assigned after make_test_app
    // returns. It is queued as a main-loop task rather than called from within setup.
    if (self->on_ready) shell.run_on_main([self, &shell] { self->on_ready(shell); });
    return {};
  };
  app->hooks.on_second_instance = [self](Shell&, std::vector<std::string> args, std::string cwd) {
    std::lock_guard lock(self->mutex);
    // The working directory goes last in the same list: arguments {"app","x"} from "/tmp" are
    // stored as {"app","x","/tmp"}.
    args.push_back(std::move(cwd));
    self->second_launches.push_back(std::move(args));
  };
  return app;
}

}  // namespace platform::testing
