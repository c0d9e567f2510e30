#include "velmo/services/curl_library.h"

#include "velmo/base/runtime_library.h"

namespace velmo::shell {
namespace {

std::expected<CurlApi, std::string> bind_curl() {
  auto library = base::RuntimeLibrary::open(kCurlLibrary);
  if (!library) return std::unexpected(library.error());
  CurlApi api;
  const char* missing = nullptr;
  library->bind("curl_url", api.url, missing);
  library->bind("curl_url_set", api.url_set, missing);
  library->bind("curl_url_get", api.url_get, missing);
  library->bind("curl_url_cleanup", api.url_cleanup, missing);
  library->bind("curl_url_strerror", api.url_strerror, missing);
  library->bind("curl_free", api.free, missing);
  library->bind("curl_easy_init", api.easy_init, missing);
  library->bind("curl_easy_setopt", api.easy_setopt, missing);
  library->bind("curl_easy_perform", api.easy_perform, missing);
  library->bind("curl_easy_getinfo", api.easy_getinfo, missing);
  library->bind("curl_easy_strerror", api.easy_strerror, missing);
  library->bind("curl_easy_cleanup", api.easy_cleanup, missing);
  if (missing) return std::unexpected(base::missing_function_text(*library, missing));
  return api;
}

}  // namespace

const std::expected<CurlApi, std::string>& curl_api() {
  // Bound once and read-only after: the first caller waits for the load.
  static const std::expected<CurlApi, std::string> api = bind_curl();
  return api;
}

}  // namespace velmo::shell
