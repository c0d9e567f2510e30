/*
 * Sends blocking HTTP requests over one libsoup session. get and post build a message and pass it
 * to send, which copies the reply into a plain HttpResponse; open_stream instead hands back the
 * body while it is still arriving. Failures to get a reply are thrown as runtime_error, while an
 * HTTP error status is returned like other statuses.
 */
#include "tests/support/http_client.h"

#include <stdexcept>

namespace platform::testing {

// The lookup is case-sensitive: the name must be spelled as it was stored from the response.
std::optional<std::string> HttpResponse::header(const std::string& name) const {
  auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

// A null resolver means direct connections, whatever proxy the desktop has set.
HttpClient::HttpClient() : session_(soup_session_new()) { soup_session_set_proxy_resolver(session_, nullptr); }

HttpClient::~HttpClient() { g_object_unref(session_); }

HttpResponse HttpClient::get(const std::string& url) {
  SoupMessage* message = soup_message_new("GET", url.c_str());
  if (!message) throw std::runtime_error("bad url " + url);
  auto response = send(message);
  g_object_unref(message);
  return response;
}

HttpResponse HttpClient::post(const std::string& url, const std::string& body,
                              const std::map<std::string, std::string>& headers) {
  SoupMessage* message = soup_message_new("POST", url.c_str());
  if (!message) throw std::runtime_error("bad url " + url);
  g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
  soup_message_set_request_body_from_bytes(message, "application/json", bytes);
  // Runs after the body is set, so a Content-Type given by the caller replaces application/json.
  for (const auto& [name, value] : headers)
    soup_message_headers_replace(soup_message_get_request_headers(message), name.c_str(), value.c_str());
  auto response = send(message);
  g_object_unref(message);
  return response;
}

HttpResponse HttpClient::send(SoupMessage* message) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) body = soup_session_send_and_read(session_, message, nullptr, &error);
  if (!body) throw std::runtime_error(error->message);
  HttpResponse response;
  response.status = soup_message_get_status(message);
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  // Gives the bare type: "text/html; charset=utf-8" becomes "text/html". The full value stays in
  // the headers map.
  if (const char* type = soup_message_headers_get_content_type(headers, nullptr)) response.content_type = type;
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer out) {
        (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
      },
      &response.headers);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(body, &size));
  // g_bytes_get_data may return null for an empty body, and a string must not be assigned from
  // null.
  response.body.assign(data ? data : "", size);
  return response;
}

GDataInputStream* HttpClient::open_stream(const std::string& url) {
  SoupMessage* message = soup_message_new("GET", url.c_str());
  g_autoptr(GError) error = nullptr;
  GInputStream* stream = soup_session_send(session_, message, nullptr, &error);
  g_object_unref(message);
  if (!stream) throw std::runtime_error(error->message);
  GDataInputStream* lines = g_data_input_stream_new(stream);
  // The data stream keeps its own reference to the body stream. The caller owns the returned
  // object and must unref it.
  g_object_unref(stream);
  return lines;
}

}  // namespace platform::testing
