#pragma once
// The bodies of the app's commands, by group. Each reads its arguments with
// the strict reader, calls the function that does the work and writes the
// reply; the dispatcher's table says where each runs.

#include "velmo/shell/app_state.h"
#include "velmo/shell/dispatcher.h"

namespace velmo::shell {

// The app state, registered by the set-up step before any command runs.
inline AppState& app_of(CommandEnv& env) { return *env.app; }

namespace commands {

using Body = platform::Reply(CommandEnv& env, const json::JsonValue& args);

// System and file commands (commands_system.cpp).
Body build_info, email_available, ocr_available, ocr_languages, open_link, paths_exist, perf_report,
    redact_regex_error, reveal, snap_max_button, test_save_path, test_view, unique_path;

// Settings and the protected store (commands_settings.cpp).
Body get_settings, set_settings, secure_get, secure_set;

// Command-line files (commands_cli.cpp).
Body compare_order, startup_action, startup_files, take_cli_files;

// Updates (commands_update.cpp).
Body update_check, update_install;

// Documents on the engine (commands_engine.cpp); render answers later
// (answering_commands.h).
Body close_pdf, export_page_picture, open_pdf, outline, page_picture, page_vectors, page_words, set_wanted;

// Page text and search (commands_text.cpp).
Body export_text, page_links, page_text, search, text_in, word_count;

// Markup exports (commands_export.cpp).
Body export_markups;
// Saving and kept versions (commands_save.cpp).
Body forget_versions, save_doc;

// Redaction marks and report (commands_redact.cpp).
Body redaction_marks, redaction_report;
// File tools (commands_files.cpp).
Body combine_files, compress_preview, doc_properties, doc_tools, email_copy, export_pages, label_ranges,
    list_attachments, n_up, open_attachment, outline_tree, repair_pdf, save_attachment, save_pictures;
// Comparing revisions (commands_compare.cpp).
Body compare_changes, compare_text, render_overlay;

// Markups (commands_markup.cpp).
Body history_travel, markup_cmd, markup_preview, markups_state;

// Page and document edits (commands_edit.cpp).
Body edit_pages;
// Stamps and form fields (commands_stamps.cpp).
Body find_fields, list_fields, list_stamps, stamp_spec;
// Text recognition (commands_ocr.cpp).
Body ocr_page, scan_region;
// Printing (commands_print.cpp).
Body print_orientation;
// Reading aloud without the web view's voices (commands_speech.cpp).
Body speak_text, speech_available, stop_speaking;
// In-place text editing (commands_text_edit.cpp).
Body text_blocks, text_edit_begin, text_edit_end, text_edit_update;

}  // namespace commands
}  // namespace velmo::shell
