#pragma once
// The setup's command line, read in one pass: what to install and how.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/product.h"

namespace tallox::setup {

struct SetupOptions {
  bool cleanup = false;  // the clean-up child: nothing else is read
  bool silent = false;
  Product preselect = Product::Velmo;
  bool all = true;                     // the whole suite (silent mode only)
  std::optional<std::string> testdir;  // parent folder of the install folders, as typed
};

// `program_name`: the file name the setup runs under ("tallox_setup",
// "ostrane-setup"); a name with an app's id in it preselects that app alone.
// `args`: the arguments after the program path.
SetupOptions parse_setup_args(std::string_view program_name, const std::vector<std::string>& args);

}  // namespace tallox::setup
