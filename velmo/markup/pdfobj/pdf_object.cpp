/*
 * Serializes trees of PDF values into file syntax and makes such values from numbers, texts and
 * timestamps. serialize_pdf_object visits the held value with Writer, whose array, dictionary and
 * stream cases lead back to it for their children. Output is appended to the caller's string and
 * no offsets are recorded, so a caller that needs an object's position must take the string's size
 * before write_indirect_object.
 */
#include "velmo/markup/pdfobj/pdf_object.h"

#include <charconv>
#include <cmath>

#include "velmo/text/utf8.h"

namespace velmo::markup {

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

void append_hex_byte(std::string& out, unsigned char c) {
  out += hex_digits[c >> 4];
  out += hex_digits[c & 15];
}

// Narrower than PDF requires: a comma is written #2C, which a reader turns back into the same
// name.
bool kept_in_name(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("*+-.:@_").find(static_cast<char>(c)) != std::string_view::npos;
}

void append_name(std::string& out, std::string_view bytes) {
  out += '/';
  for (unsigned char c : bytes) {
    if (kept_in_name(c)) {
      out += static_cast<char>(c);
    } else {
      out += '#';
      append_hex_byte(out, c);
    }
  }
}

void append_integer(std::string& out, std::int64_t v) {
  char buffer[24];
  auto res = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, res.ptr);
}

// Shortest text that reads back as the same float, never with an exponent.
void append_real(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += '0';
    return;
  }
  // The shortest digits in scientific form ("1.5e+20"), laid out positionally:
  // the fixed form of to_chars would print every digit of the binary value.
  char buffer[64];
  auto res = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(res.ptr - buffer));
  const std::size_t e_pos = sci.find('e');
  const bool negative = sci.front() == '-';
  std::string digits;
  // Leaves the bare digits: -1.5e+20 gives 15.
  for (char c : sci.substr(negative ? 1 : 0, e_pos - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars accepts a minus but not a plus, so a plus is stepped over.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);
  // The decimal point goes after digit number exponent + 1.
  const int point = exponent + 1;
  std::string text;
  if (point <= 0) {
    // 0.00125 arrives as 1.25e-03: digits 125, exponent -3, point -2, so two zeros go in front of
    // the digits.
    text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // 1.5e+20 has point 21 and two digits, so 19 zeros follow.
    text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    text = digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
  }
  // Only text with a point is trimmed; otherwise 100 would shrink to 1.
  if (text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
  }
  // Decided before the sign is added, so negative zero is written 0.
  if (text == "0" || text.empty()) {
    out += '0';
    return;
  }
  if (negative) out += '-';
  out += text;
  // Digits alone are an integer to a reader, and one past 64 bits makes
  // libqpdf refuse the whole object: such a real keeps its point.
  if (std::fabs(v) >= 9.2233720368547758e18f && text.find('.') == std::string::npos) out += ".0";
}

void append_literal_string(std::string& out, std::string_view bytes) {
  out += '(';
  for (char c : bytes) {
    // A raw carriage return in a literal string reads back as a line feed, so line ends are
    // escaped. Other bytes, even zero, go out as they are.
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '(':
      case ')':
      case '\\':
        out += '\\';
        out += c;
        break;
      default: out += c;
    }
  }
  out += ')';
}

void append_hex_string(std::string& out, std::string_view bytes) {
  out += '<';
  for (unsigned char c : bytes) append_hex_byte(out, c);
  out += '>';
}

void append_dict(std::string& out, const PdfDict& dict) {
  out += "<<";
  for (const auto& [key, value] : dict.entries) {
    // No space is needed before the key, since its slash ends the token before it.
    append_name(out, key);
    out += ' ';
    serialize_pdf_object(out, value);
  }
  out += ">>";
}

struct Writer {
  std::string& out;
  void operator()(const PdfNull&) { out += "null"; }
  void operator()(bool v) { out += v ? "true" : "false"; }
  void operator()(std::int64_t v) { append_integer(out, v); }
  void operator()(float v) { append_real(out, v); }
  void operator()(const PdfName& n) { append_name(out, n.bytes); }
  void operator()(const PdfString& s) {
    if (s.hex)
      append_hex_string(out, s.bytes);
    else
      append_literal_string(out, s.bytes);
  }
  void operator()(const PdfArray& a) {
    out += '[';
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i > 0) out += ' ';
      serialize_pdf_object(out, a[i]);
    }
    out += ']';
  }
  void operator()(const PdfDict& d) { append_dict(out, d); }
  void operator()(const PdfStream& s) {
    // Copied because the caller's value is const. Setting Length replaces one already present, so
    // the written length agrees with the data; the line break before endstream is not counted in
    // it.
    PdfDict dict = s.dict;
    dict.set("Length", static_cast<std::int64_t>(s.data.size()));
    append_dict(out, dict);
    out += "\nstream\n";
    out += s.data;
    out += "\nendstream";
  }
  // Copied without a check: code that builds one directly must keep to the plain decimal form,
  // which pdf_source_real tests for.
  void operator()(const PdfSourceReal& r) { out += r.text; }
  void operator()(const PdfRef& r) {
    append_integer(out, r.id.num);
    out += ' ';
    append_integer(out, r.id.gen);
    out += " R";
  }
};

