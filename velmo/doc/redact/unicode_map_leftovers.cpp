/*
 * Takes the entries that spell a marked text out of the ToUnicode maps of a page's fonts. The
 * page's resources are walked down through its forms to the fonts, and each decoded map is edited
 * as text in two passes, bfchar first and bfrange on the result. A section is split into tokens,
 * the entries that stay are written back in their source spelling, and the bytes outside changed
 * sections are copied through. A stream is replaced only when an entry was changed, and the
 * caller's `seen` set spans the whole walk.
 */
#include "velmo/doc/redact/unicode_map_leftovers.h"

#include <qpdf/Buffer.hh>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "velmo/markup/pdfobj/qpdf_convert.h"
#include "velmo/pdf/redaction_check.h"
#include "velmo/text/utf8.h"

namespace velmo::doc::redact {

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The bytes of a hexadecimal string's digits (white space between them
// allowed, an odd last digit taken as followed by 0).
std::string hex_bytes(std::string_view digits) {
  std::string clean;
  // Dropping everything but hex digits leaves stoi with digit pairs it can always parse: `4 1 4`
  // becomes 4140 and gives the bytes 41 and 40.
  for (char c : digits)
    if (std::isxdigit(static_cast<unsigned char>(c))) clean += c;
  if (clean.size() % 2) clean += '0';
  std::string out;
  for (std::size_t i = 0; i < clean.size(); i += 2) out += static_cast<char>(std::stoi(clean.substr(i, 2), nullptr, 16));
  return out;
}

// Reads big-endian UTF-16 and joins a surrogate pair into one character: D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600. An odd last byte is ignored.
std::string utf16_text(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = (static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
      if (low >= 0xDC00 && low < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    text::append_utf8(out, unit);
  }
  return out;
}

// Comparing without white space finds a word that the map spells with gaps. Empty marks are
// skipped, since they would match every text and empty the map.
bool holds_marked(std::string_view utf16, const std::vector<std::string>& marked) {
  const std::string text = pdf::compact_text(utf16_text(utf16));
  return std::any_of(marked.begin(), marked.end(),
                     [&](const std::string& m) { return !m.empty() && text.find(m) != std::string::npos; });
}

// One token of a CMap section body: a hexadecimal string (its bytes), a
// bracket, or any other word.
struct Token {
  enum Kind { hex, open, close, word } kind;
  std::string text;  // bytes of a hex string, else the word itself
  // The token as it stood, angle brackets included, so that entries that stay keep their spelling.
  std::string source;
};

// Splits at white space, brackets and `<`, so entries written without gaps, as in <41><0041>,
// still give two tokens. Each branch moves `pos` on, which ends the loop on any input.
std::vector<Token> tokens_of(std::string_view body) {
  std::vector<Token> out;
  for (std::size_t pos = 0; pos < body.size();) {
    const char c = body[pos];
    if (is_space(c)) {
      ++pos;
    } else if (c == '<') {
      const std::size_t end = body.find('>', pos);
      const std::size_t stop = end == std::string_view::npos ? body.size() : end + 1;
      out.push_back({Token::hex, hex_bytes(body.substr(pos + 1, stop - pos - 2)), std::string(body.substr(pos, stop - pos))});
      pos = stop;
    } else if (c == '[' || c == ']') {
      out.push_back({c == '[' ? Token::open : Token::close, {}, std::string(1, c)});
      ++pos;
    } else {
      std::size_t end = pos;
      while (end < body.size() && !is_space(body[end]) && body[end] != '<' && body[end] != '[' && body[end] != ']') ++end;
      out.push_back({Token::word, std::string(body.substr(pos, end - pos)), std::string(body.substr(pos, end - pos))});
      pos = end;
    }
  }
  return out;
}

// Big-endian value: the bytes 01 and 02 give 0x0102. Beyond four bytes the leading ones are
// shifted out.
std::uint32_t code_of(std::string_view bytes) {
  std::uint32_t code = 0;
  for (unsigned char b : bytes) code = (code << 8) | b;
  return code;
}

// Whether any text of `<lo> <hi> <first>` holds a marked text: the texts
// count up in their last byte from `first`.
bool range_holds_marked(const Token& lo, const Token& hi, const Token& first, const std::vector<std::string>& marked) {
  const std::uint32_t from = code_of(lo.text), to = code_of(hi.text);
  if (first.text.empty() || to < from) return false;
  std::string text = first.text;
  // Only the last byte counts up, so the texts repeat after 256 steps and later codes need no
  // look. The bound also ends the loop when `to` is the largest 32-bit value, where `code <= to`
  // would hold forever.
  for (std::uint32_t code = from; code <= to && code - from < 256; ++code) {
    if (holds_marked(text, marked)) return true;
    text.back() = static_cast<char>(static_cast<unsigned char>(text.back()) + 1);
  }
  return false;
}

// The entries of a section body that stay, one a line; `kept` counts them.
std::string kept_chars(const std::vector<Token>& tokens, const std::vector<std::string>& marked, int& kept, bool& changed) {
  std::string out;
  // Tokens go in pairs of code and text. A text given as a word instead of a hexadecimal string is
  // kept unchecked.
  for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
    if (tokens[i + 1].kind == Token::hex && holds_marked(tokens[i + 1].text, marked)) {
      changed = true;
      continue;
    }
    out += tokens[i].source + ' ' + tokens[i + 1].source + '\n';
    ++kept;
  }
  return out;
}

// Handles both forms of entry. In `<lo> <hi> [list]` only the marked items are replaced; `<lo>
// <hi> <first>` goes as a whole when one of its texts is marked, so the range's other codes lose
// their text too.
std::string kept_ranges(const std::vector<Token>& tokens, const std::vector<std::string>& marked, int& kept, bool& changed) {
  std::string out;
  for (std::size_t i = 0; i + 2 < tokens.size();) {
    const Token& lo = tokens[i];
    const Token& hi = tokens[i + 1];
    if (tokens[i + 2].kind == Token::open) {
      std::string list;
      std::size_t j = i + 3;
      for (; j < tokens.size() && tokens[j].kind != Token::close; ++j) {
        // The item at place k belongs to code lo + k, so removing one would shift the later items
        // to wrong codes.
        const bool leaks = tokens[j].kind == Token::hex && holds_marked(tokens[j].text, marked);
        changed |= leaks;
        list += (list.empty() ? "" : " ") + (leaks ? std::string("<FFFD>") : tokens[j].source);
      }
      out += lo.source + ' ' + hi.source + " [" + list + "]\n";
      ++kept;
      i = j + 1;
      continue;
    }
    if (tokens[i + 2].kind == Token::hex && range_holds_marked(lo, hi, tokens[i + 2], marked)) {
      changed = true;
    } else {
      out += lo.source + ' ' + hi.source + ' ' + tokens[i + 2].source + '\n';
      ++kept;
    }
    i += 3;
  }
  return out;
}

// Rewrites every "n begin<kind> … end<kind>" section of `cmap` into `out`.
std::string rewrite_sections(std::string_view cmap, std::string_view kind, const std::vector<std::string>& marked,
                             bool& changed) {
  const std::string begin = "begin" + std::string(kind), end = "end" + std::string(kind);
  std::string out;
  // Input before `copied` has been dealt with. An unchanged section does not move it, so that
  // section goes out byte for byte with the next append.
  std::size_t copied = 0;
  for (std::size_t at = cmap.find(begin); at != std::string_view::npos; at = cmap.find(begin, at + begin.size())) {
    const std::size_t close = cmap.find(end, at + begin.size());
    if (close == std::string_view::npos) break;
    // The count before the keyword.
    std::size_t count_start = at;
    while (count_start > copied && is_space(cmap[count_start - 1])) --count_start;
    while (count_start > copied && std::isdigit(static_cast<unsigned char>(cmap[count_start - 1]))) --count_start;
    const std::vector<Token> tokens = tokens_of(cmap.substr(at + begin.size(), close - at - begin.size()));
    int kept = 0;
    bool section_changed = false;
    const std::string body = kind == "bfchar" ? kept_chars(tokens, marked, kept, section_changed)
                                              : kept_ranges(tokens, marked, kept, section_changed);
    if (section_changed) {
      changed = true;
      // Stops before the old count, because a new one is written: `3 beginbfchar` with one entry
      // dropped becomes `2 beginbfchar`.
      out.append(cmap.substr(copied, count_start - copied));
      out += std::to_string(kept) + ' ' + begin + '\n' + body + end;
      copied = close + end.size();
    }
    at = close;
  }
  out.append(cmap.substr(copied));
  return out;
}

std::string decoded(QPDFObjectHandle stream) { return markup::decoded_stream_text(stream); }

// Changes the stream in place, so fonts that share this map get the cleaned one as well. A map
// that is not a stream, such as a predefined name, has no entries to take out.
bool clean_font(QPDFObjectHandle font, const std::vector<std::string>& marked) {
  QPDFObjectHandle map = font.getKey("/ToUnicode");
  if (!map.isStream()) return false;
  auto cleaned = unicode_map_without(decoded(map), marked);
  if (!cleaned) return false;
  // The new bytes are plain text, so the old filter and its parameters are cleared; otherwise
  // readers would try to decode them.
  map.replaceStreamData(*cleaned, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  return true;
}

// A page's resources may stand on an ancestor in the page tree.
QPDFObjectHandle resources_of(QPDFObjectHandle owner) {
  // The depth limit ends the climb when /Parent links form a loop.
  for (int depth = 0; depth < 64 && owner.isDictionary(); ++depth, owner = owner.getKey("/Parent")) {
    QPDFObjectHandle resources = owner.getKey("/Resources");
    if (resources.isDictionary()) return resources;
  }
  return QPDFObjectHandle::newNull();
}

// Objects enter `seen` before they are worked on, which ends the recursion when indirect forms
// refer to each other in a circle. Direct objects have no number to remember and are looked at on
// each visit.
bool clean_resources(QPDFObjectHandle owner, const std::vector<std::string>& marked, std::set<QPDFObjGen>& seen) {
  QPDFObjectHandle resources = resources_of(owner);
  if (!resources.isDictionary()) return false;
  bool changed = false;
  QPDFObjectHandle fonts = resources.getKey("/Font");
  if (fonts.isDictionary())
    for (const std::string& key : fonts.getKeys()) {
      QPDFObjectHandle font = fonts.getKey(key);
      if (!font.isDictionary() || (font.isIndirect() && !seen.insert(font.getObjGen()).second)) continue;
      changed |= clean_font(font, marked);
    }
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (xobjects.isDictionary())
    for (const std::string& key : xobjects.getKeys()) {
      QPDFObjectHandle form = xobjects.getKey(key);
      if (!form.isStream() || (form.isIndirect() && !seen.insert(form.getObjGen()).second)) continue;
      QPDFObjectHandle dict = form.getDict();
      if (dict.getKey("/Subtype").isName() && dict.getKey("/Subtype").getName() == "/Form")
        changed |= clean_resources(dict, marked, seen);
    }
  return changed;
}

}  // namespace

// The second pass reads the first one's output, so both edits land in one text, and the shared
// flag is set if either pass changed something.
std::optional<std::string> unicode_map_without(std::string_view cmap, const std::vector<std::string>& marked) {
  bool changed = false;
  const std::string chars = rewrite_sections(cmap, "bfchar", marked, changed);
  std::string both = rewrite_sections(chars, "bfrange", marked, changed);
  if (!changed) return std::nullopt;
  return both;
}

// Keep one `seen` set to one `marked` list, since a font already in it is skipped whatever it was
// checked against. For a later page sharing a cleaned font the answer can be false, so join the
// answers over all pages.
bool clean_unicode_maps(QPDFObjectHandle page, const std::vector<std::string>& marked, std::set<QPDFObjGen>& seen) {
  if (marked.empty()) return false;
  return clean_resources(page, marked, seen);
}

}  // namespace velmo::doc::redact
