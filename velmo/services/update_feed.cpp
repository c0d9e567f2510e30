/*
 * Fetches data over HTTPS and decides whether an update feed offers a version newer than the
 * running one. https_get first passes the address through check_https_url, which also makes sure
 * libcurl is loaded, then runs one transfer with a size cap and time limits. parse_update_feed
 * works on a body already fetched: it compares the versions first and reads the notes, address and
 * signature only for a newer one. The signature is handed back as text and not checked here.
 * Failures come back as texts.
 */
#include "velmo/services/update_feed.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "velmo/base/runtime_library.h"
#include "velmo/services/curl_library.h"

namespace velmo::shell {

// Names have the form of the keys under the feed's `platforms`. An architecture without one stops
// the build.
std::string_view update_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
#error "no update platform name for this architecture"
#endif
}

namespace {

using CurlUrlDeleter = base::FreeThrough<&CurlApi::url_cleanup>;
using CurlDeleter = base::FreeThrough<&CurlApi::easy_cleanup>;
using CurlFreeDeleter = base::FreeThrough<&CurlApi::free>;

std::string no_network_text(const std::string& why) {
  return fmt::format("the network library could not be loaded: {}", why);
}

struct Download {
  std::string body;
  std::size_t max_bytes;
  // Tells a transfer ended by the size cap from one that failed for another reason.
  bool too_large = false;
};

// libcurl calls this for each piece it receives, and taking fewer bytes than offered makes it end
// the transfer. The size is tested before appending, so the body never passes the cap: with a cap
// of 10 and 8 bytes held, 2 more are taken but 3 are refused.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const std::size_t bytes = size * count;
  if (download->body.size() + bytes > download->max_bytes) {
    download->too_large = true;
    return 0;  // ends the transfer
  }
  download->body.append(data, bytes);
  return bytes;
}

}  // namespace

std::expected<void, std::string> check_https_url(std::string_view url) {
  const auto& curl = curl_api();
  if (!curl) return std::unexpected(no_network_text(curl.error()));
  const CurlApi* api = &*curl;
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(api->url(), CurlUrlDeleter{api});
  if (!parsed) return std::unexpected(std::string("the network library could not start"));
  // libcurl needs a terminated string, which a string_view does not promise.
  const std::string text(url);
  // With no flags set libcurl does not guess a scheme, so "host/x" is refused here.
  if (const CURLUcode rc = api->url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK)
    return std::unexpected(fmt::format("the address {} is not a valid URL: {}", text, api->url_strerror(rc)));
  // libcurl allocates this text, so it has to go back through libcurl's own free. It stays null
  // when the call fails, which then counts as not HTTPS.
  char* raw_scheme = nullptr;
  api->url_get(parsed.get(), CURLUPART_SCHEME, &raw_scheme, 0);
  std::unique_ptr<char, CurlFreeDeleter> scheme(raw_scheme, CurlFreeDeleter{api});
  if (!scheme || std::string_view(scheme.get()) != "https")
    return std::unexpected(fmt::format("the address {} is not an HTTPS address", text));
  return {};
}

std::expected<HttpsResponse, std::string> https_get(const std::string& url, const HttpsOptions& options) {
  if (auto checked = check_https_url(url); !checked) return std::unexpected(checked.error());
  const CurlApi* api = &*curl_api();  // loaded: the address check above needed it
  std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init(), CurlDeleter{api});
  if (!curl) return std::unexpected("the network library could not start");
  char error_text[CURL_ERROR_SIZE] = {};
  // libcurl keeps pointers to this and to error_text, so both must live until the transfer has
  // ended.
  Download download{{}, options.max_bytes};
  CURL* c = curl.get();
  api->easy_setopt(c, CURLOPT_URL, url.c_str());
  api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // The address check covers only the first address; this holds each redirect to HTTPS as well.
  api->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  api->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which would be unsafe with several threads.
  api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  api->easy_setopt(c, CURLOPT_USERAGENT, options.user_agent.c_str());
  api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.timeout.count()));
  // Either the whole request must end within the timeout, or only a stall counts: less than 1 byte
  // a second for that long. The second way lets a large download run for longer as long as data
  // keeps coming.
  if (options.whole_request_timeout) {
    api->easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(options.timeout.count()));
  } else {
    api->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.timeout.count()));
  }
  if (options.ca_file) api->easy_setopt(c, CURLOPT_CAINFO, options.ca_file->c_str());
  api->easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  api->easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  api->easy_setopt(c, CURLOPT_WRITEDATA, &download);

  const CURLcode rc = api->easy_perform(c);
  // Asked before the result code, because libcurl would report its own cap-driven stop only as a
  // write error.
  if (download.too_large)
    return std::unexpected(fmt::format("the answer from {} is larger than {} bytes", url, options.max_bytes));
  if (rc != CURLE_OK)
    return std::unexpected(fmt::format("the request to {} failed: {}", url,
                                       error_text[0] ? error_text : api->easy_strerror(rc)));
  // An HTTP error such as 404 also arrives here as a success, so callers must look at the status.
  HttpsResponse response;
  api->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(download.body);
  return response;
}

