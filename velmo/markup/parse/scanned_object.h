// A dictionary object read straight from a file's bytes, without libqpdf.
// The app's own annotations are large (their private dictionary, measure and
// appearance entries) and libqpdf takes most of a drawing's read time to
// parse them; they are written in a narrow syntax, which this reads many
// times faster. Anything outside that syntax (comments, null, names with #
// escapes, octal escapes or line breaks in strings, repeated keys, streams)
// is not read here, and libqpdf reads the object as before, so a value read
// here is always the one libqpdf would give.
#pragma once

#include <cstdint>
#include <deque>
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
  bool flag = false;          // boolean
  std::int64_t integer = 0;   // integer; a reference's object number
  std::uint16_t gen = 0;      // a reference's generation
  double real = 0;            // real
  std::string_view text;      // a name without its slash, a string's bytes
  std::uint32_t first = 0;    // array: first item in `items`; dictionary: first entry
  std::uint32_t count = 0;
};

struct ScannedEntry {
  std::string_view key;  // without the slash
  std::uint32_t value = 0;
};

struct ScannedObject {
  ScannedObject() = default;
  // A copy would point into the other's decoded strings.
  ScannedObject(const ScannedObject&) = delete;
  ScannedObject& operator=(const ScannedObject&) = delete;
  ScannedObject(ScannedObject&&) = default;
  ScannedObject& operator=(ScannedObject&&) = default;

  std::vector<ScannedNode> nodes;  // the dictionary itself first
  std::vector<std::uint32_t> items;
  std::vector<ScannedEntry> entries;
  // Strings whose bytes differ from the file's (escapes, hexadecimal); a
  // deque, so the views into it stay put.
  std::deque<std::string> decoded;

  // The value of a dictionary node's key, none when absent.
  std::optional<std::uint32_t> find(std::uint32_t node, std::string_view key) const;
};

// The objects scanned from one file, by number; a reference between them is
// followed here, any other only by libqpdf.
class ScannedObjects {
 public:
  const ScannedObject& add(ObjectId id, ScannedObject object);
  const ScannedObject* find(ObjectId id) const;
  bool empty() const { return objects_.empty(); }

 private:
  std::deque<ScannedObject> objects_;  // a deque, so they stay put
  std::unordered_map<std::uint64_t, const ScannedObject*> by_id_;
};

// The dictionary of object `id` written at `offset` of `file` as
// "num gen obj << … >> endobj"; none when anything there is outside the
// syntax read here. The views point into `file`, which must outlive them.
std::optional<ScannedObject> scan_dictionary_object(std::string_view file, std::uint64_t offset, ObjectId id);

}  // namespace velmo::markup
