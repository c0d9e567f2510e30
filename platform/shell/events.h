// Which events the page listens to, and the built-in "event" command group.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/channel.h"

namespace platform::detail {

// Counts the page's subscriptions by event name. Thread-safe: the back end
// asks from any thread whether an event is worth sending.
class EventHub {
 public:
  void listen(const std::string& event);
  void unlisten(const std::string& event);
  bool listened(std::string_view event) const;
  // A new document in the view starts with no subscriptions.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int, std::less<>> counts_;
};

// Sends one event (name, JSON payload text) to the pages.
using EventSender = std::function<void(std::string_view event, std::string payload_json)>;

// listen {event}, unlisten {event}, emit {event, payload}, emit_to {target, event, payload}.
CommandGroup event_group(EventHub& hub, EventSender send);

// The payload is checked before it is handed to a page: a page never gets
// text that is not one JSON value.
bool is_json(std::string_view text);

}  // namespace platform::detail
