// The small synchronous system and file commands.
#include <array>
#include <chrono>
#include <cstdio>
#include <future>

#include "velmo/shell/command_args.h"
#include "velmo/shell/commands.h"
#include "velmo/base/file_io.h"
#include "velmo/base/json/path.h"
#include "velmo/doc/redact/redact_regex.h"
#include "velmo/services/snap_layout.h"
#include "velmo/shell/system_commands.h"
#include "velmo/services/system_open.h"

namespace velmo::shell::commands {
namespace {

// Null stands for no value; an empty text is still sent as a string.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

platform::Reply build_info(CommandEnv& env, const json::JsonValue&) { return json_reply(build_info_json(env.version)); }

platform::Reply email_available(CommandEnv&, const json::JsonValue&) { return json_reply(nlohmann::json(true)); }

// Recognition is there when Tesseract has trained data for at least one
// language. The page asks as it starts, on the thread that serves it, so the
// answer is looked up when the app starts (a lookup that never ran is made now).
platform::Reply ocr_available(CommandEnv& env, const json::JsonValue&) {
  // Without an app, or with no lookup attached to the future, control drops to the direct lookup
  // at the end. Otherwise get() waits for the result if it is not ready yet. A future_error, such
  // as a broken promise from a task dropped before it ran, also falls through, but an exception of
  // another type thrown by the lookup itself is not caught here.
  if (env.app && env.app->ocr_present.valid()) {
    try {
      return json_reply(nlohmann::json(env.app->ocr_present.get()));
    } catch (const std::future_error&) {
    }
  }
  return json_reply(nlohmann::json(ocr_present(env.env)));
}

platform::Reply ocr_languages(CommandEnv& env, const json::JsonValue&) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // With no data folder the loop is skipped and the reply is an empty array, not null or an error.
  if (auto folder = tessdata_folder(env.env))
    for (const OcrLanguage& language : ocr_languages_in(*folder, kIso639Table))
      list.push_back(nlohmann::ordered_json{{"tag", language.tag}, {"name", language.name}});
  return json_reply(list);
}

platform::Reply open_link(CommandEnv&, const json::JsonValue& args) {
  Args in(args, "open_link");
  auto uri = in.get<std::string>("uri");
  if (!in) return in.error();
  return null_reply(shell::open_link(*uri));
}

platform::Reply paths_exist(CommandEnv&, const json::JsonValue& args) {
  Args in(args, "paths_exist");
  auto paths = in.get<std::vector<json::PathText>>("paths");
  if (!in) return in.error();
  nlohmann::json list = nlohmann::json::array();
  // The reply holds bare booleans without their paths, so the caller can match them only by
  // position.
  for (bool exists : shell::paths_exist(json::path_texts(std::move(*paths)))) list.push_back(exists);
  return json_reply(list);
}

platform::Reply perf_report(CommandEnv& env, const json::JsonValue& args) {
  Args in(args, "perf_report");
  auto label = in.get<std::string>("label");
  auto detail = in.get<std::optional<std::string>>("detail");
  if (!in) return in.error();

  // Taken before the log is written, so the file write is not counted in the figure. The steady
  // clock keeps it unaffected by changes to the wall clock.
  double elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - env.started).count();
  if (auto log = env.env("VELMO_PERF_LOG")) {
    append_perf_line(*log, perf_line(*label, elapsed_ms, *detail));
    // The exit test sits inside the log branch, so VELMO_PERF_EXIT has no effect unless
    // VELMO_PERF_LOG is set too. The value must be exactly "1", the label must end the run and a
    // shell must exist. The line is appended first so that the last measurement is handed over
    // before the exit is requested.
    if (env.env("VELMO_PERF_EXIT") == "1" && perf_line_ends_run(*label) && env.shell) env.shell->exit(0);
  }
  // The elapsed time is returned whether or not a log is configured.
  return json_reply(nlohmann::json(elapsed_ms));
}

platform::Reply redact_regex_error(CommandEnv&, const json::JsonValue& args) {
  Args in(args, "redact_regex_error");
  auto source = in.get<std::string>("source");
  auto match_case = in.get<bool>("matchCase");
  if (!in) return in.error();
  // Text about the pattern travels in an ordinary reply, with null when there is none; error
  // replies are kept for arguments that can't be read.
  return json_reply(optional_text(doc::redact::redact_regex_error(*source, *match_case)));
}

platform::Reply reveal(CommandEnv&, const json::JsonValue& args) {
  Args in(args, "reveal");
  auto path = in.get<json::PathText>("path");
  if (!in) return in.error();
  return null_reply(shell::reveal(path->text));
}

// Linux desktops have no snap layouts: the rectangle is read and nothing is placed.
platform::Reply snap_max_button(CommandEnv&, const json::JsonValue& args) {
  Args in(args, "snap_max_button");
  (void)in.get<std::optional<std::array<double, 4>>>("rect");
  // The rectangle's value is dropped, but reading it lets a malformed one still be reported here.
  if (!in) return in.error();
  return null_reply();
}

platform::Reply test_save_path(CommandEnv& env, const json::JsonValue&) {
  auto base = test_variable(app_of(env).test_mode, env.env, "VELMO_TEST_SAVE_PATH");
  // The unique path is worked out only when the test variable yields a base; otherwise the reply
  // is null.
  return json_reply(optional_text(base ? std::optional(unique_path_for(*base).string()) : std::nullopt));
}

platform::Reply test_view(CommandEnv& env, const json::JsonValue&) {
  return json_reply(optional_text(test_variable(app_of(env).test_mode, env.env, "VELMO_TEST_VIEW")));
}

platform::Reply unique_path(CommandEnv&, const json::JsonValue& args) {
  Args in(args, "unique_path");
  auto path = in.get<json::PathText>("path");
  if (!in) return in.error();
  // Uses the same helper as test_save_path, here on a path from the page and outside test mode
  // too.
  return json_reply(nlohmann::json(unique_path_for(path->text).string()));
}

}  // namespace velmo::shell::commands
