/*
 * Turns parsed options into an ordered product list and runs the caller's installer over it,
 * dropping the paths and error texts and keeping only success or failure.
 */
#include "setup/silent_install.h"

namespace tallox::setup {

bool install_all(std::span<const Product> products, const std::optional<std::string>& testdir,
                 const InstallOne& install) {
  for (Product product : products)
    if (!install(product, testdir)) return false;
  return true;
}

std::vector<Product> silent_products(const SetupOptions& options) {
  if (options.all) return {kAllProducts.begin(), kAllProducts.end()};
  return {options.preselect};
}

}  // namespace tallox::setup
