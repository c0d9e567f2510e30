/*
 * Turns a call by name into a run of the matching command body. A constant table ties each name to
 * its body and to where that body runs, on the main thread or in a task. The dispatch step finds
 * the entry, wraps the body in a lambda and leaves answer_call to supply the parsed arguments and
 * deliver the reply. The environment is shared by reference between calls, so it must outlive any
 * task still running.
 */
#include "ostrane/shell/dispatcher.h"

#include <array>

#include "ostrane/shell/commands.h"
#include "velmo/shell/command_dispatch.h"

namespace ostrane::shell {
namespace {

// Command names are 4 to 20 bytes.
constexpr velmo::shell::NameLengths kNameLengths{4, 20};

using Runs::Main;
using Runs::Task;
namespace c = commands;

// Where a body runs is part of its contract. print_to_pdf waits for a job on the main thread, so
// as Main it would block that very job until its time limit. speak_text answers only when the
// speech ends, while stop_speaking stays on Main and can cut it short. set_settings counts on Main
// to keep saves from overlapping. Entries stand in byte order by name. The shortest, n_up, has 4
// bytes and the longest, write_document_bytes, has 20, so a name beyond either end means changing
// kNameLengths too.
constexpr std::array kCommands = {
    Command{"autosave_document", Main, c::autosave_document},
    Command{"blank_pages", Task, c::blank_pages},
    Command{"close_pdf", Main, c::close_pdf},
    Command{"combine_files", Task, c::combine_files},
    Command{"compare_docs", Task, c::compare_docs},
    Command{"doc_properties", Task, c::doc_properties},
    Command{"doc_state", Task, c::doc_state},
    Command{"drop_document_copy", Main, c::drop_document_copy},
    Command{"drop_recovered_copy", Main, c::drop_recovered_copy},
    Command{"edit_doc", Task, c::edit_doc},
    Command{"email_copy", Task, c::email_copy},
    Command{"export_images", Task, c::export_images},
    Command{"export_pages", Task, c::export_pages},
    Command{"export_text", Task, c::export_text},
    Command{"extract_pictures", Task, c::extract_pictures},
    Command{"file_size", Main, c::file_size},
    Command{"find_fields", Task, c::find_fields},
    Command{"find_text", Task, c::find_text},
    Command{"fonts_dir", Main, c::fonts_dir},
    Command{"forget_versions", Task, c::forget_versions},
    Command{"get_settings", Main, c::get_settings},
    Command{"installed_fonts", Main, c::installed_fonts},
    Command{"list_annots", Task, c::list_annots},
    Command{"list_attachments", Task, c::list_attachments},
    Command{"list_fields", Task, c::list_fields},
    Command{"n_up", Task, c::n_up},
    Command{"ocr_languages", Main, c::ocr_languages},
    Command{"ocr_page", Task, c::ocr_page},
    Command{"open_default_apps", Main, c::open_default_apps},
    Command{"open_link", Main, c::open_link},
    Command{"open_pdf", Task, c::open_pdf},
    Command{"open_url", Main, c::open_url},
    Command{"optimize_preview", Task, c::optimize_preview},
    Command{"outline", Task, c::outline},
    Command{"outline_tree", Task, c::outline_tree},
    Command{"page_labels", Task, c::page_labels},
    Command{"page_links", Task, c::page_links},
    Command{"page_text", Task, c::page_text},
    Command{"paths_exist", Main, c::paths_exist},
    Command{"perf_report", Main, c::perf_report},
    Command{"print_to_pdf", Task, c::print_to_pdf},
    Command{"read_document_bytes", Main, c::read_document_bytes},
    Command{"recovered_documents", Main, c::recovered_documents},
    Command{"redaction_marks", Task, c::redaction_marks},
    Command{"render_page", Task, c::render_page},
    Command{"repair_pdf", Task, c::repair_pdf},
    Command{"reveal_in_explorer", Main, c::reveal_in_explorer},
    Command{"save_attachment", Task, c::save_attachment},
    Command{"save_doc", Task, c::save_doc},
    Command{"scan_region", Task, c::scan_region},
    Command{"search", Task, c::search},
    Command{"secure_get", Main, c::secure_get},
    Command{"secure_set", Main, c::secure_set},
    Command{"set_settings", Main, c::set_settings},
    Command{"set_wanted", Main, c::set_wanted},
    Command{"speak_text", Task, c::speak_text},
    Command{"speech_available", Main, c::speech_available},
    Command{"startup_action", Main, c::startup_action},
    Command{"startup_files", Main, c::startup_files},
    Command{"stop_speaking", Main, c::stop_speaking},
    Command{"take_cli_files", Main, c::take_cli_files},
    Command{"text_blocks", Task, c::text_blocks},
    Command{"text_edit_begin", Task, c::text_edit_begin},
    Command{"text_edit_end", Task, c::text_edit_end},
    Command{"text_edit_update", Task, c::text_edit_update},
    Command{"unique_path", Main, c::unique_path},
    Command{"user_name", Main, c::user_name},
    Command{"word_count", Task, c::word_count},
    Command{"write_document_bytes", Main, c::write_document_bytes},
};
// The array takes its size from the entries, so adding or dropping one stops the build until this
// number follows: one more command makes it 70.
static_assert(kCommands.size() == 69);

}  // namespace

// The span points into a constant with static storage, so it stays valid for the whole run.
std::span<const Command> command_table() { return kCommands; }

bool dispatch(std::span<const Command> table, CommandEnv& env, platform::Invocation& invocation) {
  const Command* command = velmo::shell::find_command(table, kNameLengths, invocation.command);
  // An unknown name gets no reply here; false leaves the invocation to the caller.
  if (!command) return false;
  // The calling page's address goes with the body, which may run after the
  // invocation has moved into a task.
  velmo::shell::answer_call(invocation, command->name, command->runs == Runs::Task, env.runtime,
                            [&env, command = *command, page = invocation.browser_page](const velmo::json::JsonValue& args) {
                              // The lambda owns a copy of the table entry, so a late task does not
                              // depend on the caller's table.
                              return command.body(env, CommandCall{command.name, args, page});
                            });
  // True means the call was taken on, not that it succeeded: a body's errors travel in its reply,
  // and a task may still be running.
  return true;
}

bool invoke_handler(CommandEnv& env, platform::Invocation& invocation) {
  return dispatch(command_table(), env, invocation);
}

}  // namespace ostrane::shell
