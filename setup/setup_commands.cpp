/*
 * Answers the page's commands. setup_invoke picks a handler by name; `context` is answered on the
 * spot, while the others first have their product text taken from the JSON arguments and then
 * parse it themselves. Each handled command is responded to once: `install` does so later from its
 * own thread, the rest before setup_invoke returns. start_program has the signature of
 * CommandEnv's `start`, through which the handlers launch programs.
 */
#include "setup/setup_commands.h"

#include <fmt/format.h>
#include <glib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

namespace tallox::setup {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using platform::Reply;

// The product argument of a command, or the argument error the page gets.
std::expected<std::string, std::string> product_argument(const platform::Invocation& call) {
  // With exceptions off, broken JSON comes back as a discarded value, which is no object, so the
  // next check catches it together with arrays and plain values.
  auto args = json::parse(call.args_json, nullptr, false);
  if (!args.is_object()) return std::unexpected(fmt::format("invalid args for command `{}`: expected a JSON object", call.command));
  auto found = args.find("product");
  if (found == args.end()) return std::unexpected(fmt::format("command {} missing required key product", call.command));
  if (!found->is_string())
    return std::unexpected(fmt::format("invalid args `product` for command `{}`: expected a string", call.command));
  // Whether the text names a product is left to the handlers, because their error texts differ:
  // "unknown app" or "unknown page".
  return found->get<std::string>();
}

void answer_null(platform::Invocation& call) { call.respond(Reply::json("null")); }

void eula(const CommandEnv& env, platform::Invocation& call, const std::string& product_text) {
  auto product = parse_product(product_text);
  if (!product) return call.respond(Reply::error("unknown app"));
  // Going through json quotes and escapes the licence text, so line breaks and quotes in it reach
  // the page intact.
  call.respond(Reply::json(json(std::string(env.licence(*product))).dump()));
}

void install(const CommandEnv& env, platform::Invocation& call, const std::string& product_text) {
  auto product = parse_product(product_text);
  if (!product) return call.respond(Reply::error("unknown app"));
  const std::string status = fmt::format("Installing {} for your user account", display_name(*product));
  // The event is emitted before the thread starts, so it comes ahead of the answer. Without a
  // shell it is skipped and the install still runs.
  if (env.shell) env.shell->emit("status", json(status).dump());
  // The installer runs for a while; the window's loop goes on meanwhile.
  std::thread([places = env.places, testdir = env.app.testdir, product = *product, respond = call.respond] {
    // The thread is detached and may outlast this call, so it works on copies of the places, the
    // test folder and the responder, not on `env` or `call`.
    auto installed = run_installer(product, testdir, places);
    respond(installed ? Reply::json("null") : Reply::error(installed.error()));
  }).detach();
}

void open_app(const CommandEnv& env, platform::Invocation& call, const std::string& product_text) {
  auto product = parse_product(product_text);
  if (!product) return call.respond(Reply::error("unknown app"));
  // Looked up on every call, so an app removed since the page loaded is reported as not installed.
  auto program = find_installed_app(*product, env.places.env);
  if (!program) return call.respond(Reply::error(fmt::format("{} isn't installed.", display_name(*product))));
  // The app starts in its own folder, not in the setup's current one.
  auto started = env.start({program->string()}, program->parent_path().string());
  if (!started) return call.respond(Reply::error(started.error()));
  answer_null(call);
}

void open_page(const CommandEnv& env, platform::Invocation& call, const std::string& product_text) {
  auto product = parse_product(product_text);
  if (!product) return call.respond(Reply::error("unknown page"));
  const std::string page = fmt::format("{}/{}", env.site, product_id(*product));
  // The address is one argument of its own and no shell reads it. Success means only that xdg-open
  // started, not that a page opened.
  auto started = env.start({"xdg-open", page}, std::nullopt);
  if (!started) return call.respond(Reply::error(started.error()));
  answer_null(call);
}

}  // namespace

std::string context_json(Product preselect, std::string_view versions_text, bool ostrane_installed,
                         bool velmo_installed) {
  // ordered_json keeps keys in the order they were written, where plain json would sort them.
  ordered_json versions = ordered_json::parse(versions_text, nullptr, false);
  // A discarded value would not print as valid JSON, so it becomes null and the rest of the answer
  // stays usable.
  if (versions.is_discarded()) versions = nullptr;
  ordered_json answer = {{"preselect", product_id(preselect)},
                         {"versions", versions},
                         {"installed", {{"ostrane", ostrane_installed}, {"velmo", velmo_installed}}}};
  return answer.dump();
}

bool setup_invoke(const CommandEnv& env, platform::Invocation& call) {
  using Body = void (*)(const CommandEnv&, platform::Invocation&, const std::string&);
  // The four product commands share one signature, so the argument check below is written once for
  // them.
  Body body = nullptr;
  if (call.command == "context") {
    const auto& places = env.places;
    call.respond(Reply::json(context_json(env.app.preselect, env.versions_text,
                                          find_installed_app(Product::Ostrane, places.env).has_value(),
                                          find_installed_app(Product::Velmo, places.env).has_value())));
    // True means the command was handled, even when the answer is an error.
    return true;
  }
  if (call.command == "eula") body = eula;
  else if (call.command == "install") body = install;
  else if (call.command == "open_app") body = open_app;
  else if (call.command == "open_page") body = open_page;
  else return false;
  auto product = product_argument(call);
  if (!product) call.respond(Reply::error(product.error()));
  else body(env, call, *product);
  return true;
}

std::expected<void, std::string> start_program(const std::vector<std::string>& argv,
                                               const std::optional<std::string>& folder) {
  // The pointers borrow the strings of `argv`, which must stay unchanged until the spawn call
  // returns. The closing null marks the end of the list.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  GError* error = nullptr;
  // Without the search flag a bare name such as "xdg-open" would not be looked up on PATH.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL);
  if (!g_spawn_async(folder ? folder->c_str() : nullptr, args.data(), nullptr, flags, nullptr, nullptr, nullptr,
                     &error)) {
    // Copied first, because g_error_free releases the message as well.
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

}  // namespace tallox::setup
