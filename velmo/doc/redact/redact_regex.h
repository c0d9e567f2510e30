#pragma once
// The user's regular expression for find-and-redact: checked, compiled once and
// searched with limits, so a hostile expression cannot hang the app.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo::doc::redact {

// Largest compiled expression accepted, in bytes.
inline constexpr std::size_t kRedactRegexSizeLimit = 1048576;

// A compiled expression (PCRE2, UTF and Unicode properties on, JIT when the
// library has it). One object is used by one thread at a time.
class RedactRegex {
 public:
  RedactRegex(RedactRegex&&) noexcept;
  RedactRegex& operator=(RedactRegex&&) noexcept;
  ~RedactRegex();

  // Byte range [first, second) of the first match at or after `start`; nothing
  // when there is none. The error is the engine's text when a limit is hit.
  std::expected<std::optional<std::pair<std::size_t, std::size_t>>, std::string> find(std::string_view subject,
                                                                                       std::size_t start = 0) const;

  // Every match, left to right, not overlapping.
  std::expected<std::vector<std::pair<std::size_t, std::size_t>>, std::string> find_all(
      std::string_view subject) const;

 private:
  struct Engine;
  explicit RedactRegex(std::unique_ptr<Engine> engine);
  friend std::expected<RedactRegex, std::string> check_redact_regex(std::string_view source, bool match_case);
  std::unique_ptr<Engine> engine_;
};

// The compiled expression, or the message for the user: "Type a regular
// expression." for a blank text, "Not a valid regular expression: " and the
// engine's description, or the empty-match message.
std::expected<RedactRegex, std::string> check_redact_regex(std::string_view source, bool match_case);

// Body of `redact_regex_error`: null when the expression can be used, else its message.
std::optional<std::string> redact_regex_error(std::string_view source, bool match_case);

}  // namespace velmo::doc::redact
