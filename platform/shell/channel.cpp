/*
 * Carries a call from its raw JSON body to one answer. The responder is wrapped first, so every
 * later refusal, group or app hook shares the same answer-once state. Then the body is parsed, and
 * the "plugin:" prefix decides between the built-in groups and the app. Groups are looked up
 * without a lock, so they have to be added before calls are routed from other threads.
 */
#include "shell/channel.h"

#include <fmt/format.h>

#include <atomic>
#include <memory>

namespace platform::detail {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Shared by every copy of one answered-once responder.
class OnceState {
 public:
  OnceState(Responder respond, std::string command) : respond_(std::move(respond)), command_(std::move(command)) {}
  OnceState(const OnceState&) = delete;
  OnceState& operator=(const OnceState&) = delete;
  ~OnceState() {
    // Runs when the last copy of the responder is dropped. exchange returns the earlier value, so
    // this answers only if nobody has.
    if (!answered_.exchange(true)) respond_(Reply::error(fmt::format("command {} sent no answer", command_)));
  }
  void answer(Reply reply) {
    if (!answered_.exchange(true)) respond_(std::move(reply));
  }

 private:
  Responder respond_;
  std::string command_;
  // Atomic because answers may come from different threads; exactly one of them sees false.
  std::atomic<bool> answered_{false};
};

}  // namespace

Responder answer_once(Responder respond, std::string command) {
  // Copies of the returned responder share this state, so dropping one copy does not count as
  // dropping the call.
  auto state = std::make_shared<OnceState>(std::move(respond), std::move(command));
  return [state](Reply reply) { state->answer(std::move(reply)); };
}

std::expected<nlohmann::json, std::string> parse_args(std::string_view command, std::string_view body) {
  if (body.empty()) return std::unexpected(fmt::format("invalid args for command {}: the request has no body", command));
  // The false turns exceptions off; a malformed body yields a discarded value instead.
  nlohmann::json args = nlohmann::json::parse(body, nullptr, false);
  if (args.is_discarded()) return std::unexpected(fmt::format("invalid args for command {}: the body is not JSON", command));
  if (!args.is_object())
    return std::unexpected(fmt::format("invalid args for command {}: expected a JSON object", command));
  return args;
}

GBytes* body_taking(Reply reply) {
  // Dumping quotes and escapes the text, so the page can parse an error as a JSON string.
  if (reply.kind == Reply::Kind::Error) return bytes_taking(nlohmann::json(reply.data).dump());
  if (!reply.buffer.empty()) return bytes_taking(std::move(reply.buffer));
  return bytes_taking(std::move(reply.data));
}

// Adding a name again replaces the earlier group.
void Channel::add_group(std::string name, CommandGroup group) { groups_[std::move(name)] = std::move(group); }

void Channel::route(Call call, Responder respond) const {
  respond = answer_once(std::move(respond), call.command);
  // App calls are checked here as well, though the app is handed the body text and not the parsed
  // object.
  auto args = parse_args(call.command, call.body);
  if (!args) return respond(Reply::error(args.error()));
  if (call.command.starts_with(kPluginPrefix)) return route_builtin(call, *args, std::move(respond));
  route_app(std::move(call), std::move(respond));
}

void Channel::route_builtin(const Call& call, const nlohmann::json& args, Responder respond) const {
  // A permission check, when set, decides alone, for local and foreign pages alike.
  if (context_.check_permission) {
    if (auto refusal = context_.check_permission(call.command, call.window_label, call.local))
      return respond(Reply::error(*refusal));
  } else if (!call.local) {
    // No grant table: only the app's own page may use the built-in groups.
    return respond(Reply::error(fmt::format("Command {} not allowed by ACL", call.command)));
  }
  std::string_view name = std::string_view(call.command).substr(kPluginPrefix.size());
  // "plugin:window|show" splits into group "window" and command "show". Without a bar the whole
  // rest is the group and the command is empty.
  auto bar = name.find('|');
  std::string_view group = name.substr(0, bar);
  std::string_view command = bar == std::string_view::npos ? std::string_view() : name.substr(bar + 1);
  auto found = groups_.find(group);
  if (found == groups_.end()) return respond(Reply::error(fmt::format("plugin {} not found", group)));
  if (!found->second(command, args, respond)) respond(Reply::error(fmt::format("Command {} not found", command)));
}

void Channel::route_app(Call call, Responder respond) const {
  if (!call.local)
    return respond(Reply::error(fmt::format("command {} not allowed from this page", call.command)));
  // Copied before call.command is moved into the invocation, because the unknown-command text
  // below still needs it.
  std::string name = call.command;
  Invocation invocation{std::move(call.command), std::move(call.body), std::move(call.window_label), respond,
                        std::move(call.browser_page)};
  if (hooks_.invoke && hooks_.invoke(invocation)) return;
  respond(Reply::error(fmt::format(fmt::runtime(context_.channel_texts.unknown_command), name)));
}

}  // namespace platform::detail
