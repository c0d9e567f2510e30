/*
 * Turns loosely typed PDF values into checked C++ values: numbers, rectangles, UTF-8 text and
 * drawing scales. The public readers first resolve the value, then test its type, and give none
 * when it doesn't fit. read_measure_scale builds on the others: it takes the scale from the number
 * format and the label from the ratio text, with the unit and length parsers of the unnamed
 * namespace doing the conversion to millimetres. No state is kept between calls.
 */
#include "velmo/markup/parse/object_readers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "velmo/text/utf8.h"

namespace velmo::markup {

namespace {

// libqpdf's dictionary keys include the slash, so the readers that take a key expect it without
// one: "BS", not "/BS".
std::string key_name(std::string_view key) {
  std::string name = "/";
  name += key;
  return name;
}

// PDFDocEncoding 0x18-0x1F and 0x80-0xA0; 0 marks a byte with no character.
constexpr char32_t pdfdoc_low[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char32_t pdfdoc_high[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0, 0x20AC};

// Gives 0 for a byte to be dropped, which decode_pdf_text relies on. The order of the range tests
// keeps both table indexes in bounds: 0x80 reads slot 0 of the high table and 0xA0 its last slot,
// 32. Above that a byte is its own code point, so 0xE9 is é.
char32_t pdfdoc_char(unsigned char b) {
  if (b == 0x09 || b == 0x0A || b == 0x0D) return b;
  if (b < 0x18) return 0;
  if (b < 0x20) return pdfdoc_low[b - 0x18];
  if (b < 0x7F) return b;
  if (b == 0x7F) return 0;
  if (b <= 0xA0) return pdfdoc_high[b - 0x80];
  if (b == 0xAD) return 0;
  return b;
}

// Expects the bytes after the byte-order mark. An odd length or an unpaired surrogate refuses the
// whole text instead of replacing a character.
std::optional<std::string> decode_utf16be(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (i + 3 >= bytes.size()) return std::nullopt;
      const char32_t low = (static_cast<unsigned char>(bytes[i + 2]) << 8) |
                           static_cast<unsigned char>(bytes[i + 3]);
      if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low surrogate, on top of the loop's own step past the high one.
      i += 2;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      return std::nullopt;
    }
    text::append_utf8(out, unit);
  }
  return out;
}

std::string utf8_with_replacements(std::string_view bytes) {
  std::string out;
  // The loop has no step of its own: the call moves pos past what it read.
  for (std::size_t pos = 0; pos < bytes.size();)
    text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view text) { return text::trim_unicode_white_space(text); }

// Millimetres of a unit name after trimming, dropping full stops at the end
// and lower-casing; none for an unknown name.
std::optional<double> unit_millimetres(std::string_view name) {
  std::string_view t = trim(name);
  while (!t.empty() && t.back() == '.') t.remove_suffix(1);
  const std::string unit = ascii_lower(t);
  struct Unit {
    // Slots a unit doesn't fill are null, and the lookup has to skip them before comparing.
    const char* names[5];
    double mm;
  };
  static constexpr Unit units[] = {
      {{"mm", "millimetre", "millimeter", "millimetres", "millimeters"}, 1},
      {{"cm"}, 10},
      {{"m", "metre", "meter", "metres", "meters"}, 1000},
      {{"km"}, 1'000'000},
      {{"in", "inch", "inches", "\""}, 25.4},
      {{"ft", "foot", "feet", "'"}, 304.8},
      {{"yd", "yard", "yards"}, 914.4},
      {{"mi", "mile", "miles"}, 1'609'344},
      {{"pt", "point", "points"}, 25.4 / 72},
  };
  for (const Unit& u : units)
    for (const char* n : u.names)
      if (n && unit == n) return u.mm;
  return std::nullopt;
}

// Accepts digits with at most one dot, so signs, exponents and a lone "." give none. The check
// comes first because strtod alone would accept a valid beginning and ignore the rest.
std::optional<double> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool dot = false, digit = false;
  for (char c : text) {
    if (c == '.') {
      if (dot) return std::nullopt;
      dot = true;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  return std::strtod(std::string(text).c_str(), nullptr);
}

// "1/4 in", "100 mm", "1 ft" → millimetres.
std::optional<double> parse_length(std::string_view text) {
  text = trim(text);
  // Everything up to the first character that is not a digit, space, dot or slash is the number,
  // and the rest is the unit. "1/4 in" gives 0.25 × 25.4 = 6.35. A mixed number such as "1 1/2 in"
  // gives none, because "1 1" is not a decimal.
  std::size_t end = 0;
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                               text[end] == ' ' || text[end] == '.' || text[end] == '/'))
    ++end;
  const std::string_view number = trim(text.substr(0, end));
  std::optional<double> value;
  if (const auto slash = number.find('/'); slash != std::string_view::npos) {
    const auto n = parse_decimal(trim(number.substr(0, slash)));
    const auto d = parse_decimal(trim(number.substr(slash + 1)));
    // A zero denominator leaves the value empty, so the length is refused below.
    if (n && d && *d != 0) value = *n / *d;
  } else {
    value = parse_decimal(number);
  }
  const auto mm = unit_millimetres(text.substr(end));
  if (!value || !mm) return std::nullopt;
  return *value * *mm;
}

