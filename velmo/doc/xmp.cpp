/*
 * Edits an XMP packet by plain string search, without parsing the XML. write_xmp sends the packet
 * through write_rdf_list three times and then through write_keywords; each step searches the text
 * the step before returned, so no offset outlives a change of length. New values go in through
 * replaced, which escapes them, and a step that does not find its target hands its input back as
 * it was.
 */
#include "velmo/doc/xmp.h"

namespace velmo::doc {
namespace {

// Needs from <= to <= text.size(), both byte offsets; the bytes in [from, to) give way to the
// escaped value.
std::string replaced(std::string_view text, std::size_t from, std::size_t to, std::string_view value) {
  std::string out(text.substr(0, from));
  out += xml_escape(value);
  out += text.substr(to);
  return out;
}

std::string write_keywords(std::string_view xmp, std::string_view keywords) {
  constexpr std::string_view open = "<pdf:Keywords>", close = "</pdf:Keywords>", attribute = "pdf:Keywords=\"";
  const std::size_t start = xmp.find(open);
  const std::size_t end = xmp.find(close);
  // The element form wins; the attribute is looked for only when no start tag with an end tag
  // after it is found.
  if (start != std::string_view::npos && end != std::string_view::npos && end > start)
    return replaced(xmp, start + open.size(), end, keywords);
  if (const std::size_t at = xmp.find(attribute); at != std::string_view::npos) {
    const std::size_t value = at + attribute.size();
    // Escaping turns a quote inside a value into an entity, so the first plain quote ends the
    // attribute.
    const std::size_t quote = xmp.find('"', value);
    if (quote != std::string_view::npos) return replaced(xmp, value, quote, keywords);
  }
  return std::string(xmp);
}

}  // namespace

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // Works on the input alone, so an & it has just written is not escaped again; an input of
      // &amp; does become &amp;amp;.
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string write_rdf_list(std::string_view xmp, std::string_view element, std::string_view value) {
  const std::string open = "<" + std::string(element) + ">";
  const std::string close = "</" + std::string(element) + ">";
  const std::size_t start = xmp.find(open);
  if (start == std::string_view::npos) return std::string(xmp);
  const std::size_t end = xmp.find(close, start + open.size());
  if (end == std::string_view::npos) return std::string(xmp);
  const std::size_t item = xmp.find("<rdf:li", start + open.size());
  if (item == std::string_view::npos || item >= end) return std::string(xmp);
  const std::size_t tag_end = xmp.find('>', item);
  if (tag_end == std::string_view::npos || tag_end >= end) return std::string(xmp);
  const std::size_t item_end = xmp.find("</rdf:li>", tag_end + 1);
  // An item that closes beyond the element is refused, or the edit would run into the next
  // property.
  if (item_end == std::string_view::npos || item_end > end) return std::string(xmp);
  return replaced(xmp, tag_end + 1, item_end, value);
}

std::string write_xmp(std::string_view xmp, const edit::DocInfo& info) {
  std::string out = write_rdf_list(xmp, "dc:title", info.title);
  out = write_rdf_list(out, "dc:creator", info.author);
  out = write_rdf_list(out, "dc:description", info.subject);
  return write_keywords(out, info.keywords);
}

}  // namespace velmo::doc
