/*
 * Fills the table of libcurl functions by pairing each exported name with the member that receives
 * its address.
 */
#include "velmo/services/curl_library.h"

#include "velmo/base/runtime_library.h"

namespace velmo::shell {

// The result is a function-local static, so a failed load is kept as well: later calls return the
// same error without another try. A new function needs both a member in the table and a pair here.
const std::expected<CurlApi, std::string>& curl_api() {
  using std::pair;
  // Bound once and read-only after: the first caller waits for the load.
  static const auto api = base::bind_functions<CurlApi>(
      kCurlLibrary, pair{"curl_url", &CurlApi::url}, pair{"curl_url_set", &CurlApi::url_set},
      pair{"curl_url_get", &CurlApi::url_get}, pair{"curl_url_cleanup", &CurlApi::url_cleanup},
      pair{"curl_url_strerror", &CurlApi::url_strerror}, pair{"curl_free", &CurlApi::free},
      pair{"curl_easy_init", &CurlApi::easy_init}, pair{"curl_easy_setopt", &CurlApi::easy_setopt},
      pair{"curl_easy_perform", &CurlApi::easy_perform}, pair{"curl_easy_getinfo", &CurlApi::easy_getinfo},
      pair{"curl_easy_strerror", &CurlApi::easy_strerror}, pair{"curl_easy_cleanup", &CurlApi::easy_cleanup});
  return api;
}

}  // namespace velmo::shell
