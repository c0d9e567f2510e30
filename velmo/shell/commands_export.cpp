// Exports of a drawing's markups (CSV, summary report, workbook).
#include "velmo/markup/export_markups.h"
#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"
#include "velmo/base/file_io.h"

namespace velmo::shell::commands {

platform::Reply export_markups(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "export_markups");
  auto doc = in.get<std::uint32_t>("doc");
  auto dest = in.get<std::string>("dest");
  auto ids = in.get<std::optional<std::vector<std::uint32_t>>>("ids");
  auto sheets = in.get<std::vector<std::string>>("sheets");
  if (!in) return in.error();
  AppState& app = app_of(env);
  // Copied under the preferences lock, which is released before the sessions' lock is taken.
  const Prefs prefs = app.prefs.get();
  const markup::Units units{prefs.length_unit, prefs.area_unit};
  // An existing file is replaced only once the new one is wholly on disk, so a
  // failed export never leaves half a file where the old one was.
  const markup::ExportFiles files{
      [](const std::filesystem::path& target, std::string_view bytes) { return replace_file(target, bytes); },
      [](const std::filesystem::path& target, const FileFill& fill) { return replace_file_from(target, fill); }};
  auto written = markup::export_markups(*app.sessions, units,
                                        markup::ExportRequest{*doc, std::move(*dest), std::move(*ids), std::move(*sheets)},
                                        files);
  if (!written) return platform::Reply::error(written.error());
  return json_text_reply(std::to_string(*written));
}

}  // namespace velmo::shell::commands
