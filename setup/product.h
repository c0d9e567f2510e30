#pragma once
// The two apps the setup installs, in the order the whole suite installs them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tallox::setup {

enum class Product { Ostrane = 0, Velmo = 1 };

inline constexpr std::array<Product, 2> kAllProducts = {Product::Ostrane, Product::Velmo};

// "ostrane" / "velmo": the command line, the page's commands and web addresses.
std::string_view product_id(Product product);
// "Ostrane" / "Velmo": messages, the unpacked installer's name, the uninstall entry.
std::string_view display_name(Product product);

// White space around it (Unicode) is dropped and letter case ignored; any
// other text is no product.
std::optional<Product> parse_product(std::string_view text);

// The text without Unicode white space at either end (UTF-8).
std::string_view trim_white_space(std::string_view text);

}  // namespace tallox::setup
