/*
 * Reads a saved PDF back with libqpdf and counts what is left of marked content: objects whose
 * text holds a search form, form widgets that overlap given rectangles, and undrawn text on given
 * pages. Marked texts become needles in `search_forms`; each object is written out as text, made
 * valid UTF-8 and folded the way the needles were before the two are compared. Each count opens
 * its own QPDF over the caller's bytes, answers 0 at once when it has nothing to look for, and
 * turns a thrown exception into error text.
 */
#include "velmo/pdf/object_scan.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "velmo/markup/pdfobj/deflated_bytes.h"
#include "velmo/pdf/redaction_check.h"
#include "velmo/pdf/resource_use.h"
#include "velmo/text/utf8.h"

namespace velmo::pdf {

namespace {

// Lower case for ASCII letters; other characters as they are, so needles and
// texts go through the same folding.
std::string lower_compact(std::string_view text) {
  std::string out = compact_text(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Stream data can be any bytes, so what does not decode as UTF-8 is replaced here and the folding
// that follows gets well-formed text.
std::string valid_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  return out;
}

// Turns each run of Unicode white space into one space and drops it at both ends: "  a \n b "
// gives "a b". The bytes of a word are copied unchanged, so malformed input is not repaired here.
std::string words_joined(std::string_view text) {
  std::string out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += word;
    word.clear();
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = text::next_code_point_or_replacement(text, pos);
    if (text::is_unicode_white_space(c)) flush();
    else word.append(text.substr(start, pos - start));
  }
  // The last word has no white space after it that would have flushed it.
  flush();
  return out;
}

// Counts characters, not bytes: "é" is two bytes in UTF-8 and counts as one. The decoder moves
// `pos` forward itself, so the loop header only counts.
std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) (void)text::next_code_point_or_replacement(text, pos);
  return n;
}

bool is_name(QPDFObjectHandle dict, const char* key, const char* name) {
  if (!dict.isDictionary() || !dict.hasKey(key)) return false;
  QPDFObjectHandle value = dict.getKey(key);
  return value.isName() && value.getName() == name;
}

// Judged from the dictionary alone, before any data is decoded. /Length1 and /Length2 are the
// section lengths that embedded Type 1 and TrueType programs carry; the last two subtypes mark CFF
// and OpenType fonts.
bool skipped_stream(QPDFObjectHandle dict) {
  return is_name(dict, "/Subtype", "/Image") || is_name(dict, "/Type", "/XRef") || dict.hasKey("/Length1") ||
         dict.hasKey("/Length2") || is_name(dict, "/Subtype", "/CIDFontType0C") ||
         is_name(dict, "/Subtype", "/OpenType");
}

