/*
 * Turns a product into its fixed names and user text back into a product, with UTF-8 white space
 * trimmed by hand. parse_product trims, lowers ASCII letters and compares with product_id, so the
 * ids must stay lower case. Trimming removes one character at a time from each end and returns a
 * view into the caller's text, which must outlive it.
 */
#include "setup/product.h"

#include <cstdint>

namespace tallox::setup {
namespace {

// Length of the white-space character at the start of `s` (UTF-8), or 0.
std::size_t white_space_at(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  if (s[0] == ' ' || (s[0] >= '\t' && s[0] <= '\r')) return 1;
  if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() < 3) return 0;
  // Joins the payload bits of three bytes: E3 80 80 gives 0x3000. The value means something only
  // once the next line has confirmed the lead and continuation bytes.
  const std::uint32_t c = (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  if ((b(0) & 0xF0) != 0xE0 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) return 0;
  const bool space = c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
                     c == 0x205F || c == 0x3000;
  return space ? 3 : 0;
}

// Length of the white-space character that ends `s`, or 0.
std::size_t white_space_before_end(std::string_view s) {
  // A match must fill the whole tail. For a text ending in E3 80 80, lengths 1 and 2 start on a
  // continuation byte and give 0; length 3 matches.
  for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}})
    if (s.size() >= n && white_space_at(s.substr(s.size() - n)) == n) return n;
  return 0;
}

}  // namespace

std::string_view product_id(Product product) { return product == Product::Ostrane ? "ostrane" : "velmo"; }

std::string_view display_name(Product product) { return product == Product::Ostrane ? "Ostrane" : "Velmo"; }

std::string_view trim_white_space(std::string_view text) {
  while (std::size_t n = white_space_at(text)) text.remove_prefix(n);
  while (std::size_t n = white_space_before_end(text)) text.remove_suffix(n);
  return text;
}

std::optional<Product> parse_product(std::string_view text) {
  std::string lower(trim_white_space(text));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (Product p : kAllProducts)
    if (lower == product_id(p)) return p;
  return std::nullopt;
}

}  // namespace tallox::setup
