// Documents, files and the desktop: the small main-thread commands.
#include <sys/stat.h>

#include <cstdint>
#include <system_error>

#include "ostrane/shell/commands.h"
#include "ostrane/shell/links.h"
#include "ostrane/shell/user_name.h"
#include "velmo/shell/command_args.h"
#include "velmo/base/file_io.h"
#include "velmo/base/json/path.h"
#include "velmo/shell/system_commands.h"
#include "velmo/services/system_open.h"

namespace ostrane::shell::commands {
namespace fs = std::filesystem;
using velmo::shell::Args;
using velmo::shell::json_reply;
using velmo::shell::null_reply;
namespace json = velmo::json;

// No outcome of close_doc is looked at, so the null reply says only that the arguments were right
// and the close was passed on.
platform::Reply close_pdf(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  if (!in) return in.error();
  pdf::close_doc(*app_of(env).engine, *doc);
  return null_reply();
}

// Reaches the engine's wanted() record directly, without the request and reply that ocr_page waits
// for, so this main-thread command does not queue behind page work. All three arguments must read
// before anything is changed.
platform::Reply set_wanted(CommandEnv& env, const CommandCall& call) {
  Args in(call.args, call.name);
  auto doc = in.get<std::uint32_t>("doc");
  auto thumb = in.get<bool>("thumb");
  auto uids = in.get<std::vector<std::uint32_t>>("uids");
  if (!in) return in.error();
  app_of(env).engine->wanted().set(*doc, *thumb, *uids);
  return null_reply();
}

// The length the metadata reports (links followed), folders included; 0 when
// it cannot be read.
platform::Reply file_size(CommandEnv&, const CommandCall& call) {
  Args in(call.args, call.name);
  auto path = in.get<json::PathText>("path");
  if (!in) return in.error();
  struct stat info {};
  // An empty file answers 0 as well, so a caller cannot take 0 as proof that the file is missing.
  std::uint64_t size = ::stat(path->text.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return json_reply(nlohmann::json(size));
}

platform::Reply reveal_in_explorer(CommandEnv&, const CommandCall& call) {
  Args in(call.args, call.name);
  auto path = in.get<json::PathText>("path");
  if (!in) return in.error();
  struct stat info {};
  // stat follows links, so a link whose target is gone is refused here too, before the file
  // manager is asked for anything.
  if (::stat(path->text.c_str(), &info) != 0) return platform::Reply::error("that file isn't there any more");
  return null_reply(velmo::shell::reveal(path->text));
}

// Unlike open_url, this hands over the address alone, with no site address beside it.
platform::Reply open_link(CommandEnv&, const CommandCall& call) {
  Args in(call.args, call.name);
  auto uri = in.get<std::string>("uri");
  if (!in) return in.error();
  return null_reply(shell::open_link(*uri));
}

platform::Reply user_name(CommandEnv& env, const CommandCall&) {
  return json_reply(nlohmann::json(shell::user_name(env.env)));
}

platform::Reply ocr_languages(CommandEnv& env, const CommandCall&) {
  // Starts as an explicit array because a default JSON value is null: with no tessdata folder, or
  // no languages in it, the page gets [] and not null or an error. The ordered type keeps "tag"
  // ahead of "name" in each entry.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  if (auto folder = velmo::shell::tessdata_folder(env.env))
    for (const velmo::shell::OcrLanguage& language : velmo::shell::ocr_languages_in(*folder, velmo::shell::kIso639Table))
      list.push_back(nlohmann::ordered_json{{"tag", language.tag}, {"name", language.name}});
  return json_reply(list);
}

platform::Reply fonts_dir(CommandEnv& env, const CommandCall&) {
  fs::path fonts = app_of(env).resource_folder / "fonts";
  std::error_code error;
  // A missing folder is an ordinary answer, null, and not an error. Passing the error code keeps
  // is_directory from throwing when the path cannot be examined.
  if (!fs::is_directory(fonts, error)) return json_reply(nlohmann::json(nullptr));
  return json_reply(nlohmann::json(fonts.string()));
}

platform::Reply unique_path(CommandEnv&, const CommandCall& call) {
  Args in(call.args, call.name);
  auto path = in.get<json::PathText>("path");
  if (!in) return in.error();
  return json_reply(nlohmann::json(velmo::shell::unique_path_for(path->text).string()));
}

platform::Reply paths_exist(CommandEnv&, const CommandCall& call) {
  Args in(call.args, call.name);
  auto paths = in.get<std::vector<json::PathText>>("paths");
  if (!in) return in.error();
  // The reply holds bare booleans without their paths, so the page can match them only by
  // position: with two paths of which the second is missing, it gets [true, false]. An empty
  // request gives [].
  nlohmann::json list = nlohmann::json::array();
  // A file or a folder counts, unlike in the drawing app.
  const auto there = velmo::shell::paths_exist(json::path_texts(std::move(*paths)), velmo::shell::Existing::files_and_folders);
  for (bool exists : there) list.push_back(exists);
  return json_reply(list);
}

}  // namespace ostrane::shell::commands
