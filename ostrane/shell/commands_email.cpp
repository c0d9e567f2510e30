// email_copy: the document as it stands saved to a copy in the user's mail
// folder and handed to the desktop's mail program; the copy's path when no
// mail program took it, so the page can show the file instead.
#include "ostrane/pdf/engine.h"
#include "ostrane/pdf/engine/repair_document.h"
#include "ostrane/shell/commands.h"
#include "ostrane/shell/mail_copy.h"
#include "velmo/files/mail_handoff.h"
#include "velmo/services/settings.h"
#include "velmo/shell/command_args.h"

namespace ostrane::shell::commands {
namespace {

// The page's "lock signatures" preference as settings.json holds it: on
// unless it is false.
bool lock_signatures(const AppState& app) {
  auto settings = velmo::shell::load_settings(app.settings_path);
  if (!settings) return true;
  auto it = settings->find("lockSignatures");
  return it == settings->end() || !it->second.is_boolean() || it->second.get<bool>();
}

}  // namespace

platform::Reply email_copy(CommandEnv& env, const CommandCall& call) {
  velmo::shell::Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto name = in.get<std::string>("name");
  if (!in) return in.error();
  auto folder = pdf::work_folder(kMailFolder);
  if (!folder) return platform::Reply::error(folder.error());
  const MailCopyName copy = mail_copy_name(*name);
  const std::filesystem::path dest = *folder / copy.file_name;
  AppState& app = app_of(env);
  auto saved = pdf::engine_save(*app.engine, *doc, dest, true, lock_signatures(app));
  if (!saved) return platform::Reply::error(saved.error());
  if (velmo::files::send_mail(copy.subject, dest)) return velmo::shell::json_reply(nlohmann::json("sent"));
  return velmo::shell::json_reply(nlohmann::json(pdf::path_text(dest)));
}

}  // namespace ostrane::shell::commands
