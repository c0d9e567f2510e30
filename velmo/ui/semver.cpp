/*
 * Checks a version text by cutting it from the right: the build part, then the pre-release, then
 * the three numbers. Numbers are checked as text and never converted, so their length cannot
 * overflow anything.
 */
#include "velmo/ui/semver.h"

#include <algorithm>

namespace velmo::ui {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

// A numeric identifier: "0" or digits not starting with 0.
bool is_number(std::string_view s) { return is_numeric(s) && (s.size() == 1 || s[0] != '0'); }

// Dot-separated non-empty identifiers; pre-release numbers may not have leading zeros.
bool is_dot_list(std::string_view s, bool pre_release) {
  while (true) {
    auto dot = s.find('.');
    std::string_view part = s.substr(0, dot);
    // An empty part covers "a..b", a trailing dot and a bare "-" or "+" with nothing after it.
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return false;
    // "rc.01" fails here while "rc.1" and "rc.01a" pass, the last because it is not all digits.
    if (pre_release && is_numeric(part) && !is_number(part)) return false;
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

bool is_semantic_version(std::string_view text) {
  std::string_view build, pre;
  // The build part goes first because it may contain "-": in "1.0.0+a-b" the dash starts no
  // pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    build = text.substr(plus + 1);
    if (!is_dot_list(build, false)) return false;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    if (!is_dot_list(pre, true)) return false;
    text = text.substr(0, dash);
  }
  int parts = 0;
  while (true) {
    auto dot = text.find('.');
    if (!is_number(text.substr(0, dot))) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 3;
}

}  // namespace velmo::ui
