#pragma once
// Silent mode: the chosen apps installed one after the other, the outcome
// only as the exit code.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "setup/product.h"
#include "setup/switches.h"

namespace tallox::setup {

using InstallOne = std::function<std::expected<std::filesystem::path, std::string>(
    Product, const std::optional<std::string>& testdir)>;

// Installs each product in order and stops at the first failure; true when
// all installed.
bool install_all(std::span<const Product> products, const std::optional<std::string>& testdir,
                 const InstallOne& install);

// The products silent mode installs for these options: the whole suite
// (Ostrane, then Velmo) or the preselected app.
std::vector<Product> silent_products(const SetupOptions& options);

inline constexpr int kExitInstallFailed = 2;
inline constexpr int kExitContextFailed = 101;

}  // namespace tallox::setup
