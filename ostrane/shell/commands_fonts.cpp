// The installed font families.
#include "ostrane/shell/commands.h"
#include "ostrane/shell/installed_fonts.h"
#include "velmo/shell/command_args.h"

namespace ostrane::shell::commands {

// Neither parameter is named, so arguments sent with the call go unread and cannot make it fail.
platform::Reply installed_fonts(CommandEnv&, const CommandCall&) {
  return velmo::shell::json_reply(nlohmann::json(installed_font_families()));
}

}  // namespace ostrane::shell::commands