// Divides the length on the right by the one on the left: "1/4 in = 1 ft" is 304.8 / 6.35 = 48, so
// "1:48". Gives none when the text can't be parsed or the ratio isn't whole, and the caller then
// shows the text as written.
std::optional<std::string> ratio_label(std::string_view r) {
  const auto eq = r.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const auto a = parse_length(r.substr(0, eq));
  const auto b = parse_length(r.substr(eq + 1));
  if (!a || !b || !(*a > 0)) return std::nullopt;
  const double ratio = *b / *a;
  const double n = std::round(ratio);
  if (!std::isfinite(ratio) || std::abs(ratio - n) > 0.000001) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "1:%.0f", n);
  return text;
}

// One point on paper is 25.4 / 72 mm, so 35.2778 mm per point is 1:100. A ratio within 0.2 percent
// of a whole number is shown whole, others with one decimal: 1 mm per point gives "1:2.8". The
// argument must be above zero, since the ratio is also a divisor.
std::string label_from_mm_per_pt(double mm_per_pt) {
  const double ratio = mm_per_pt / (25.4 / 72);
  const double n = std::round(ratio);
  char text[64];
  if (n >= 1 && std::abs(ratio - n) / ratio < 0.002)
    std::snprintf(text, sizeof text, "1:%.0f", n);
  else
    std::snprintf(text, sizeof text, "1:%.1f", ratio);
  return text;
}

}  // namespace

QPDFObjectHandle resolve_object(QPDFObjectHandle value) {
  if (!value.isInitialized() || value.isNull()) return QPDFObjectHandle::newNull();
  return value;
}

ReadValue resolve_object(ReadValue value) {
  if (!value.isInitialized() || value.isNull()) return ReadValue::null();
  return value;
}

std::optional<ReadValue> dict_entry_dict(ReadValue dict, std::string_view key) {
  dict = resolve_object(dict);
  if (!dict.isDictionary()) return std::nullopt;
  ReadValue entry = resolve_object(dict.getKey(key_name(key)));
  if (!entry.isDictionary()) return std::nullopt;
  return entry;
}

std::optional<QPDFObjectHandle> dict_entry_dict(QPDFObjectHandle dict, std::string_view key) {
  const auto entry = dict_entry_dict(ReadValue(std::move(dict)), key);
  if (!entry) return std::nullopt;
  return entry->qpdf();
}

std::optional<double> read_number(ReadValue value) {
  value = resolve_object(value);
  if (value.isInteger()) return static_cast<double>(value.getIntValue());
  if (value.isReal()) return value.getNumericValue();
  return std::nullopt;
}

