// The settings file reader on any file content: what it reads, it writes
// as a file that reads back to the same settings, and the values the back
// end takes from it are always usable.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_folder.h"
#include "velmo/services/settings.h"
#include "velmo/text/utf8.h"

using velmo::fuzz::require;
namespace shell = velmo::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const velmo::fuzz::FuzzFolder folder;
  const auto path = shell::settings_path_in(folder.path());
  velmo::fuzz::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));

  auto settings = shell::load_settings(path);
  require(settings.has_value(), "a readable settings file gave an error");
  const auto no_env = [](const char*) { return std::optional<std::string>(); };
  const shell::Prefs prefs = shell::prefs_from_settings(*settings, no_env);
  require(!prefs.author.empty() && velmo::text::is_valid_utf8(prefs.author), "an unusable author");
  (void)shell::settings_check_updates(*settings);
  (void)shell::settings_lock_signatures(*settings);

  auto text = shell::settings_file_text(*settings);
  require(text.has_value(), "settings that were read cannot be written");
  velmo::fuzz::write_file(path, *text);
  auto again = shell::load_settings(path);
  require(again.has_value() && *again == *settings, "written settings read back otherwise");
  return 0;
}
