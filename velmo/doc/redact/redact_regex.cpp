/*
 * Compiles the user's search expression with PCRE2 and runs it over UTF-8 text under fixed limits.
 * check_redact_regex is the way in: it turns blank source away, compiles, sets up the search state
 * and makes a trial search before it hands the object out. find runs one search, and find_all
 * repeats it from a moving byte offset. Searches on one object write into the same match data, so
 * the offsets are copied out before the next search begins.
 */
#include "velmo/doc/redact/redact_regex.h"

// Must stand before the include: pcre2.h needs the width to map the plain pcre2_ names to the
// 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>

#include "velmo/text/utf8.h"

namespace velmo::doc::redact {

namespace {

// Bounds for one search: backtracking steps, nesting depth and heap (KiB) of the
// interpreter, and the stack of the JIT.
constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 100'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
// JIT-compiled code obeys the match limit but ignores the depth and heap limits, so this maximum
// is what bounds its memory.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 4 * 1024 * 1024;

// A negative result means the code is unknown or the text does not fit the buffer; the bare number
// is then the message.
std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return fmt::format("error {}", code);
  return reinterpret_cast<const char*>(buffer);
}

struct CodeDeleter {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};

}  // namespace

// The context keeps a raw pointer to the JIT stack, so the stack must live as long as the context.
// Holding the parts behind one pointer keeps them together when a RedactRegex moves.
struct RedactRegex::Engine {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context;
  std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jit_stack;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> match_data;
};

// These members are defined here because unique_ptr needs the complete Engine to destroy it. A
// moved-from object has no engine and must not be searched.
RedactRegex::RedactRegex(std::unique_ptr<Engine> engine) : engine_(std::move(engine)) {}
RedactRegex::RedactRegex(RedactRegex&&) noexcept = default;
RedactRegex& RedactRegex::operator=(RedactRegex&&) noexcept = default;
RedactRegex::~RedactRegex() = default;

std::expected<std::optional<std::pair<std::size_t, std::size_t>>, std::string> RedactRegex::find(
    std::string_view subject, std::size_t start) const {
  // The whole subject is passed with an offset, not a substring, so \b and lookbehind still see
  // the text before `start`. UTF checking stays on: invalid UTF-8, or a `start` inside a
  // character, comes back as an error.
  const int rc = pcre2_match(engine_->code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                             start, 0, engine_->match_data.get(), engine_->context.get());
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) return std::unexpected(pcre2_message(rc));
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(engine_->match_data.get());
  return std::pair<std::size_t, std::size_t>{offsets[0], offsets[1]};
}

std::expected<std::vector<std::pair<std::size_t, std::size_t>>, std::string> RedactRegex::find_all(
    std::string_view subject) const {
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  std::size_t start = 0;
  // The end itself is searched too, since an empty match such as \b can lie there.
  while (start <= subject.size()) {
    auto found = find(subject, start);
    // An error drops the matches found so far, so a caller cannot mistake a partial list for a
    // full one.
    if (!found) return std::unexpected(found.error());
    if (!*found) break;
    const auto [first, last] = **found;
    matches.emplace_back(first, last);
    if (last > first) {
      start = last;
      continue;
    }
    // An empty match: go on after the next whole character.
    std::size_t next = last;
    // At the end of the text this gives size + 1, which ends the loop; otherwise the same empty
    // match would be found forever.
    if (next >= subject.size() || !velmo::text::next_code_point(subject, next)) next = last + 1;
    start = next;
  }
  return matches;
}

namespace {

std::string size_limit_text() {
  return fmt::format("Compiled regex exceeds size limit of {} bytes.", kRedactRegexSizeLimit);
}

std::expected<std::unique_ptr<pcre2_code, CodeDeleter>, std::string> compile(std::string_view source,
                                                                             bool match_case) {
  // UTF makes the engine read characters instead of bytes; UCP extends \w, \b and \d beyond ASCII.
  uint32_t options = PCRE2_UTF | PCRE2_UCP;
  if (!match_case) options |= PCRE2_CASELESS;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
  std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()),
                                                              source.size(), options, &error_code, &error_offset,
                                                              context.get()));
  // PCRE2 refuses a compiled form past its own offset range before the size
  // check below can see it: that is the same too-large expression.
  if (!code && error_code == PCRE2_ERROR_PATTERN_TOO_LARGE) return std::unexpected(size_limit_text());
  if (!code) return std::unexpected(pcre2_message(error_code));
  std::size_t size = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_SIZE, &size);
  if (size > kRedactRegexSizeLimit) return std::unexpected(size_limit_text());
  return code;
}

}  // namespace

std::expected<RedactRegex, std::string> check_redact_regex(std::string_view source, bool match_case) {
  // Only this test trims. The source is compiled as typed, so outer spaces are part of the
  // expression.
  if (velmo::text::trim_unicode_white_space(source).empty()) return std::unexpected("Type a regular expression.");
  auto code = compile(source, match_case);
  if (!code) return std::unexpected("Not a valid regular expression: " + code.error());

  auto engine = std::make_unique<RedactRegex::Engine>();
  engine->code = std::move(*code);
  engine->context.reset(pcre2_match_context_create(nullptr));
  pcre2_set_match_limit(engine->context.get(), kMatchLimit);
  pcre2_set_depth_limit(engine->context.get(), kDepthLimit);
  pcre2_set_heap_limit(engine->context.get(), kHeapLimitKiB);
  // Without JIT support the interpreter runs, under the limits above.
  if (pcre2_jit_compile(engine->code.get(), PCRE2_JIT_COMPLETE) == 0) {
    engine->jit_stack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
    // With a null callback, PCRE2 takes the last argument as the stack itself. If no stack could
    // be created, JIT code uses its small default one.
    if (engine->jit_stack) pcre2_jit_stack_assign(engine->context.get(), nullptr, engine->jit_stack.get());
  }
  // Sized from the pattern's capture groups, so a successful match has room for its offsets.
  engine->match_data.reset(pcre2_match_data_create_from_pattern(engine->code.get(), nullptr));
  RedactRegex regex(std::move(engine));

  // A trial search: a match found here refuses the expression, so a* is turned away and abc
  // passes.
  auto empty = regex.find("");
  if (empty && *empty)
    return std::unexpected("That expression matches nothing at all (an empty match), so there is nothing to mark.");
  return regex;
}

// Does the complete check and discards the compiled result, so the message is the one
// check_redact_regex gives.
std::optional<std::string> redact_regex_error(std::string_view source, bool match_case) {
  auto checked = check_redact_regex(source, match_case);
  if (checked) return std::nullopt;
  return checked.error();
}

}  // namespace velmo::doc::redact
