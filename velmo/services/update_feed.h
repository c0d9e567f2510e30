#pragma once
// The update feed: a small JSON document on the maker's HTTPS server that
// names the newest version and where its installer is, fetched with libcurl.
//
//   {"version": "1.4.0", "notes": "…", "pub_date": "…",
//    "platforms": {"linux-x86_64": {"url": "https://…", "signature": "…"}}}
//
// `notes` may be missing or null; `signature` is the installer's minisign
// signature file (its text, or Base64 of it). Other members are ignored.

#include <chrono>
#include <compare>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::shell {

// The feed's name for this build's platform.
std::string_view update_platform();

struct HttpsOptions {
  // The updater's request time-out. Applied to the whole request when
  // `whole_request_timeout`; otherwise to connecting and to any stall, so that a
  // large installer may take longer on a slow line as long as bytes keep coming.
  std::chrono::seconds timeout{30};
  bool whole_request_timeout = true;
  std::size_t max_bytes = 1 << 20;
  std::optional<std::string> ca_file;  // a certificate bundle other than the system's (tests)
  std::string user_agent = "Velmo";
};

struct HttpsResponse {
  long status = 0;
  std::string body;
};

// Fails unless the text parses as a URL whose scheme is https.
std::expected<void, std::string> check_https_url(std::string_view url);

// GET over HTTPS only (redirects too). The response of any status; errors are
// transport failures in libcurl's words, or a body above `max_bytes`.
std::expected<HttpsResponse, std::string> https_get(const std::string& url, const HttpsOptions& options);

// A semantic version ("1.4.0", "2.0.0-rc.1", an optional leading "v").
struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::string pre_release;  // empty for a release
};
std::optional<Version> parse_version(std::string_view text);
// Semantic-version precedence (build metadata ignored).
std::strong_ordering compare_versions(const Version& a, const Version& b);

struct FeedRelease {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;
};

// The release the feed offers when it is newer than `current_version`,
// nothing when it is not. Errors name what is wrong with the feed.
std::expected<std::optional<FeedRelease>, std::string> parse_update_feed(std::string_view body,
                                                                         std::string_view current_version,
                                                                         std::string_view platform);

}  // namespace velmo::shell
