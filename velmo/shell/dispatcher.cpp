/*
 * Routes a call from the page to the function that answers it. Names in kAnsweringCommands are
 * tried first, and their bodies receive the respond callback to use when they are ready. Any other
 * name is looked up in kCommands, whose bodies return their reply; answer_call gets the body
 * together with the row's Sync or Async choice and the runtime. When neither table knows the name,
 * the result is false and the invocation keeps its respond callback.
 */
#include "velmo/shell/dispatcher.h"

#include <algorithm>
#include <array>

#include "velmo/shell/answering_commands.h"
#include "velmo/shell/command_dispatch.h"
#include "velmo/shell/commands.h"

namespace velmo::shell {
namespace {

// Command names are 4 to 19 bytes.
constexpr NameLengths kNameLengths{4, 19};

using Runs::Async;
using Runs::Sync;
namespace c = commands;

// In name order. A command whose body has not been written yet is absent, so
// the shell answers that it does not exist.
constexpr std::array kCommands = {
    Command{"build_info", Sync, c::build_info},
    Command{"close_pdf", Sync, c::close_pdf},
    Command{"combine_files", Async, c::combine_files},
    Command{"compare_changes", Async, c::compare_changes},
    Command{"compare_order", Sync, c::compare_order},
    Command{"compare_text", Async, c::compare_text},
    Command{"compress_preview", Async, c::compress_preview},
    Command{"doc_properties", Async, c::doc_properties},
    Command{"doc_tools", Async, c::doc_tools},
    Command{"edit_pages", Async, c::edit_pages},
    Command{"email_available", Sync, c::email_available},
    Command{"email_copy", Async, c::email_copy},
    Command{"export_markups", Sync, c::export_markups},
    Command{"export_page_picture", Async, c::export_page_picture},
    Command{"export_pages", Async, c::export_pages},
    Command{"export_text", Async, c::export_text},
    Command{"find_fields", Async, c::find_fields},
    Command{"forget_versions", Sync, c::forget_versions},
    Command{"get_settings", Sync, c::get_settings},
    Command{"history_travel", Async, c::history_travel},
    Command{"label_ranges", Async, c::label_ranges},
    Command{"list_attachments", Async, c::list_attachments},
    Command{"list_fields", Async, c::list_fields},
    Command{"list_stamps", Async, c::list_stamps},
    Command{"markup_cmd", Async, c::markup_cmd},
    Command{"markup_preview", Sync, c::markup_preview},
    Command{"markups_state", Sync, c::markups_state},
    Command{"n_up", Async, c::n_up},
    Command{"ocr_available", Sync, c::ocr_available},
    Command{"ocr_languages", Sync, c::ocr_languages},
    Command{"ocr_page", Async, c::ocr_page},
    Command{"open_attachment", Async, c::open_attachment},
    Command{"open_link", Sync, c::open_link},
    Command{"open_pdf", Async, c::open_pdf},
    Command{"outline", Async, c::outline},
    Command{"outline_tree", Async, c::outline_tree},
    Command{"page_links", Async, c::page_links},
    Command{"page_picture", Async, c::page_picture},
    Command{"page_text", Async, c::page_text},
    Command{"page_vectors", Async, c::page_vectors},
    Command{"page_words", Async, c::page_words},
    Command{"paths_exist", Sync, c::paths_exist},
    Command{"perf_report", Sync, c::perf_report},
    Command{"print_orientation", Sync, c::print_orientation},
    Command{"redact_regex_error", Sync, c::redact_regex_error},
    Command{"redaction_marks", Async, c::redaction_marks},
    Command{"redaction_report", Async, c::redaction_report},
    Command{"render_overlay", Async, c::render_overlay},
    Command{"repair_pdf", Async, c::repair_pdf},
    Command{"reveal", Sync, c::reveal},
    Command{"save_attachment", Async, c::save_attachment},
    Command{"save_doc", Async, c::save_doc},
    Command{"save_pictures", Async, c::save_pictures},
    Command{"scan_region", Async, c::scan_region},
    Command{"search", Async, c::search},
    Command{"secure_get", Sync, c::secure_get},
    Command{"secure_set", Sync, c::secure_set},
    Command{"set_settings", Sync, c::set_settings},
    Command{"set_wanted", Sync, c::set_wanted},
    Command{"snap_max_button", Sync, c::snap_max_button},
    Command{"speak_text", Async, c::speak_text},
    Command{"speech_available", Sync, c::speech_available},
    Command{"stamp_spec", Async, c::stamp_spec},
    Command{"startup_action", Sync, c::startup_action},
    Command{"startup_files", Sync, c::startup_files},
    Command{"stop_speaking", Sync, c::stop_speaking},
    Command{"take_cli_files", Sync, c::take_cli_files},
    Command{"test_save_path", Sync, c::test_save_path},
    Command{"test_view", Sync, c::test_view},
    Command{"text_blocks", Async, c::text_blocks},
    Command{"text_edit_begin", Async, c::text_edit_begin},
    Command{"text_edit_end", Async, c::text_edit_end},
    Command{"text_edit_update", Async, c::text_edit_update},
    Command{"text_in", Async, c::text_in},
    Command{"unique_path", Sync, c::unique_path},
    Command{"update_check", Async, c::update_check},
    Command{"update_install", Sync, c::update_install},
    Command{"word_count", Async, c::word_count},
};

// The commands that answer later (answering_commands.h), in name order.
struct AnsweringCommand {
  // Compared in full with the call's command; the length bounds of kNameLengths play no part here.
  std::string_view name;
  // Called with the environment, the arguments and the respond callback, and returns no reply of
  // its own.
  c::AnsweringBody* body;
};
// Consulted before kCommands, so a row of the same name there would not be reached through
// invoke_handler.
constexpr std::array kAnsweringCommands = {
    AnsweringCommand{"render", c::render},
};

// Returns true as soon as the name is known, whether or not the arguments read, because true means
// the call has been taken over, not that it succeeded.
bool answer_later(CommandEnv& env, platform::Invocation& invocation) {
  auto it = std::find_if(kAnsweringCommands.begin(), kAnsweringCommands.end(),
                         [&](const AnsweringCommand& c) { return c.name == invocation.command; });
  if (it == kAnsweringCommands.end()) return false;
  auto args = read_call_args(it->name, invocation.args_json);
  if (!args) {
    // A known name with unreadable arguments still gets its one reply. Returning false after this
    // would send the call on to dispatch with a respond callback that has already been used.
    invocation.respond(std::move(args.error()));
    return true;
  }
  // The callback moves to the body, which from here on owes the reply; nothing after this line may
  // respond.
  it->body(env, *args, std::move(invocation.respond));
  return true;
}

}  // namespace

// The span points into an array with static storage, so callers may keep it for the life of the
// process.
std::span<const Command> command_table() { return kCommands; }

bool dispatch(std::span<const Command> table, CommandEnv& env, platform::Invocation& invocation) {
  // The length bounds hold for every table passed in: a row named "abc" is not found, as it has 3
  // bytes. In the app's table n_up sets the lower bound of 4 and export_page_picture the upper
  // bound of 19, so a name outside them needs kNameLengths widened too.
  const Command* command = find_command(table, kNameLengths, invocation.command);
  if (!command) return false;
  // An Async body can run after this function has returned, so the lambda copies the body pointer
  // instead of referring to the row. env is captured by reference and must outlive the task.
  // env.runtime may be null while only Sync rows are called.
  answer_call(invocation, command->name, command->runs == Runs::Async, env.runtime,
              [&env, body = command->body](const json::JsonValue& args) { return body(env, args); });
  return true;
}

// The short circuit keeps a call from being answered twice. answer_later moves respond away only
// when it returns true, so dispatch receives the invocation whole.
bool invoke_handler(CommandEnv& env, platform::Invocation& invocation) {
  return answer_later(env, invocation) || dispatch(command_table(), env, invocation);
}

}  // namespace velmo::shell