std::string buffer_text(const std::shared_ptr<Buffer>& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Deflated bytes in a stream that names no filter: PDFium writes the XMP
// packet so (its compressed bytes, its /Filter dropped), and a reader that
// inflates them still finds the text.
bool looks_deflated(QPDFObjectHandle dict, const std::string& data) {
  return !dict.hasKey("/Filter") && markup::has_zlib_header(data);
}

// What was inflated before a fault is searched all the same.
std::string inflated(const std::string& data) { return markup::inflate_bytes(data).bytes; }

// The UTF-16 text strings held directly in `object` (in its arrays and
// dictionaries, not behind references), as UTF-8: PDF syntax shows them as
// hexadecimal digits of UTF-16, which no search form of a text matches.
// PDFium writes annotation texts so, and many producers titles and names.
void append_utf16_strings(QPDFObjectHandle object, std::string& out, int depth = 0) {
  // Limits the recursion through nested arrays and dictionaries; strings more than 32 levels below
  // the starting object are not collected.
  if (depth > 32) return;
  if (object.isString()) {
    const std::string bytes = object.getStringValue();
    // The two byte order marks, big-endian first. A string that starts with neither is left to the
    // PDF syntax its caller has already written out.
    if (bytes.size() >= 2 && ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE')))
      out += ' ' + object.getUTF8Value();
  } else if (object.isArray()) {
    // Referenced items are objects of the file in their own right and get their own turn in
    // `count_objects_with`. Following them here would credit one text to every object that points
    // to it.
    for (QPDFObjectHandle item : object.getArrayAsVector())
      if (!item.isIndirect()) append_utf16_strings(item, out, depth + 1);
  } else if (object.isDictionary()) {
    for (const std::string& key : object.getKeys()) {
      QPDFObjectHandle value = object.getKey(key);
      if (!value.isIndirect()) append_utf16_strings(value, out, depth + 1);
    }
  }
}

// A stream's decoded content (its raw content when it cannot be decoded)
// followed by its dictionary; any other object as PDF syntax. Either is
// followed by its UTF-16 text strings as text.
std::string object_text(QPDFObjectHandle object) {
  if (!object.isStream()) {
    std::string text = object.unparseResolved();
    append_utf16_strings(object, text);
    return text;
  }
  std::string data;
  try {
    // Undoes the general-purpose filters only, not image compression. When the data cannot be
    // decoded at this level libqpdf throws, and the raw bytes are searched instead.
    data = buffer_text(object.getStreamData(qpdf_dl_generalized));
  } catch (const std::exception&) {
    data = buffer_text(object.getRawStreamData());
  }
  // The inflated text is added after the data and does not replace it, so plain data that happens
  // to begin like a zlib header is still searched as it stands.
  if (looks_deflated(object.getDict(), data)) data += inflated(data);
  data += object.getDict().unparse();
  append_utf16_strings(object.getDict(), data);
  return data;
}

// `text` must already be in lower case: the needles' literal form and hexadecimal digits are, so
// digits the file wrote as "4A" match too. Needles whose `hex_normalised` is under 8 digits are
// sought only literally, as so few digits turn up by chance: "abc" gives just the 6 digits 616263.
bool hit(const std::string& text, const std::vector<SearchForms>& needles) {
  for (const SearchForms& n : needles) {
    if (text.find(n.compact_lower) != std::string::npos) return true;
    if (n.hex_normalised.size() >= 8 &&
        (text.find(n.hex_normalised) != std::string::npos || text.find(n.hex_compact) != std::string::npos))
      return true;
  }
  return false;
}

bool is_widget(QPDFObjectHandle object) { return is_name(object, "/Subtype", "/Widget"); }

// The comparisons are strict, so rectangles that merely share an edge do not overlap: one spanning
// 0 to 10 across and one spanning 10 to 20 fail at 10 > 10.
bool overlaps(const std::array<double, 4>& a, const std::vector<std::array<float, 4>>& boxes) {
  return std::any_of(boxes.begin(), boxes.end(), [&](const std::array<float, 4>& b) {
    return a[2] > b[0] && a[0] < b[2] && a[3] > b[1] && a[1] < b[3];
  });
}

}  // namespace

// A PDF rectangle may name any two opposite corners, so each pair of coordinates is sorted: [100
// 50 20 80] becomes 20, 50, 100, 80.
std::optional<std::array<double, 4>> annot_rect(QPDFObjectHandle annot) {
  QPDFObjectHandle r = annot.getKey("/Rect");
  if (!r.isArray() || r.getArrayNItems() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle item = r.getArrayItem(i);
    if (!item.isNumber()) return std::nullopt;
    v[i] = item.getNumericValue();
  }
  return std::array<double, 4>{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

std::string hex_string(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes are read as unsigned: a negative char, from 0x80 up, would index outside the digits
  // once shifted.
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The hexadecimal forms keep the letter case of the marked text ("Ann" gives 416e6e, "ann"
// 616e6e), while the literal form ignores it. Short texts are left out, so positions in the result
// need not match positions in `texts`.
std::vector<SearchForms> search_forms(const std::vector<std::string>& texts) {
  std::vector<SearchForms> out;
  for (const std::string& text : texts) {
    SearchForms f;
    f.normalised = words_joined(text);
    // Measured in characters after the white space is joined, so two accented letters are too
    // short although they take 4 bytes. Needles this short would match in almost any object.
    if (code_points(f.normalised) <= 2) continue;
    f.compact_lower = lower_compact(f.normalised);
    f.hex_normalised = hex_string(f.normalised);
    f.hex_compact = hex_string(compact_text(f.normalised));
    out.push_back(std::move(f));
  }
  return out;
}

// libqpdf reads from the caller's buffer without copying it, so the bytes behind `file` must
// outlive `pdf`. The name "saved file" stands in for a path in libqpdf's messages.
void read_saved_file(QPDF& pdf, std::span<const std::uint8_t> file, const std::optional<std::string>& password) {
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("saved file", reinterpret_cast<const char*>(file.data()), file.size(),
                        password ? password->c_str() : nullptr);
}

std::expected<std::uint64_t, std::string> count_objects_with(std::span<const std::uint8_t> file,
                                                             const std::vector<SearchForms>& needles,
                                                             const std::optional<std::string>& password) {
  if (needles.empty()) return 0;
  try {
    QPDF pdf;
    read_saved_file(pdf, file, password);
    std::uint64_t found = 0;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
      // A skipped stream is passed over whole, its dictionary included.
      if (object.isStream() && skipped_stream(object.getDict())) continue;
      if (hit(lower_compact(valid_text(object_text(object))), needles)) ++found;
    }
    return found;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// Works in two passes: first it gathers widgets from the pages' annotations and the form's field
// tree, then it tests each against the rectangles of the page it belongs to.
std::expected<std::uint64_t, std::string> count_widgets_under(std::span<const std::uint8_t> file,
                                                              const PageRects& rects,
                                                              const std::optional<std::string>& password) {
  if (rects.empty()) return 0;
  try {
    QPDF pdf;
    read_saved_file(pdf, file, password);
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    // `page_index` finds a page's number from its object id; `placed` holds the page whose /Annots
    // lists a widget.
    std::map<QPDFObjGen, std::size_t> page_index, placed;
    std::vector<QPDFObjectHandle> widgets;
    std::set<QPDFObjGen> seen;
    auto add = [&](QPDFObjectHandle widget) {
      // A widget is usually reached from both its page and the field tree, and its object id keeps
      // it from being counted twice. Direct objects have no id of their own to compare, so they
      // are added each time.
      if (!widget.isIndirect() || seen.insert(widget.getObjGen()).second) widgets.push_back(widget);
    };
    for (std::size_t i = 0; i < pages.size(); ++i) {
      page_index[pages[i].getObjGen()] = i;
      QPDFObjectHandle annots = pages[i].getKey("/Annots");
      if (!annots.isArray()) continue;
      for (QPDFObjectHandle annot : annots.getArrayAsVector()) {
        if (!is_widget(annot)) continue;
        // When several pages list the same widget, `emplace` keeps the first.
        if (annot.isIndirect()) placed.emplace(annot.getObjGen(), i);
        add(annot);
      }
    }
    // Fields taken off every page may still hang in the form's tree.
    std::set<QPDFObjGen> visited;
    std::function<void(QPDFObjectHandle)> walk = [&](QPDFObjectHandle node) {
      // Entering each indirect node only once ends the walk even when /Kids leads back to an
      // ancestor.
      if (!node.isDictionary() || (node.isIndirect() && !visited.insert(node.getObjGen()).second)) return;
      if (is_widget(node)) add(node);
      QPDFObjectHandle kids = node.getKey("/Kids");
      if (kids.isArray())
        for (QPDFObjectHandle kid : kids.getArrayAsVector()) walk(kid);
    };
    QPDFObjectHandle fields = pdf.getRoot().getKey("/AcroForm").getKey("/Fields");
    if (fields.isArray())
      for (QPDFObjectHandle field : fields.getArrayAsVector()) walk(field);

    std::uint64_t found = 0;
    for (QPDFObjectHandle widget : widgets) {
      const auto rect = annot_rect(widget);
      if (!rect) continue;
      std::optional<std::size_t> page;
      // The page that lists the widget comes before the widget's own /P entry, which is consulted
      // only for widgets found in no /Annots and counts only if it names a page of this file.
      if (auto at = widget.isIndirect() ? placed.find(widget.getObjGen()) : placed.end(); at != placed.end())
        page = at->second;
      else if (QPDFObjectHandle p = widget.getKey("/P"); p.isIndirect())
        if (auto named = page_index.find(p.getObjGen()); named != page_index.end()) page = named->second;
      bool under = false;
      if (page) {
        auto boxes = rects.find(*page);
        // Once the page is known, only its own rectangles matter: a widget on a page without any
        // is not counted, even if it would lie under another page's.
        under = boxes != rects.end() && overlaps(*rect, boxes->second);
      } else {
        under = std::any_of(rects.begin(), rects.end(), [&](const auto& entry) { return overlaps(*rect, entry.second); });
      }
      if (under) ++found;
    }
    return found;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<std::uint64_t, std::string> count_undrawn_text_on(std::span<const std::uint8_t> file,
                                                                const std::set<std::size_t>& pages,
                                                                const std::optional<std::string>& password) {
  if (pages.empty()) return 0;
  try {
    QPDF pdf;
    read_saved_file(pdf, file, password);
    const std::vector<QPDFObjectHandle> all = pdf.getAllPages();
    std::uint64_t found = 0;
    // Indexes past the last page are passed over without an error.
    for (std::size_t index : pages)
      if (index < all.size()) found += count_undrawn_text(all[index]);
    return found;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace velmo::pdf
