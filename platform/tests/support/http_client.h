// A plain HTTP client for the test host tests (libsoup, no proxy).
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <optional>
#include <string>

namespace platform::testing {

struct HttpResponse {
  unsigned status = 0;
  std::string content_type;
  std::map<std::string, std::string> headers;
  std::string body;
  std::optional<std::string> header(const std::string& name) const;
};

class HttpClient {
 public:
  HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  HttpResponse get(const std::string& url);
  HttpResponse post(const std::string& url, const std::string& body,
                    const std::map<std::string, std::string>& headers = {});
  // Opens a streaming GET; read it line by line.
  GDataInputStream* open_stream(const std::string& url);

 private:
  HttpResponse send(SoupMessage* message);
  SoupSession* session_;
};

}  // namespace platform::testing
