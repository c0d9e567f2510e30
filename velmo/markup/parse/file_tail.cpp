/*
 * Finds the header marker and the last cross-reference section by searching the raw bytes, without
 * parsing objects. The number after "startxref" counts from the header, so the position
 * find_pdf_header gives must be passed to find_last_xref, which goes there and checks what it
 * finds. Bytes that don't look like a section give none.
 */
#include "velmo/markup/parse/file_tail.h"

#include <algorithm>
#include <string_view>

namespace velmo::markup {

namespace {

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool is_pdf_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "12 0 obj" at the start of `text`.
bool starts_with_object_header(std::string_view text) {
  std::size_t i = 0;
  for (int number = 0; number < 2; ++number) {
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == start) return false;
    const std::size_t gap = i;
    while (i < text.size() && is_pdf_space(text[i])) ++i;
    if (i == gap) return false;
  }
  return text.substr(i).starts_with("obj");
}

}  // namespace

std::optional<std::uint64_t> find_pdf_header(std::span<const std::uint8_t> bytes) {
  const auto at = as_text(bytes).find("%PDF-");
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::optional<LastXref> find_last_xref(std::span<const std::uint8_t> bytes,
                                       std::uint64_t header_offset) {
  const std::string_view text = as_text(bytes);
  const auto at = text.rfind("startxref");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + 9;
  while (i < text.size() && is_pdf_space(text[i])) ++i;
  const std::size_t start = i;
  std::uint64_t offset = 0;
  // At most 19 digits are taken: the largest such number still fits in 64 unsigned bits, while a
  // twentieth digit could overflow.
  while (i < text.size() && is_digit(text[i]) && i - start < 19)
    offset = offset * 10 + static_cast<std::uint64_t>(text[i++] - '0');
  if (i == start) return std::nullopt;
  // Needs header_offset to be within the file, or the subtraction wraps. With 1000 bytes and the
  // header at 10, offsets up to 989 pass.
  if (offset >= text.size() - header_offset) return std::nullopt;
  std::string_view section = text.substr(header_offset + offset);
  // When nothing but white space is left, the search gives npos and min turns that into removing
  // the whole section.
  section.remove_prefix(std::min(section.size(), section.find_first_not_of(" \n\r\t\f")));
  if (section.starts_with("xref")) return LastXref{offset, false};
  if (starts_with_object_header(section)) return LastXref{offset, true};
  return std::nullopt;
}

}  // namespace velmo::markup
