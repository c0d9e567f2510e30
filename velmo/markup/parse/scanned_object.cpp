#include "velmo/markup/parse/scanned_object.h"

#include <cstdlib>
#include <cstring>

namespace velmo::markup {

namespace {

// Deeper nesting than the app writes is left to libqpdf.
constexpr int max_depth = 16;

bool is_white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

class Scanner {
 public:
  Scanner(std::string_view file, std::size_t at) : text_(file), at_(at) {}

  std::optional<ScannedObject> object(ObjectId id) {
    if (!header(id)) return std::nullopt;
    skip_white();
    if (!text_.substr(at_).starts_with("<<")) return std::nullopt;
    if (!value(0)) return std::nullopt;
    skip_white();
    if (!keyword("endobj")) return std::nullopt;
    return std::move(out_);
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[at_]; }
  // A token ends at white space, a delimiter or the end of the bytes.
  bool token_ends() const { return at_end() || is_white(text_[at_]) || is_delimiter(text_[at_]); }

  // Returns whether any white space was passed.
  bool skip_white() {
    const std::size_t from = at_;
    while (!at_end() && is_white(text_[at_])) ++at_;
    return at_ != from;
  }

  bool keyword(std::string_view word) {
    if (!text_.substr(at_).starts_with(word)) return false;
    at_ += word.size();
    return token_ends();
  }

  // Digits without a sign, at most 18 so they fit.
  std::optional<std::int64_t> unsigned_integer() {
    const std::size_t from = at_;
    std::int64_t v = 0;
    while (!at_end() && is_digit(text_[at_])) {
      if (at_ - from == 18) return std::nullopt;
      v = v * 10 + (text_[at_++] - '0');
    }
    if (at_ == from) return std::nullopt;
    return v;
  }

  bool header(ObjectId id) {
    const auto num = unsigned_integer();
    if (!num || *num != id.num || !skip_white()) return false;
    const auto gen = unsigned_integer();
    if (!gen || *gen != id.gen || !skip_white()) return false;
    return keyword("obj");
  }

  std::uint32_t add(ScannedNode node) {
    out_.nodes.push_back(node);
    return static_cast<std::uint32_t>(out_.nodes.size() - 1);
  }

  bool value(int depth) {
    if (depth > max_depth || at_end()) return false;
    const char c = text_[at_];
    if (c == '<' && text_.substr(at_).starts_with("<<")) return dictionary(depth);
    if (c == '<') return hex_string();
    if (c == '[') return array(depth);
    if (c == '(') return literal_string();
    if (c == '/') return name_value();
    if (is_digit(c) || c == '+' || c == '-' || c == '.') return number();
    if (c == 't' && keyword("true")) return boolean(true);
    if (c == 'f' && keyword("false")) return boolean(false);
    return false;
  }

  bool boolean(bool v) {
    add({.kind = ScannedNode::Kind::boolean, .flag = v});
    return true;
  }

  // A name's bytes: printable ASCII without # escapes.
  std::optional<std::string_view> name() {
    const std::size_t from = ++at_;
    while (!token_ends()) {
      const char c = text_[at_];
      if (c == '#' || c < '!' || c > '~') return std::nullopt;
      ++at_;
    }
    if (at_ == from) return std::nullopt;
    return text_.substr(from, at_ - from);
  }

  bool name_value() {
    const auto bytes = name();
    if (!bytes) return false;
    add({.kind = ScannedNode::Kind::name, .text = *bytes});
    return true;
  }

  // A plain decimal: sign, digits, at most one point; "N G R" is a reference.
  bool number() {
    const std::size_t from = at_;
    if (peek() == '+' || peek() == '-') ++at_;
    std::size_t digits = 0;
    bool point = false;
    while (!token_ends()) {
      const char c = text_[at_];
      if (c == '.' && !point) point = true;
      else if (is_digit(c)) ++digits;
      else return false;
      ++at_;
    }
    if (digits == 0 || digits > 18) return false;
    const std::string_view token = text_.substr(from, at_ - from);
    if (point) {
      char buffer[24];
      std::memcpy(buffer, token.data(), token.size());
      buffer[token.size()] = '\0';
      add({.kind = ScannedNode::Kind::real, .real = std::strtod(buffer, nullptr)});
      return true;
    }
    std::int64_t v = 0;
    for (char c : token)
      if (is_digit(c)) v = v * 10 + (c - '0');
    if (token.front() == '-') v = -v;
    if (!reference(token, v)) add({.kind = ScannedNode::Kind::integer, .integer = v});
    return true;
  }

  // After an integer: " gen R" makes it a reference.
  bool reference(std::string_view token, std::int64_t num) {
    const std::size_t from = at_;
    if (!is_digit(token.front()) || num <= 0 || num > 0x7FFFFFFF) return false;
    std::optional<std::int64_t> gen;
    if (skip_white() && (gen = unsigned_integer()) && *gen <= 0xFFFF && token_ends() && skip_white() &&
        keyword("R")) {
      add({.kind = ScannedNode::Kind::reference, .integer = num, .gen = static_cast<std::uint16_t>(*gen)});
      return true;
    }
    at_ = from;
    return false;
  }

