// libcurl, bound at its first use: only the update feed talks HTTPS, on its
// own thread after the window is up, so the program does not link it.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

namespace velmo::shell {

// The functions the update feed calls, typed from libcurl's own declarations.
struct CurlApi {
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_url_strerror) url_strerror = nullptr;
  decltype(&::curl_free) free = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
};

// The library's soname: the ABI this table was written against.
inline constexpr const char* kCurlLibrary = "libcurl.so.4";

// The bound table, loaded on the first call (from any thread) and kept; the
// error says why the library could not be loaded or bound.
const std::expected<CurlApi, std::string>& curl_api();

}  // namespace velmo::shell
