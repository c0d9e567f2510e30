// The PDF object values that updates are built from, and their file syntax.
// Dictionaries keep their keys in insertion order so the same objects always
// give the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velmo/markup/records.h"

namespace velmo::markup {

struct PdfObject;

struct PdfNull {
  friend bool operator==(const PdfNull&, const PdfNull&) = default;
};
struct PdfName {
  std::string bytes;  // without the slash
  friend bool operator==(const PdfName&, const PdfName&) = default;
};
struct PdfString {
  std::string bytes;
  bool hex = false;  // written <..> instead of (..)
  friend bool operator==(const PdfString&, const PdfString&) = default;
};
// A real as the file wrote it. Values the app reads and writes back unchanged
// keep their own digits: through single precision 841.889763779528 would
// come back as 841.8898 and move the page box or a map's control points.
struct PdfSourceReal {
  std::string text;  // a plain decimal: optional sign, digits, at most one point
  friend bool operator==(const PdfSourceReal&, const PdfSourceReal&) = default;
};
struct PdfRef {
  ObjectId id;
  friend bool operator==(const PdfRef&, const PdfRef&) = default;
};
using PdfArray = std::vector<PdfObject>;
struct PdfDict {
  std::vector<std::pair<std::string, PdfObject>> entries;
  // Replaces the value in its place, or appends the key when new.
  void set(std::string_view key, PdfObject value);
  void remove(std::string_view key);
  const PdfObject* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  friend bool operator==(const PdfDict&, const PdfDict&);
};
struct PdfStream {
  PdfDict dict;
  std::string data;  // written unchanged, no filter
  friend bool operator==(const PdfStream&, const PdfStream&) = default;
};

struct PdfObject {
  // A real the app makes is single precision, as PDF readers hold them.
  std::variant<PdfNull, bool, std::int64_t, float, PdfName, PdfString, PdfArray, PdfDict,
               PdfStream, PdfRef, PdfSourceReal>
      value;

  PdfObject() = default;
  template <typename T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, PdfObject> &&
             std::is_constructible_v<decltype(value), T &&>)
  PdfObject(T&& v) : value(std::forward<T>(v)) {}
  PdfObject(int v) : value(std::int64_t{v}) {}

  template <typename T>
  const T* get() const { return std::get_if<T>(&value); }
  template <typename T>
  T* get() { return std::get_if<T>(&value); }
  friend bool operator==(const PdfObject&, const PdfObject&) = default;
};

inline PdfObject pdf_name(std::string_view bytes) { return PdfName{std::string(bytes)}; }
inline PdfObject pdf_ref(ObjectId id) { return PdfRef{id}; }
// The text when it is a plain decimal number (-12, .5, 841.91998, 5.), kept
// as written; otherwise its single-precision value.
PdfObject pdf_source_real(std::string_view text);
// The value of an integer or a real; none for any other object.
std::optional<double> pdf_number_value(const PdfObject& object);

// Appends the file syntax of one value: <</Type /Annot/F 4>>, [0 0 612 792], 12 0 R.
void serialize_pdf_object(std::string& out, const PdfObject& object);
// "12 0 obj\n" + the value + "\nendobj\n".
void write_indirect_object(std::string& out, ObjectId id, const PdfObject& object);
// The syntax of one value as a text.
std::string pdf_syntax(const PdfObject& object);

// An integer when whole and below 10^15 in magnitude, else a single-precision
// real; non-finite values are the integer 0. Callers round first.
PdfObject pdf_number(double value);
// A literal string when all ASCII, else UTF-16BE with a byte-order mark in
// hexadecimal form.
PdfObject pdf_text_string(std::string_view utf8);
// "2024-05-01T09:30:00+10:00" → "D:20240501093000+10'00'".
std::string pdf_date(std::string_view timestamp);

}  // namespace velmo::markup
