#include "velmo/base/json/parse.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "velmo/base/json/messages.h"

namespace velmo::json {

namespace {

// Walks the text for the parser and counts the bytes it has taken, so that
// failures found in the parser's callbacks can say where they are. A NUL
// byte is handed over as another control character: the parser would take it
// for the end of the text and accept "{}\0anything".
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  CountingIterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
  value_type operator*() const { return *at_ == '\0' ? '\x01' : *at_; }
  CountingIterator& operator++() {
    ++at_;
    ++*taken_;
    return *this;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  std::size_t* taken_;
};

// "at line L column C" for the byte `at` (counted from 1): lines from 1,
// columns from 1, column 0 before a line's first byte.
std::string place_of(std::string_view text, std::size_t at) {
  std::string_view read = text.substr(0, std::min(at, text.size()));
  std::size_t line = 1 + std::ranges::count(read, '\n');
  std::size_t line_start = read.rfind('\n');
  std::size_t column = line_start == std::string_view::npos ? read.size()
                                                            : read.size() - line_start - 1;
  return fmt::format("at line {} column {}", line, column);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Whether the byte that failed closes a container right after a comma.
bool after_trailing_comma(std::string_view text, std::size_t at) {
  if (at == 0 || at > text.size()) return false;
  char failed = text[at - 1];
  if (failed != ']' && failed != '}') return false;
  std::string_view before = text.substr(0, at - 1);
  std::size_t last = before.find_last_not_of(" \t\r\n");
  return last != std::string_view::npos && before[last] == ',';
}

// The byte a syntax error is reported at. The parser's position is the end of
// the token it failed on; a token that was well formed but out of place is
// reported at its first byte, a malformed one where reading it broke off.
// The parser's token text is that token only for strings, numbers and
// literals; the structural tokens are one byte long.
std::size_t error_byte(std::string_view parser_text, std::string_view token, std::size_t position,
                       std::string_view text) {
  bool malformed = contains(parser_text, "last read:") || contains(parser_text, "number overflow");
  if (malformed || position == 0 || position > text.size()) return position;
  bool structural = std::string_view("{}[],:").find(text[position - 1]) != std::string_view::npos;
  if (structural || token.empty() || token.size() > position) return position;
  return position - token.size() + 1;
}

struct Rewording {
  std::string_view parser_says;
  std::string_view reader_says;
};

// Faults of the text itself, found in the parser's account of them.
constexpr Rewording kTextFaults[] = {
    {"; expected end of input", "trailing characters"},
    {"missing closing quote", "EOF while parsing a string"},
    {"ill-formed UTF-8", "invalid unicode code point"},
    {"surrogate", "invalid unicode code point"},
    {"control character", "control character (\\u0000-\\u001F) found while parsing a string"},
    {"after backslash", "invalid escape"},
    {"4 hex digits", "invalid escape"},
    {"invalid number", "invalid number"},
    {"number overflow", "number out of range"},
};

// Tokens out of place, by what the parser was reading; the first that fits.
constexpr Rewording kPlaceFaults[] = {
    {"parsing object key", "key must be a string"},
    {"parsing object separator", "expected `:`"},
    {"parsing object", "expected `,` or `}`"},
    {"parsing array", "expected `,` or `]`"},
};

std::string_view syntax_fault(std::string_view parser_text, std::string_view text, std::size_t at) {
  if (contains(parser_text, "unexpected end of input")) {
    return contains(parser_text, "parsing array")    ? "EOF while parsing a list"
           : contains(parser_text, "parsing object") ? "EOF while parsing an object"
                                                     : "EOF while parsing a value";
  }
  for (const Rewording& fault : kTextFaults) {
    if (contains(parser_text, fault.parser_says)) return fault.reader_says;
  }
  if (after_trailing_comma(text, at)) return "trailing comma";
  for (const Rewording& fault : kPlaceFaults) {
    if (contains(parser_text, fault.parser_says)) return fault.reader_says;
  }
  return "expected value";
}

// The parser's own account of a syntax error, restated in the words of the
// reader's messages.
std::string syntax_error(std::string_view parser_text, std::string_view token, std::size_t position,
                         std::string_view text) {
  std::size_t at = std::min(error_byte(parser_text, token, position, text), text.size());
  return fmt::format("{} {}", syntax_fault(parser_text, text, at), place_of(text, at));
}

bool is_written_integer(std::string_view token) {
  if (!token.empty() && token.front() == '-') token.remove_prefix(1);
  return !token.empty() && std::ranges::all_of(token, [](char c) { return c >= '0' && c <= '9'; });
}

// Receives the parser's events and builds the tree without recursion: the
// open containers are on `open_`, each a pointer into its parent, which does
// not grow while the child is open.
class TreeBuilder {
 public:
  using Sax = nlohmann::json;

  TreeBuilder(std::string_view text, const std::size_t& taken) : text_(text), taken_(taken) {}

  bool null() { return put(JsonValue()); }
  bool boolean(bool value) { return put(JsonValue::boolean(value)); }
  bool number_integer(Sax::number_integer_t value) {
    return put(JsonValue::negative_integer(value));
  }
  bool number_unsigned(Sax::number_unsigned_t value) {
    return put(JsonValue::unsigned_integer(value));
  }
  bool number_float(Sax::number_float_t value, const Sax::string_t& token) {
    // The parser falls back to a real for integers beyond 64 bits, and
    // refuses reals beyond the range of a double itself.
    if (is_written_integer(token)) return put(JsonValue::big_integer({token, value}));
    return put(JsonValue::real(value));
  }
  bool string(Sax::string_t& value) { return put(JsonValue::string(std::move(value))); }
  bool binary(Sax::binary_t&) { return false; }  // never produced from JSON text

  bool start_object(std::size_t) { return open(JsonValue::object()); }
  bool start_array(std::size_t) { return open(JsonValue::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Sax::string_t& name) {
    Open& top = open_.back();
    if (already_named(top, name)) return fail(duplicate_field(name));
    top.pending_name = std::move(name);
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& error) {
    return fail(syntax_error(error.what(), token, position, text_));
  }

  std::expected<JsonValue, std::string> result() && {
    if (error_) return std::unexpected(std::move(*error_));
    return std::move(root_);
  }

 private:
  struct Open {
    JsonValue* node;
    std::string pending_name;
    std::unordered_set<std::string> names;  // filled only for large objects
  };

  // Objects up to this size are searched for a repeated name directly.
  static constexpr std::size_t kDirectSearch = 16;

  JsonValue* place(JsonValue value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Open& top = open_.back();
    if (Array* items = top.node->as_array()) {
      items->push_back(std::move(value));
      return &items->back();
    }
    Object* members = top.node->as_object();
    members->push_back(Member{std::move(top.pending_name), std::move(value)});
    return &members->back().value;
  }

  bool put(JsonValue value) {
    place(std::move(value));
    return true;
  }

  bool open(JsonValue container) {
    if (open_.size() >= max_depth) return fail_here("recursion limit exceeded");
    open_.push_back(Open{place(std::move(container)), {}, {}});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  static bool already_named(Open& object, const std::string& name) {
    const Object& members = *object.node->as_object();
    if (members.size() < kDirectSearch) {
      return std::ranges::any_of(members, [&](const Member& m) { return m.name == name; });
    }
    if (object.names.empty()) {
      for (const Member& member : members) object.names.insert(member.name);
    }
    return !object.names.insert(name).second;
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool fail_here(std::string_view what) {
    return fail(fmt::format("{} {}", what, place_of(text_, taken_)));
  }

  std::string_view text_;
  const std::size_t& taken_;
  JsonValue root_;
  std::vector<Open> open_;
  std::optional<std::string> error_;
};

}  // namespace

std::expected<JsonValue, std::string> parse_strict(std::string_view text) {
  // The parser would skip a byte-order mark; the page never sends one.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected(fmt::format("expected value {}", place_of(text, 1)));
  }
  std::size_t taken = 0;
  TreeBuilder builder(text, taken);
  CountingIterator first(text.data(), &taken);
  CountingIterator last(text.data() + text.size(), &taken);
  nlohmann::json::sax_parse(first, last, &builder);
  return std::move(builder).result();
}

}  // namespace velmo::json
