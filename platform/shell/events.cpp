/*
 * Keeps a locked count of subscriptions for each event name and answers the page's event commands.
 * The handler made by `event_group` checks the event name first, then changes the counts or passes
 * the payload to the sender, and replies null on success.
 */
#include "shell/events.h"

#include <fmt/format.h>

namespace platform::detail {

void EventHub::listen(const std::string& event) {
  std::lock_guard lock(mutex_);
  ++counts_[event];
}

void EventHub::unlisten(const std::string& event) {
  std::lock_guard lock(mutex_);
  auto found = counts_.find(event);
  // Two listens and one unlisten leave a count of 1, so the event is still listened to; the second
  // unlisten removes the entry. An unknown name changes nothing.
  if (found != counts_.end() && --found->second <= 0) counts_.erase(found);
}

bool EventHub::listened(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return counts_.find(event) != counts_.end();
}

void EventHub::clear() {
  std::lock_guard lock(mutex_);
  counts_.clear();
}

bool is_json(std::string_view text) { return nlohmann::json::accept(text); }

namespace {

std::expected<std::string, std::string> event_name(std::string_view command, const nlohmann::json& args) {
  auto found = args.find("event");
  if (found == args.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
    return std::unexpected(fmt::format("invalid args for command plugin:event|{}: `event` must be a non-empty text", command));
  return found->get<std::string>();
}

}  // namespace

// The hub is captured by reference and must outlive the returned group.
CommandGroup event_group(EventHub& hub, EventSender send) {
  return [&hub, send = std::move(send)](std::string_view command, const nlohmann::json& args, Responder& respond) {
    // False tells the caller that the command is not one of this group's and that no reply was
    // sent.
    if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") return false;
    auto event = event_name(command, args);
    if (!event) {
      respond(Reply::error(event.error()));
      return true;
    }
    if (command == "listen") {
      hub.listen(*event);
    } else if (command == "unlisten") {
      hub.unlisten(*event);
    } else {
      // One window: emit_to reaches the same page as emit.
      auto payload = args.find("payload");
      send(*event, payload == args.end() ? "null" : payload->dump());
    }
    respond(Reply::json("null"));
    return true;
  };
}

}  // namespace platform::detail
