/*
 * Assembles a whole PDF in one string: header, numbered objects, cross-reference stream and
 * closing lines. ObjectFile gives each object the next number and records its byte offset, which
 * finish turns into the cross-reference data. report_pdf_file writes some references before their
 * objects exist, so the order of its add calls must match the numbers it computes in advance. The
 * title is encoded by report_text_string.
 */
#include "velmo/markup/report_pdf_file.h"

#include <cstdint>

#include <fmt/format.h>

#include "velmo/text/utf8.h"

namespace velmo::markup {
namespace {

// The objects in number order; offsets are counted as they are appended.
class ObjectFile {
 public:
  // The second line is a comment of bytes above 0x7F, the customary sign to other tools that the
  // file is binary.
  ObjectFile() { out_ = "%PDF-1.7\n%\xBB\xAD\xC0\xDE\n"; }

  std::uint32_t next_number() const { return static_cast<std::uint32_t>(offsets_.size()) + 1; }

  void add(std::string_view body) {
    begin_object();
    out_ += body;
    out_ += "\nendobj\n";
  }

  void add_stream(std::string_view dict_entries, std::string_view data) {
    begin_object();
    // Length counts the data only, not the line break written before endstream.
    out_ += fmt::format("<< {}/Length {} >>\nstream\n", dict_entries, data.size());
    out_ += data;
    out_ += "\nendstream\nendobj\n";
  }

  // The cross-reference stream as the last object, then startxref and %%EOF.
  // Its data: the free entry 0, then type 1, 4-byte offset, 2-byte generation.
  std::string finish(std::uint32_t root, std::uint32_t info) {
    const std::uint32_t number = next_number();
    const std::size_t start = out_.size();
    // The cross-reference stream lists itself too, so its offset must be recorded before the rows
    // are built.
    offsets_.push_back(start);
    std::string data;
    append_entry(data, 0, 0, 0xFFFF);
    for (std::size_t offset : offsets_) append_entry(data, 1, static_cast<std::uint32_t>(offset), 0);
    // One more than the highest object number, to count entry 0. If this stream is object 10,
    // there are 11 rows of 7 bytes and Length is 77.
    const std::uint32_t size = number + 1;
    out_ += fmt::format("{} 0 obj\n<< /Root {} 0 R /Info {} 0 R /Type /XRef /Size {} /W [1 4 2] /Index [0 {}] "
                        "/Length {} >>\nstream\n",
                        number, root, info, size, size, data.size());
    out_ += data;
    out_ += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", start);
    // Gives the buffer away, so nothing may be added after finish.
    return std::move(out_);
  }

 private:
  void begin_object() {
    // Taken before the header line is written, because an entry must point at the object number
    // itself. After the push, the count of offsets is this object's number.
    offsets_.push_back(out_.size());
    out_ += fmt::format("{} 0 obj\n", offsets_.size());
  }

  // Writes one row with the high byte first, in the widths 1, 4 and 2 that /W declares: offset 300
  // becomes 00 00 01 2C.
  static void append_entry(std::string& data, std::uint8_t type, std::uint32_t field2, std::uint16_t field3) {
    data += static_cast<char>(type);
    for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((field2 >> shift) & 0xFF);
    data += static_cast<char>(field3 >> 8);
    data += static_cast<char>(field3 & 0xFF);
  }

  std::string out_;
  std::vector<std::size_t> offsets_;
};

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

std::string literal_string(std::string_view text) {
  std::string out = "(";
  for (unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      // Readers turn a raw carriage return in a literal string into a line feed, so control
      // characters are escaped. Three octal digits keep a digit that follows from being taken into
      // the escape.
      out += fmt::format("\\{:03o}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ")";
}

std::string utf16_hex_string(std::string_view text) {
  std::string out = "<FEFF";
  // The loop has no step of its own; the decoding call moves i forward.
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text::next_code_point_or_replacement(text, i);
    if (c >= 0x10000) {
      // Builds a surrogate pair. U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose
      // lower ten bits 0x200 give DE00.
      const char32_t v = c - 0x10000;
      out += fmt::format("{:04X}{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
    } else {
      out += fmt::format("{:04X}", static_cast<std::uint32_t>(c));
    }
  }
  return out + ">";
}

}  // namespace

std::string report_text_string(std::string_view text) {
  return is_ascii(text) ? literal_string(text) : utf16_hex_string(text);
}

std::string report_pdf_file(const std::vector<std::string>& page_contents, std::string_view title) {
  // Numbers: 1 page tree, 2 and 3 fonts, then content and page per page,
  // then catalog and information.
  const auto page_number = [](std::size_t i) { return static_cast<std::uint32_t>(5 + 2 * i); };
  std::string kids;
  for (std::size_t i = 0; i < page_contents.size(); ++i)
    kids += fmt::format("{}{} 0 R", i ? " " : "", page_number(i));

  ObjectFile file;
  file.add(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, page_contents.size()));
  file.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  file.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < page_contents.size(); ++i) {
    // Must be read before add_stream, which uses up this number.
    const std::uint32_t contents = file.next_number();
    file.add_stream("", page_contents[i]);
    file.add(fmt::format("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 842 595] "
                         "/Resources << /Font << /F1 2 0 R /F2 3 0 R >> >> /Contents {} 0 R >>",
                         contents));
  }
  const std::uint32_t catalog = file.next_number();
  file.add("<< /Type /Catalog /Pages 1 0 R >>");
  const std::uint32_t info = file.next_number();
  file.add(fmt::format("<< /Title {} /Producer (Velmo) >>", report_text_string(title)));
  return file.finish(catalog, info);
}

}  // namespace velmo::markup