namespace {

// The whole text must be one number that fits: "0" passes, while "01", "-1", "1x" and values past
// the type's range give nothing.
std::optional<unsigned long long> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_identifier(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// Empty parts are refused, so "", "a..b" and "a." all fail. For the last part `dot` is npos and
// substr takes the rest.
bool is_dot_list(std::string_view text) {
  while (true) {
    const auto dot = text.find('.');
    if (!is_identifier(text.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Pre-release identifiers compare numerically when both are numbers, else as
// text; numbers sort before words; a shorter list that is a prefix sorts first.
std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() <=> b.empty();  // a release sorts after its pre-releases
  while (true) {
    const auto a_dot = a.find('.');
    const auto b_dot = b.find('.');
    const std::string_view a_part = a.substr(0, a_dot);
    const std::string_view b_part = b.substr(0, b_dot);
    const bool a_number = all_digits(a_part);
    const bool b_number = all_digits(b_part);
    std::strong_ordering order = std::strong_ordering::equal;
    // Numbers are compared by digit count first and then digit by digit, so 9 sorts before 10.
    // Nothing is converted, so a long number cannot overflow.
    if (a_number && b_number)
      order = a_part.size() != b_part.size() ? a_part.size() <=> b_part.size() : a_part <=> b_part;
    else if (a_number != b_number)
      order = a_number ? std::strong_ordering::less : std::strong_ordering::greater;
    else
      order = a_part <=> b_part;
    if (order != 0) return order;
    const bool a_more = a_dot != std::string_view::npos;
    const bool b_more = b_dot != std::string_view::npos;
    // All parts so far were equal, so the list that goes on is the later one: alpha sorts before
    // alpha.1.
    if (!a_more || !b_more) return a_more <=> b_more;
    a.remove_prefix(a_dot + 1);
    b.remove_prefix(b_dot + 1);
  }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // The build part is cut off first because it may contain a dash, which would otherwise be taken
  // for the start of a pre-release. It is checked but not kept, so 1.4.0+a and 1.4.0+b compare as
  // equal.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    if (!is_dot_list(text.substr(plus + 1))) return std::nullopt;
    text = text.substr(0, plus);
  }
  Version version;
  // Splits at the first dash, so 1.4.0-rc-1 has the pre-release "rc-1".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!is_dot_list(version.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto first = text.find('.');
  // Passes npos on, since npos + 1 wraps to 0 and would search from the start again.
  const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) return std::nullopt;
  const auto major = parse_number(text.substr(0, first));
  const auto minor = parse_number(text.substr(first + 1, second - first - 1));
  const auto patch = parse_number(text.substr(second + 1));
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // Counts only when all three numbers are equal: 1.4.0-rc.1 comes before 1.4.0 but after 1.3.9.
  return compare_pre_release(a.pre_release, b.pre_release);
}

namespace {

using nlohmann::json;

// `where` is put at the end of the error, either empty or like " for linux-x86_64".
std::expected<std::string, std::string> string_member(const json& object, const char* key, std::string_view where) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    return std::unexpected(fmt::format("the update feed has no text `{}`{}", key, where));
  return it->get<std::string>();
}

}  // namespace

std::expected<std::optional<FeedRelease>, std::string> parse_update_feed(std::string_view body,
                                                                         std::string_view current_version,
                                                                         std::string_view platform) {
  // With exceptions off, broken JSON gives a discarded value, which is not an object and so gets
  // the same error as a wrong top-level type.
  const json feed = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!feed.is_object()) return std::unexpected("the update feed is not a JSON object");
  auto version_text = string_member(feed, "version", "");
  if (!version_text) return std::unexpected(version_text.error());
  const auto offered = parse_version(*version_text);
  if (!offered) return std::unexpected(fmt::format("the update feed's version {} is not a version", *version_text));
  const auto current = parse_version(current_version);
  if (!current) return std::unexpected(fmt::format("this app's version {} is not a version", current_version));
  // Nothing newer is a success without a release. It returns before the other members are read, so
  // a fault in them is no error for an app that is up to date.
  if (compare_versions(*offered, *current) <= 0) return std::nullopt;

  FeedRelease release;
  // Keeps the feed's own spelling, so a leading "v" stays.
  release.version = *version_text;
  if (const auto notes = feed.find("notes"); notes != feed.end() && !notes->is_null()) {
    if (!notes->is_string()) return std::unexpected("the update feed's `notes` is not a text");
    release.notes = notes->get<std::string>();
  }
  // Points into `feed`, so it is valid only as long as that object lives. It stays null when
  // `platforms` or the entry is absent or no object, and all these cases share one error.
  const json* entry = nullptr;
  if (const auto platforms = feed.find("platforms"); platforms != feed.end() && platforms->is_object()) {
    const auto found = platforms->find(std::string(platform));
    if (found != platforms->end() && found->is_object()) entry = &*found;
  }
  if (!entry) return std::unexpected(fmt::format("the update feed offers nothing for {}", platform));
  const std::string where = fmt::format(" for {}", platform);
  auto url = string_member(*entry, "url", where);
  if (!url) return std::unexpected(url.error());
  auto signature = string_member(*entry, "signature", where);
  if (!signature) return std::unexpected(signature.error());
  release.url = std::move(*url);
  release.signature = std::move(*signature);
  return release;
}

}  // namespace velmo::shell