  // Escapes the app's writer uses; octal codes, line continuations and bare
  // line breaks (which libqpdf rewrites) are left to libqpdf.
  bool literal_string() {
    const std::size_t from = ++at_;
    std::optional<std::string> decoded;
    for (;;) {
      if (at_end()) return false;
      const char c = text_[at_];
      if (c == ')') break;
      if (c == '(' || c == '\r' || c == '\n') return false;
      if (c != '\\') {
        if (decoded) *decoded += c;
        ++at_;
        continue;
      }
      if (at_ + 1 >= text_.size()) return false;
      char meant = 0;
      switch (text_[at_ + 1]) {
        case 'n': meant = '\n'; break;
        case 'r': meant = '\r'; break;
        case 't': meant = '\t'; break;
        case 'b': meant = '\b'; break;
        case 'f': meant = '\f'; break;
        case '(': case ')': case '\\': meant = text_[at_ + 1]; break;
        default: return false;
      }
      if (!decoded) decoded = std::string(text_.substr(from, at_ - from));
      *decoded += meant;
      at_ += 2;
    }
    const std::string_view raw = text_.substr(from, at_ - from);
    ++at_;
    add({.kind = ScannedNode::Kind::string, .text = decoded ? keep(std::move(*decoded)) : raw});
    return true;
  }

  // Whole bytes only: white space or an odd digit count is left to libqpdf.
  bool hex_string() {
    ++at_;
    std::string bytes;
    for (;;) {
      if (at_ + 1 >= text_.size()) return false;
      if (text_[at_] == '>') break;
      const int high = hex_value(text_[at_]), low = hex_value(text_[at_ + 1]);
      if (high < 0 || low < 0) return false;
      bytes += static_cast<char>(high * 16 + low);
      at_ += 2;
    }
    ++at_;
    add({.kind = ScannedNode::Kind::string, .text = keep(std::move(bytes))});
    return true;
  }

  std::string_view keep(std::string bytes) { return out_.decoded.emplace_back(std::move(bytes)); }

  // Children are gathered on a stack of their own while nested values are
  // read, then moved into place so each container's children stand together.
  bool array(int depth) {
    ++at_;
    const std::uint32_t node = add({.kind = ScannedNode::Kind::array});
    const std::size_t mark = item_stack_.size();
    for (;;) {
      skip_white();
      if (peek() == ']') break;
      const std::uint32_t item = static_cast<std::uint32_t>(out_.nodes.size());
      if (!value(depth + 1)) return false;
      item_stack_.push_back(item);
    }
    ++at_;
    ScannedNode& n = out_.nodes[node];
    n.first = static_cast<std::uint32_t>(out_.items.size());
    n.count = static_cast<std::uint32_t>(item_stack_.size() - mark);
    out_.items.insert(out_.items.end(), item_stack_.begin() + static_cast<std::ptrdiff_t>(mark), item_stack_.end());
    item_stack_.resize(mark);
    return true;
  }

  bool dictionary(int depth) {
    at_ += 2;
    const std::uint32_t node = add({.kind = ScannedNode::Kind::dictionary});
    const std::size_t mark = entry_stack_.size();
    for (;;) {
      skip_white();
      if (text_.substr(at_).starts_with(">>")) break;
      if (peek() != '/') return false;
      const auto key = name();
      if (!key || repeated(*key, mark)) return false;
      skip_white();
      const std::uint32_t value_node = static_cast<std::uint32_t>(out_.nodes.size());
      if (!value(depth + 1)) return false;
      entry_stack_.push_back({*key, value_node});
    }
    at_ += 2;
    ScannedNode& n = out_.nodes[node];
    n.first = static_cast<std::uint32_t>(out_.entries.size());
    n.count = static_cast<std::uint32_t>(entry_stack_.size() - mark);
    out_.entries.insert(out_.entries.end(), entry_stack_.begin() + static_cast<std::ptrdiff_t>(mark),
                        entry_stack_.end());
    entry_stack_.resize(mark);
    return true;
  }

  // libqpdf keeps the last of repeated keys; such a dictionary is its to read.
  bool repeated(std::string_view key, std::size_t mark) const {
    for (std::size_t i = mark; i < entry_stack_.size(); ++i)
      if (entry_stack_[i].key == key) return true;
    return false;
  }

  std::string_view text_;
  std::size_t at_;
  ScannedObject out_;
  std::vector<std::uint32_t> item_stack_;
  std::vector<ScannedEntry> entry_stack_;
};

}  // namespace

std::optional<std::uint32_t> ScannedObject::find(std::uint32_t node, std::string_view key) const {
  const ScannedNode& n = nodes[node];
  for (std::uint32_t i = n.first; i < n.first + n.count; ++i)
    if (entries[i].key == key) return entries[i].value;
  return std::nullopt;
}

namespace {
std::uint64_t id_key(ObjectId id) { return (std::uint64_t{id.num} << 16) | id.gen; }
}  // namespace

const ScannedObject& ScannedObjects::add(ObjectId id, ScannedObject object) {
  const ScannedObject& kept = objects_.emplace_back(std::move(object));
  by_id_.try_emplace(id_key(id), &kept);
  return kept;
}

const ScannedObject* ScannedObjects::find(ObjectId id) const {
  const auto found = by_id_.find(id_key(id));
  return found == by_id_.end() ? nullptr : found->second;
}

std::optional<ScannedObject> scan_dictionary_object(std::string_view file, std::uint64_t offset, ObjectId id) {
  if (offset >= file.size()) return std::nullopt;
  return Scanner(file, static_cast<std::size_t>(offset)).object(id);
}

}  // namespace velmo::markup
