/*
 * Parses indirect objects straight from the file's bytes into flat vectors and looks values up in
 * them. scan() starts an ObjectScanner at an offset; it descends recursively, appends a node per
 * value, and gives each container a range in items_ or entries_. Names, keys and strings without
 * escapes stay as offsets into the file, so its bytes must outlive the scanned objects, while
 * decoded strings are gathered in decoded_. Syntax the scanner does not take fails the whole
 * object, and scan() then cuts the vectors back to their earlier sizes.
 */
#include "velmo/markup/parse/scanned_object.h"

#include <array>
#include <charconv>

namespace velmo::markup {

namespace {

// Deeper nesting than the app writes is left to libqpdf.
constexpr int max_depth = 16;

// What each byte is to the syntax, looked up once per byte read.
enum CharClass : std::uint8_t { regular = 0, white = 1, delimiter = 2 };

constexpr std::array<std::uint8_t, 256> char_classes = [] {
  std::array<std::uint8_t, 256> table{};
  // The length 6 is given because the literal ends in a NUL that counts as white space; without it
  // the view would stop short of that byte.
  for (unsigned char c : std::string_view(" \n\r\t\f\0", 6)) table[c] = white;
  for (unsigned char c : std::string_view("()<>[]{}/%")) table[c] = delimiter;
  return table;
}();

// The cast matters where char is signed: a byte such as 0xE9 would otherwise be a negative index.
bool is_white(char c) { return char_classes[static_cast<unsigned char>(c)] == white; }
bool ends_token(char c) { return char_classes[static_cast<unsigned char>(c)] != regular; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Reads one object into `out`, appending its values; on failure the caller
// takes them away again.
class ObjectScanner {
 public:
  // Copies the view held in file_, so scan() has to set file_ before it makes a scanner.
  ObjectScanner(ScannedObjects& out, std::size_t at) : out_(out), text_(out.file_), at_(at) {}

  // Accepts a header, one dictionary and endobj, as in "4 0 obj << /A 1 >> endobj". The dictionary
  // is the first node added, which lets scan() use the node count from before the call as the
  // object's index.
  bool object(ObjectId id) {
    if (!header(id)) return false;
    skip_white();
    if (!text_.substr(at_).starts_with("<<") || !value(0)) return false;
    skip_white();
    return keyword("endobj");
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[at_]; }
  // A token ends at white space, a delimiter or the end of the bytes.
  bool token_ends() const { return at_end() || ends_token(text_[at_]); }

  // Returns whether any white space was passed.
  bool skip_white() {
    const std::size_t from = at_;
    while (!at_end() && is_white(text_[at_])) ++at_;
    return at_ != from;
  }

  // Moves past the word even when the token goes on, as in "truex", so after a false result the
  // caller must fail or put at_ back.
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

  // Checks that the offset really leads to the object asked for. No white space is skipped first,
  // so at_ must stand on the first digit of the number.
  bool header(ObjectId id) {
    const auto num = unsigned_integer();
    if (!num || *num != id.num || !skip_white()) return false;
    const auto gen = unsigned_integer();
    if (!gen || *gen != id.gen || !skip_white()) return false;
    return keyword("obj");
  }

  // Gives an index and not a reference, because a later push_back may move the nodes.
  std::uint32_t add(ScannedNode node) {
    out_.nodes_.push_back(node);
    return static_cast<std::uint32_t>(out_.nodes_.size() - 1);
  }

  // Bytes of the file, by where they are; offsets past 32 bits are not read here.
  std::optional<std::uint32_t> file_offset(std::string_view bytes) const {
    // The pointer difference is only valid for a view cut from text_.
    const std::size_t at = static_cast<std::size_t>(bytes.data() - text_.data());
    if (at > 0xFFFFFFFFu || bytes.size() > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(at);
  }

  bool text_node(ScannedNode::Kind kind, std::string_view bytes) {
    const auto at = file_offset(bytes);
    if (!at) return false;
    add({.kind = kind, .at = *at, .size = static_cast<std::uint32_t>(bytes.size())});
    return true;
  }

  bool decoded_string(const std::string& bytes) {
    if (out_.decoded_.size() + bytes.size() > 0xFFFFFFFFu) return false;
    // The flag tells text() to read from decoded_ and not from the file. The offset is taken
    // before the bytes are appended: with 10 bytes already there, a 3-byte string gets at 10 and
    // size 3.
    add({.kind = ScannedNode::Kind::string, .flag = true, .at = static_cast<std::uint32_t>(out_.decoded_.size()),
         .size = static_cast<std::uint32_t>(bytes.size())});
    out_.decoded_ += bytes;
    return true;
  }

  bool value(int depth) {
    // Bounds the recursion. The object's own dictionary is at depth 0 and its values at 1, so any
    // value at depth 17, even a plain number, fails the scan.
    if (depth > max_depth || at_end()) return false;
    const char c = text_[at_];
    // Has to come before the test for a single '<', or a dictionary would be taken for a hex
    // string.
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
    // Called with at_ on the slash, which the returned view leaves out. A slash with nothing after
    // it fails below.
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
    return bytes && text_node(ScannedNode::Kind::name, *bytes);
  }

  // A plain decimal: sign, digits, at most one point; "N G R" is a reference.
  bool number() {
    const std::size_t from = at_;
    if (peek() == '+' || peek() == '-') ++at_;
    std::size_t digits = 0;
    bool point = false;
    while (!token_ends()) {
      const char c = text_[at_];
      // A second point falls through to the last branch and fails, as does a sign inside the
      // token, so "1.2.3" and "1-2" are refused.
      if (c == '.' && !point) point = true;
      else if (is_digit(c)) ++digits;
      else return false;
      ++at_;
    }
    // Counts digits on both sides of the point. Tokens such as "-" or "." have none, and 18 digits
    // fit in 64 signed bits.
    if (digits == 0 || digits > 18) return false;
    const std::string_view token = text_.substr(from, at_ - from);
    if (point) {
      // Correctly rounded, as libqpdf's reading of the text is.
      const std::string_view digits_text = token.front() == '+' ? token.substr(1) : token;
      double v = 0;
      // from_chars takes no leading plus, hence the cut above, and the end pointer is checked so
      // that the whole token must be used.
      const auto read = std::from_chars(digits_text.data(), digits_text.data() + digits_text.size(), v);
      if (read.ec != std::errc() || read.ptr != digits_text.data() + digits_text.size()) return false;
      ScannedNode real{.kind = ScannedNode::Kind::real};
      real.real = v;
      add(real);
      return true;
    }
    std::int64_t v = 0;
    for (char c : token)
      if (is_digit(c)) v = v * 10 + (c - '0');
    if (token.front() == '-') v = -v;
    // The reference is tried first because "5 0 R" begins just like the integer 5. When it fails,
    // at_ is back behind the token.
    if (!reference(token, v)) add({.kind = ScannedNode::Kind::integer, .integer = v});
    return true;
  }

  // After an integer: " gen R" makes it a reference.
  bool reference(std::string_view token, std::int64_t num) {
    const std::size_t from = at_;
    // A signed number cannot name an object. The upper limit lets getObjGen() cast the number to
    // int.
    if (!is_digit(token.front()) || num <= 0 || num > 0x7FFFFFFF) return false;
    std::optional<std::int64_t> gen;
    if (skip_white() && (gen = unsigned_integer()) && *gen <= 0xFFFF && token_ends() && skip_white() &&
        keyword("R")) {
      add({.kind = ScannedNode::Kind::reference, .gen = static_cast<std::uint16_t>(*gen), .integer = num});
      return true;
    }
    // In "[5 0 7]" the 0 is read as a possible generation, but 7 is not R, so at_ returns to just
    // after the 5 and the 0 is read again as its own item.
    at_ = from;
    return false;
  }

  // Escapes the app's writer uses; octal codes, line continuations and bare
  // line breaks (which libqpdf rewrites) are left to libqpdf.
  bool literal_string() {
    const std::size_t from = ++at_;
    // Stays unset until the first escape, so a string without escapes is stored as a place in the
    // file and not copied.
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
      // The first escape copies everything before it. For "(a\)b)" decoded starts as "a", gains
      // ")" here and "b" in the branch above, and ends as "a)b".
      if (!decoded) decoded = std::string(text_.substr(from, at_ - from));
      *decoded += meant;
      // Passes the escaped character too, so an escaped parenthesis does not end the string.
      at_ += 2;
    }
    const std::string_view raw = text_.substr(from, at_ - from);
    ++at_;
    return decoded ? decoded_string(*decoded) : text_node(ScannedNode::Kind::string, raw);
  }

  // Whole bytes only: white space or an odd digit count is left to libqpdf.
  bool hex_string() {
    ++at_;
    std::string bytes;
    for (;;) {
      if (at_ + 1 >= text_.size()) return false;
      if (text_[at_] == '>') break;
      // With an odd number of digits the closing '>' lands in the low place, where hex_value()
      // gives -1 and the string fails. "<4A6f>" gives 4 * 16 + 10 = 74 and 6 * 16 + 15 = 111, the
      // bytes "Jo".
      const int high = hex_value(text_[at_]), low = hex_value(text_[at_ + 1]);
      if (high < 0 || low < 0) return false;
      bytes += static_cast<char>(high * 16 + low);
      at_ += 2;
    }
    ++at_;
    return decoded_string(bytes);
  }

  // Children are gathered on a stack of their own while nested values are
  // read, then moved into place so each container's children stand together.
  bool array(int depth) {
    ++at_;
    const std::uint32_t node = add({.kind = ScannedNode::Kind::array});
    auto& stack = out_.item_stack_;
    // Nested arrays share this stack, each using only what lies above its own mark. For "[1 [2 3]
    // 4]" the nodes are 0 to 5 in reading order; the inner array places 3, 4 first, then the outer
    // places 1, 2, 5, so items_ gains 3, 4, 1, 2, 5.
    const std::size_t mark = stack.size();
    for (;;) {
      skip_white();
      if (peek() == ']') break;
      // A value adds its own node before those of its children, so the count now is the index the
      // item will have.
      const std::uint32_t item = static_cast<std::uint32_t>(out_.nodes_.size());
      if (!value(depth + 1)) return false;
      stack.push_back(item);
    }
    ++at_;
    place_children(node, stack, mark, out_.items_);
    return true;
  }

  // Moves a container's children from the stack, above `mark`, into place.
  template <class Child>
  void place_children(std::uint32_t node, std::vector<Child>& stack, std::size_t mark, std::vector<Child>& into) {
    // Taken only now that the children are read, since adding them could have moved the nodes and
    // left the reference dangling.
    ScannedNode& n = out_.nodes_[node];
    n.at = static_cast<std::uint32_t>(into.size());
    n.size = static_cast<std::uint32_t>(stack.size() - mark);
    into.insert(into.end(), stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    stack.resize(mark);
  }

  bool dictionary(int depth) {
    at_ += 2;
    const std::uint32_t node = add({.kind = ScannedNode::Kind::dictionary});
    auto& stack = out_.entry_stack_;
    const std::size_t mark = stack.size();
    for (;;) {
      skip_white();
      if (text_.substr(at_).starts_with(">>")) break;
      if (peek() != '/') return false;
      const auto key = name();
      // Only keys above the mark are compared, so a nested dictionary may use a key that an outer
      // one also has.
      if (!key || repeated(*key, mark)) return false;
      const auto key_at = file_offset(*key);
      if (!key_at) return false;
      skip_white();
      const std::uint32_t value_node = static_cast<std::uint32_t>(out_.nodes_.size());
      if (!value(depth + 1)) return false;
      stack.push_back({*key_at, static_cast<std::uint32_t>(key->size()), value_node, ScannedObjects::key_head(*key)});
    }
    at_ += 2;
    place_children(node, stack, mark, out_.entries_);
    return true;
  }

  // libqpdf keeps the last of repeated keys; such a dictionary is its to read.
  bool repeated(std::string_view key, std::size_t mark) const {
    const auto& stack = out_.entry_stack_;
    for (std::size_t i = mark; i < stack.size(); ++i)
      if (text_.substr(stack[i].key_at, stack[i].key_size) == key) return true;
    return false;
  }

  ScannedObjects& out_;
  std::string_view text_;
  std::size_t at_;
};


namespace {
// Puts the generation in the low 16 bits: object 5 gives 327680 with generation 0 and 327681 with
// generation 1.
std::uint64_t id_key(ObjectId id) { return (std::uint64_t{id.num} << 16) | id.gen; }
}  // namespace

std::optional<std::uint32_t> ScannedObjects::scan(std::string_view file, std::uint64_t offset, ObjectId id) {
  // An object already scanned is returned as it is, without a look at the file or offset.
  if (const auto known = object(id)) return known;
  if (offset >= file.size()) return std::nullopt;
  if (file_.empty()) file_ = file;
  // Compares where the bytes are, not what they hold, because stored offsets count from the first
  // file's start. An equal copy elsewhere in memory is refused.
  if (file.data() != file_.data()) return std::nullopt;  // one file's objects only
  const std::size_t nodes = nodes_.size(), items = items_.size(), entries = entries_.size(),
                    decoded = decoded_.size();
  if (ObjectScanner(*this, static_cast<std::size_t>(offset)).object(id)) {
    // Entered only after success, so a failed object stays unknown to object() and may be tried
    // again.
    by_id_.emplace(id_key(id), static_cast<std::uint32_t>(nodes));
    return static_cast<std::uint32_t>(nodes);
  }
  // Removes what the failed scan appended; objects scanned earlier lie below these sizes and keep
  // their indexes.
  nodes_.resize(nodes);
  items_.resize(items);
  entries_.resize(entries);
  decoded_.resize(decoded);
  // A failure inside a container leaves its children on the stacks. After a success they are
  // already empty, since each container cuts back to its mark.
  item_stack_.clear();
  entry_stack_.clear();
  return std::nullopt;
}

std::optional<std::uint32_t> ScannedObjects::object(ObjectId id) const {
  const auto found = by_id_.find(id_key(id));
  if (found == by_id_.end()) return std::nullopt;
  return found->second;
}

std::uint32_t ScannedObjects::key_head(std::string_view key) {
  std::uint32_t head = 0;
  // Packs up to four bytes, the first one lowest: "AP" gives 0x41 | 0x50 << 8 = 0x5041. The
  // unsigned cast keeps a high byte from spreading its sign over the others.
  for (std::size_t i = 0; i < key.size() && i < 4; ++i) head |= std::uint32_t{static_cast<unsigned char>(key[i])} << (8 * i);
  return head;
}

std::string_view ScannedObjects::text(const ScannedNode& n) const {
  // The kind is tested as well because in a boolean node the flag is the value itself.
  return n.flag && n.kind == ScannedNode::Kind::string ? std::string_view(decoded_).substr(n.at, n.size)
                                                       : file_.substr(n.at, n.size);
}

// The node must be a dictionary, since at and size mean a range of entries_ only there; getKey()
// checks this first. The head and size turn away most other keys before any file bytes are
// compared, and as the scanner refuses repeated keys, the first match is the only one.
std::optional<std::uint32_t> ScannedObjects::find(std::uint32_t dictionary, std::string_view key) const {
  const ScannedNode& n = nodes_[dictionary];
  const std::uint32_t head = key_head(key);
  for (std::uint32_t i = n.at; i < n.at + n.size; ++i) {
    const Entry& e = entries_[i];
    if (e.key_head == head && e.key_size == key.size() && file_.substr(e.key_at, key.size()) == key)
      return e.value;
  }
  return std::nullopt;
}

}  // namespace velmo::markup
