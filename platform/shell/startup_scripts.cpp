/*
 * Provides the start-up scripts with their content-policy hashes, and the text edits that prepare
 * an HTML page for the shell. The scripts are copied at compile time from generated data into one
 * constant table, which the accessors and the hash list share. The HTML helpers search for
 * patterns instead of parsing, and each returns a new string.
 */
#include "shell/startup_scripts.h"

#include "platform/shell.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>
#include <stdexcept>

#include "startup_scripts_data.h"

namespace platform::detail {

namespace {

constexpr auto make_scripts() {
  std::array<StartupScript, std::size(generated::startup_scripts)> scripts{};
  for (std::size_t i = 0; i < scripts.size(); ++i)
    scripts[i] = {generated::startup_scripts[i].name, generated::startup_scripts[i].source};
  return scripts;
}

constexpr auto kScripts = make_scripts();
// Adding or removing a generated script stops the build here until this count is changed too.
static_assert(kScripts.size() == 3, "the policy admits exactly three start-up scripts");

// Works byte by byte and keeps the length, so a position found in the lowered copy is valid in the
// original text.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The position just after the '>' of the first tag `<name ...>`, if any.
std::size_t after_tag(std::string_view html_lower, std::string_view name) {
  std::size_t at = 0;
  while ((at = html_lower.find(name, at)) != std::string_view::npos) {
    std::size_t next = at + name.size();
    // The name must end here, so a search for "<head" passes over "<header>". In "<html><head>"
    // the match is at 6, its '>' at 11, and the result is 12.
    if (next < html_lower.size() && (html_lower[next] == '>' || std::isspace(static_cast<unsigned char>(html_lower[next])))) {
      std::size_t close = html_lower.find('>', next);
      return close == std::string_view::npos ? std::string_view::npos : close + 1;
    }
    at = next;
  }
  return std::string_view::npos;
}

// Each character is replaced once in a single pass, so the '&' of an inserted entity is not
// escaped again.
std::string escape_attribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::span<const StartupScript> startup_scripts() { return kScripts; }

// Relies on the generated data listing the bridge script first.
const StartupScript& bridge_script() { return kScripts[0]; }

// Gives the quoted form a Content-Security-Policy expects. The hash covers the exact bytes, so a
// script changed by even one space no longer matches.
std::string script_hash_source(std::string_view source) {
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(source.data()), source.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

std::string insert_into_head(std::string_view html, std::string_view snippet) {
  std::string low = lower(html);
  // Falls back from the head tag to the html tag and then to the very start, so the snippet is
  // always inserted.
  std::size_t at = after_tag(low, "<head");
  if (at == std::string_view::npos) at = after_tag(low, "<html");
  if (at == std::string_view::npos) at = 0;
  std::string out;
  out.reserve(html.size() + snippet.size());
  out.append(html.substr(0, at)).append(snippet).append(html.substr(at));
  return out;
}

std::string prefix_root_paths(std::string_view html, std::string_view prefix) {
  // With the prefix "app", src="/main.js" becomes src="/app/main.js". The lookahead leaves
  // "//host/x" alone, since two slashes name another host; unquoted values do not match.
  static const std::regex attribute(R"((\s(?:src|href)\s*=\s*["'])/(?!/))", std::regex::icase);
  return std::regex_replace(std::string(html), attribute, "$1/" + std::string(prefix) + "/");
}

std::string label_meta(std::string_view label) {
  return "<meta name=\"shell-label\" content=\"" + escape_attribute(label) + "\">";
}

}  // namespace platform::detail

namespace platform {

std::vector<std::string> startup_script_hashes() {
  std::vector<std::string> hashes;
  for (const auto& script : detail::startup_scripts()) hashes.push_back(detail::script_hash_source(script.source));
  return hashes;
}

}  // namespace platform
