// The command channel shared by the window and the test host: one incoming
// call is checked, routed to a built-in group or to the app, and answered
// exactly once.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "shell/gobject_ptr.h"

namespace platform::detail {

// One call as it arrived from a page.
struct Call {
  std::string command;       // as called, byte for byte
  std::string body;          // the request body: the JSON text of the argument object
  std::string window_label;  // the calling window's label
  bool local = false;        // true when the caller is the app's own page
  std::string browser_page = {};  // see Invocation
};

// A built-in command group ("plugin:<group>|<command>"). Takes over `respond`
// and returns true when it has the command; returns false, leaving `respond`
// unused, when it does not.
using CommandGroup =
    std::function<bool(std::string_view command, const nlohmann::json& args, Responder& respond)>;

// Wraps `respond` so that only its first answer goes through, and so that an
// invocation dropped without an answer still gets one (an error naming the
// command) instead of leaving the page waiting.
Responder answer_once(Responder respond, std::string command);

class Channel {
 public:
  Channel(const AppContext& context, const AppHooks& hooks) : context_(context), hooks_(hooks) {}

  void add_group(std::string name, CommandGroup group);
  // Routes one call. `respond` is called exactly once, possibly later and
  // from another thread.
  void route(Call call, Responder respond) const;

 private:
  void route_builtin(const Call& call, const nlohmann::json& args, Responder respond) const;
  void route_app(Call call, Responder respond) const;

  const AppContext& context_;
  const AppHooks& hooks_;
  std::map<std::string, CommandGroup, std::less<>> groups_;
};

// The reply's body as a byte buffer that owns it, taken over without a copy;
// the caller owns the returned reference. Error texts are sent as JSON.
GBytes* body_taking(Reply reply);

// Reads a body as the argument object of `command`; the error is the answer.
std::expected<nlohmann::json, std::string> parse_args(std::string_view command, std::string_view body);

}  // namespace platform::detail
