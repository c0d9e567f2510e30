/*
 * Reads the command line into SetupOptions in layers: the struct's defaults, then an app id found
 * in the program name, then the arguments from left to right, so a later switch overrides an
 * earlier one. Arguments it does not recognise are skipped without an error. A leading clean-up
 * switch ends the reading at once.
 */
#include "setup/switches.h"

namespace tallox::setup {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

constexpr std::string_view kProduct = "/product=";
constexpr std::string_view kTestdir = "/testdir=";

}  // namespace

SetupOptions parse_setup_args(std::string_view program_name, const std::vector<std::string>& args) {
  SetupOptions options;
  // Only in first place and exactly so: the setup itself starts it that way.
  if (!args.empty() && args.front() == "/cleanup") {
    options.cleanup = true;
    return options;
  }
  const std::string name = ascii_lower(program_name);
  // Tested first, so a name holding both ids, such as ostrane-velmo, selects Ostrane.
  if (name.find("ostrane") != std::string::npos) {
    options.preselect = Product::Ostrane;
    options.all = false;
  } else if (name.find("velmo") != std::string::npos) {
    options.preselect = Product::Velmo;
    options.all = false;
  }
  for (const std::string& arg : args) {
    const std::string lower = ascii_lower(arg);
    if (lower == "/s") {
      options.silent = true;
    } else if (lower.starts_with(kProduct)) {
      const std::string value = lower.substr(kProduct.size());
      if (value == "all") {
        options.all = true;
      } else if (auto product = parse_product(value)) {
        options.preselect = *product;
        options.all = false;
      }
    } else if (lower.starts_with(kTestdir) && arg.size() > kTestdir.size()) {
      // Cut from arg, not lower, to keep the typed case; lowering keeps the length, so the offset
      // fits both.
      options.testdir = arg.substr(kTestdir.size());
    }
  }
  return options;
}

}  // namespace tallox::setup
