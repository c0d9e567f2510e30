// Server-sent event streams of the test host: every open GET <prefix>/events.
#pragma once

#include <libsoup/soup.h>

#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "shell/gobject_ptr.h"

namespace platform::detail {

// Main thread only (libsoup is not thread-safe).
class EventStreams {
 public:
  EventStreams() = default;
  EventStreams(const EventStreams&) = delete;
  EventStreams& operator=(const EventStreams&) = delete;
  ~EventStreams();

  // Turns `message` into an open stream; it stays open until the client goes.
  void open(SoupServerMessage* message);
  // Sends {"event": event, "payload": payload} to every open stream.
  void send(std::string_view event, std::string_view payload_json);
  std::size_t size() const { return streams_.size(); }

 private:
  struct Stream {
    GObjectPtr<SoupServerMessage> message;
    gulong finished_handler = 0;
  };
  void close(SoupServerMessage* message);

  std::list<Stream> streams_;
};

// One SSE message whose data is `data` (a data: line for each line of it).
std::string sse_message(std::string_view data);

}  // namespace platform::detail
