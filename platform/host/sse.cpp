/*
 * Keeps a list of open responses and writes each event to them as chunks. open registers a stream
 * and its "finished" handler, send formats an event once and appends it to each stream, and the
 * handler calls close to drop the entry. The body is never marked complete here, which is what
 * keeps a response open.
 */
#include "host/sse.h"

#include <nlohmann/json.hpp>

namespace platform::detail {

namespace {

// Copies the text, since callers pass buffers that die soon after. libsoup stops writing once the
// queued chunks run out, so each append must be followed by an unpause.
void append_chunk(SoupServerMessage* message, std::string_view text) {
  soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, text.data(), text.size());
  soup_server_message_unpause(message);
}

}  // namespace

// "a\nb" becomes "data: a\ndata: b\n\n"; the blank line ends the message. Empty data still yields
// one data line.
std::string sse_message(std::string_view data) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = data.find('\n', start);
    out += "data: ";
    out += data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  out += '\n';
  return out;
}

// The handlers hold a raw pointer to this object, so they must not outlive it.
EventStreams::~EventStreams() {
  for (auto& stream : streams_) g_signal_handler_disconnect(stream.message.get(), stream.finished_handler);
}

void EventStreams::open(SoupServerMessage* message) {
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_set_content_type(headers, "text/event-stream", nullptr);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  // Lets libsoup free chunks once written; otherwise a long-lived stream would keep growing in
  // memory.
  soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);

  Stream stream{share(message), 0};
  stream.finished_handler = g_signal_connect(
      message, "finished", G_CALLBACK(+[](SoupServerMessage* done, gpointer self) {
        static_cast<EventStreams*>(self)->close(done);
      }),
      this);
  streams_.push_back(std::move(stream));
  // A first chunk sends the headers now, so the page's EventSource opens.
  append_chunk(message, ": open\n\n");
}

// The event name is quoted and escaped, but the payload is inserted as it is and must already be
// valid JSON: "tick" with 1 gives {"event":"tick","payload":1}.
void EventStreams::send(std::string_view event, std::string_view payload_json) {
  std::string data = "{\"event\":" + nlohmann::json(event).dump() + ",\"payload\":" + std::string(payload_json) + "}";
  std::string chunk = sse_message(data);
  for (auto& stream : streams_) append_chunk(stream.message.get(), chunk);
}

void EventStreams::close(SoupServerMessage* message) {
  streams_.remove_if([&](Stream& stream) {
    if (stream.message.get() != message) return false;
    g_signal_handler_disconnect(message, stream.finished_handler);
    return true;
  });
}

}  // namespace platform::detail