void append_utf16be(std::string& out, char16_t unit) {
  out += static_cast<char>(unit >> 8);
  out += static_cast<char>(unit & 0xFF);
}

}  // namespace

void PdfDict::set(std::string_view key, PdfObject value) {
  for (auto& [k, v] : entries) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  entries.emplace_back(std::string(key), std::move(value));
}

void PdfDict::remove(std::string_view key) {
  std::erase_if(entries, [&](const auto& entry) { return entry.first == key; });
}

// The pointer leads into entries, so it may not outlive a set that appends or a remove.
const PdfObject* PdfDict::find(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

// Order counts: the same keys and values in another order compare unequal.
bool operator==(const PdfDict& a, const PdfDict& b) { return a.entries == b.entries; }

void serialize_pdf_object(std::string& out, const PdfObject& object) {
  std::visit(Writer{out}, object.value);
}

void write_indirect_object(std::string& out, ObjectId id, const PdfObject& object) {
  append_integer(out, id.num);
  out += ' ';
  append_integer(out, id.gen);
  out += " obj\n";
  serialize_pdf_object(out, object);
  out += "\nendobj\n";
}

std::string pdf_syntax(const PdfObject& object) {
  std::string out;
  serialize_pdf_object(out, object);
  return out;
}

namespace {

// At least one digit is required, so an empty text, a lone sign or a lone point fails, while 5.
// and .5 pass. 1e5 fails at its e.
bool is_plain_decimal(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  bool digit = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

double decimal_value(std::string_view text) {
  // from_chars does not take a leading plus. When it finds no number it leaves v alone, so the
  // result is 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

}  // namespace

PdfObject pdf_source_real(std::string_view text) {
  if (is_plain_decimal(text)) return PdfSourceReal{std::string(text)};
  return static_cast<float>(decimal_value(text));
}

std::optional<double> pdf_number_value(const PdfObject& object) {
  if (const auto* i = object.get<std::int64_t>()) return static_cast<double>(*i);
  if (const auto* f = object.get<float>()) return *f;
  // Parsed in double precision, so 841.889763779528 keeps digits that the float form would lose.
  if (const auto* r = object.get<PdfSourceReal>()) return decimal_value(r->text);
  return std::nullopt;
}

PdfObject pdf_number(double value) {
  if (!std::isfinite(value)) return std::int64_t{0};
  // The bound is tested before the cast, because converting a double beyond the 64-bit range is
  // undefined. 3.0 becomes the integer 3, while 1e15 stays a real.
  if (value == std::trunc(value) && std::abs(value) < 1e15)
    return static_cast<std::int64_t>(value);
  return static_cast<float>(value);
}

PdfObject pdf_text_string(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 128;
  // An empty text also ends here and is written as ().
  if (ascii) return PdfString{std::string(utf8), false};
  std::string bytes = "\xFE\xFF";
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // The call moves pos forward; the loop has no other step.
    const char32_t c = text::next_code_point_or_replacement(utf8, pos);
    if (c > 0xFFFF) {
      // Code points past FFFF need a surrogate pair: 1F600 leaves F600, whose top bits give D83D
      // and low ten bits DE00.
      const char32_t v = c - 0x10000;
      append_utf16be(bytes, static_cast<char16_t>(0xD800 + (v >> 10)));
      append_utf16be(bytes, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      append_utf16be(bytes, static_cast<char16_t>(c));
    }
  }
  return PdfString{std::move(bytes), true};
}

std::string pdf_date(std::string_view timestamp) {
  std::string out = "D:";
  // The first 19 characters give 14 digits once the separators are dropped; a shorter text gives
  // fewer, so 2024-05-01 becomes D:20240501.
  for (char c : timestamp.substr(0, 19))
    if (c >= '0' && c <= '9') out += c;
  const std::size_t n = timestamp.size();
  // Zone positions are fixed: sign at 19, hours at 20, minutes at 23. The text must therefore have
  // whole seconds, and one that fits neither form gets no zone.
  if (n == 20 && timestamp[19] == 'Z') {
    out += 'Z';
  } else if (n >= 25) {
    out += timestamp[19];
    out += timestamp.substr(20, 2);
    out += '\'';
    out += timestamp.substr(23, 2);
    out += '\'';
  }
  return out;
}

}  // namespace velmo::markup