std::optional<std::array<double, 4>> read_rect4(ReadValue value) {
  value = resolve_object(value);
  if (!value.isArray()) return std::nullopt;
  std::array<double, 4> rect{};
  std::size_t count = 0;
  for (ReadValue item : value.aitems()) {
    const auto number = read_number(item);
    if (!number) continue;
    // A fifth number refuses the rectangle and also keeps the write below inside the array.
    if (count == 4) return std::nullopt;
    rect[count++] = *number;
  }
  if (count != 4) return std::nullopt;
  return rect;
}

// Stricter than read_rect4, since skipping an element would shift the meaning of those after it.
// An empty array gives an empty list, which differs from none.
std::optional<std::vector<double>> read_annot_numbers(ReadValue dict, std::string_view key) {
  dict = resolve_object(dict);
  if (!dict.isDictionary()) return std::nullopt;
  ReadValue entry = resolve_object(dict.getKey(key_name(key)));
  if (!entry.isArray()) return std::nullopt;
  std::vector<double> numbers;
  numbers.reserve(static_cast<std::size_t>(entry.getArrayNItems()));
  for (ReadValue item : entry.aitems()) {
    const auto number = read_number(item);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::optional<std::string> decode_pdf_text(std::string_view bytes) {
  // The marks are tested first, because their bytes are also valid PDFDocEncoding characters and
  // would otherwise come out as text.
  if (bytes.starts_with("\xFE\xFF")) return decode_utf16be(bytes.substr(2));
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    if (!text::is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes)
    if (const char32_t u = pdfdoc_char(static_cast<unsigned char>(c))) text::append_utf8(out, u);
  return out;
}

std::optional<std::string> read_annot_name(ReadValue dict, std::string_view key) {
  dict = resolve_object(dict);
  if (!dict.isDictionary()) return std::nullopt;
  ReadValue entry = resolve_object(dict.getKey(key_name(key)));
  // libqpdf returns a name with its leading slash, which is cut off here.
  if (entry.isName()) return utf8_with_replacements(std::string_view(entry.getName()).substr(1));
  if (entry.isString()) return decode_pdf_text(entry.getStringValue());
  return std::nullopt;
}

std::optional<Scale> read_measure_scale(ReadValue measure) {
  measure = resolve_object(measure);
  if (!measure.isDictionary()) return std::nullopt;
  ReadValue subtype = resolve_object(measure.getKey("/Subtype"));
  // Only a Subtype that is a name other than RL refuses the measure; one without a Subtype is read
  // as rectilinear.
  if (subtype.isName() && subtype.getName() != "/RL") return std::nullopt;
  ReadValue formats = resolve_object(measure.getKey("/X"));
  if (!formats.isArray() || formats.getArrayNItems() < 1) return std::nullopt;
  ReadValue format = resolve_object(formats.getArrayItem(0));
  if (!format.isDictionary()) return std::nullopt;
  ReadValue c = format.getKey("/C");
  // The factor is not resolved first: it must stand directly in the number format, although the
  // format itself may be a reference.
  if (c.isIndirect() || !c.isNumber()) return std::nullopt;
  const auto unit = read_annot_name(format, "U");
  // read_annot_name also accepts names, so the type is checked again to let only a string count as
  // the unit.
  if (!unit || !resolve_object(format.getKey("/U")).isString()) return std::nullopt;
  const auto mm = unit_millimetres(*unit);
  if (!mm) return std::nullopt;
  // With C 0.1 and the unit ft this is 0.1 × 304.8 = 30.48 mm per point. The number is present
  // because isNumber was checked above.
  const double mm_per_pt = *read_number(c) * *mm;
  if (!std::isfinite(mm_per_pt) || !(mm_per_pt > 0)) return std::nullopt;

  Scale scale;
  scale.mmPerPt = mm_per_pt;
  const auto r = read_annot_name(measure, "R");
  // R affects only the label, never mmPerPt. A missing or blank R has the label worked out from
  // the factor.
  if (r && !trim(*r).empty())
    scale.label = ratio_label(*r).value_or(*r);
  else
    scale.label = label_from_mm_per_pt(mm_per_pt);
  return scale;
}

}  // namespace velmo::markup
