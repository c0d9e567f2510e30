/*
 * Turns a tree of PDF values into PDF syntax and keeps dictionaries as ordered lists of entries.
 * pdf_syntax starts an empty string and hands it to append, which picks the form for the held
 * value and calls itself for array items and dictionary values.
 */
#include "velmo/markup/pdf_object.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace velmo::markup {

namespace {

// Name bytes outside the regular printable characters are written #xx.
void append_name(std::string& out, std::string_view bytes) {
  out += '/';
  for (unsigned char c : bytes) {
    // The # itself is included because it starts an escape: A#B goes out as A#23B.
    const bool delimiter = std::string_view("()<>[]{}/%#").find(static_cast<char>(c)) != std::string_view::npos;
    if (c < 0x21 || c > 0x7E || delimiter)
      out += fmt::format("#{:02X}", c);
    else
      out += static_cast<char>(c);
  }
}

void append_real(std::string& out, float v) {
  // NaN and the infinities have no PDF spelling.
  if (!std::isfinite(v)) v = 0;
  char buffer[64];
  // PDF numbers have no exponent form.
  auto res = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  out.append(buffer, res.ptr);
}

void append(std::string& out, const PdfObject& object) {
  struct Writer {
    std::string& out;
    void operator()(std::int64_t v) { out += std::to_string(v); }
    void operator()(float v) { append_real(out, v); }
    void operator()(const PdfName& n) { append_name(out, n.bytes); }
    void operator()(const PdfArray& a) {
      out += '[';
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i > 0) out += ' ';
        append(out, a[i]);
      }
      out += ']';
    }
    void operator()(const PdfDict& d) {
      out += "<<";
      for (const auto& [key, value] : d.entries) {
        out += ' ';
        append_name(out, key);
        out += ' ';
        append(out, value);
      }
      out += " >>";
    }
  };
  std::visit(Writer{out}, object.value);
}

}  // namespace

void PdfDict::set(std::string_view key, PdfObject value) {
  for (auto& [k, v] : entries) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  // Reached only when no entry has the key, so set keeps keys unique.
  entries.emplace_back(std::string(key), std::move(value));
}

// The pointer leads into entries, so a later set that appends can invalidate it.
const PdfObject* PdfDict::find(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

std::string pdf_syntax(const PdfObject& object) {
  std::string out;
  append(out, object);
  return out;
}

}  // namespace velmo::markup
