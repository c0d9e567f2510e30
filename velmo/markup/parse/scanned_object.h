// Dictionary objects read straight from a file's bytes, without libqpdf.
// The app's own annotations are large (their private dictionary, measure and
// appearance entries) and libqpdf takes most of a drawing's read time to
// parse them; they are written in a narrow syntax, which this reads many
// times faster. Anything outside that syntax (comments, null, names with #
// escapes, octal escapes or line breaks in strings, repeated keys, streams)
// is not read here, and libqpdf reads the object as before, so a value read
// here is always the one libqpdf would give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velmo/markup/records.h"

namespace velmo::markup {

struct ScannedNode {
  enum class Kind : std::uint8_t { boolean, integer, real, name, string, array, dictionary, reference };
  Kind kind = Kind::integer;
  bool flag = false;      // a boolean's value; a string's bytes are decoded ones
  std::uint16_t gen = 0;  // a reference's generation
  // A container's first child and child count; a name's (without its slash)
  // or string's bytes, in the file or among the decoded bytes.
  std::uint32_t at = 0;
  std::uint32_t size = 0;
  union {
    std::int64_t integer = 0;  // an integer; a reference's object number
    double real;
  };
};

// The objects scanned from one file. Their values are kept together, so
// thousands of annotations cost few allocations; a reference between them
// is followed here, any other only by libqpdf.
class ScannedObjects {
 public:
  // Reads the dictionary of object `id` written at `offset` of `file` as
  // "num gen obj << … >> endobj": its node, or none (and nothing kept) when
  // anything there is outside the syntax read here. `file` must outlive this.
  std::optional<std::uint32_t> scan(std::string_view file, std::uint64_t offset, ObjectId id);

  // The dictionary node of a scanned object.
  std::optional<std::uint32_t> object(ObjectId id) const;
  const ScannedNode& node(std::uint32_t at) const { return nodes_[at]; }
  std::string_view text(const ScannedNode& n) const;
  // The value of a dictionary node's key, none when absent.
  std::optional<std::uint32_t> find(std::uint32_t dictionary, std::string_view key) const;
  // Item `index` of an array node, which has more than `index` items.
  std::uint32_t item(std::uint32_t array, std::uint32_t index) const { return items_[nodes_[array].at + index]; }
  bool empty() const { return by_id_.empty(); }

 private:
  friend class ObjectScanner;
  struct Entry {
    std::uint32_t key_at;  // in the file, without the slash
    std::uint32_t key_size;
    std::uint32_t value;
    std::uint32_t key_head;  // the key's first bytes, to pass over others quickly
  };
  static std::uint32_t key_head(std::string_view key);

  std::string_view file_;
  std::vector<ScannedNode> nodes_;
  std::vector<std::uint32_t> items_;
  std::vector<Entry> entries_;
  std::string decoded_;  // strings whose bytes differ from the file's
  std::unordered_map<std::uint64_t, std::uint32_t> by_id_;
  // Children of the containers being read, moved into place when each ends
  // so every container's children stand together.
  std::vector<std::uint32_t> item_stack_;
  std::vector<Entry> entry_stack_;
};

}  // namespace velmo::markup
