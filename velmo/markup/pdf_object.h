// The few PDF object kinds that annotation entries are built from, and their
// PDF syntax. Dictionaries keep their keys in insertion order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmo::markup {

struct PdfObject;

struct PdfName {
  std::string bytes;
  friend bool operator==(const PdfName&, const PdfName&) = default;
};
using PdfArray = std::vector<PdfObject>;
struct PdfDict {
  std::vector<std::pair<std::string, PdfObject>> entries;
  // Sets the key, appending it when new.
  void set(std::string_view key, PdfObject value);
  const PdfObject* find(std::string_view key) const;
};

struct PdfObject {
  // A real is single precision, as PDF readers hold them.
  std::variant<std::int64_t, float, PdfName, PdfArray, PdfDict> value;
};

// PDF syntax: 12, 0.5, /Name, [1 2], << /Type /Border /W 1 >>.
std::string pdf_syntax(const PdfObject& object);

}  // namespace velmo::markup
