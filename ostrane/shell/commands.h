// The bodies of the editor's commands, by group. Each reads its arguments in
// order with the strict reader (the first that fails is the answer), does its
// work and gives the reply; the dispatcher's table says where each runs.
#pragma once

#include "ostrane/shell/app_state.h"
#include "ostrane/shell/dispatcher.h"

namespace ostrane::shell {

inline AppState& app_of(CommandEnv& env) { return *env.app; }

namespace commands {

using Body = platform::Reply(CommandEnv& env, const CommandCall& call);

// Documents, files and the desktop (commands_system.cpp).
Body close_pdf, file_size, fonts_dir, ocr_languages, open_link, paths_exist, reveal_in_explorer, set_wanted,
    unique_path, user_name;
// The command line (commands_cli.cpp).
Body startup_action, startup_files, take_cli_files;
// Settings and the protected store (commands_settings.cpp).
Body get_settings, set_settings, secure_get, secure_set;
// Installed fonts (commands_fonts.cpp).
Body installed_fonts;
// Rich-text document files (commands_documents.cpp).
Body autosave_document, drop_document_copy, drop_recovered_copy, read_document_bytes, recovered_documents,
    write_document_bytes;
// The product's site, the default-apps page, the performance log (commands_site.cpp).
Body open_default_apps, open_url, perf_report;
// E-mailing a copy (commands_email.cpp).
Body email_copy;
// Printing to PDF (commands_print.cpp).
Body print_to_pdf;
// The document commands, answered by the engine thread (commands_engine.cpp).
Body blank_pages, combine_files, compare_docs, doc_properties, doc_state, edit_doc, export_images, export_pages,
    export_text, extract_pictures, find_fields, find_text, forget_versions, list_annots, list_attachments,
    list_fields, n_up, open_pdf, optimize_preview, outline, outline_tree, page_labels, page_links, page_text,
    redaction_marks, render_page, repair_pdf, save_attachment, save_doc, search, text_blocks, text_edit_begin,
    text_edit_end, text_edit_update, word_count;
// Text recognition of a page and of a box on it (commands_ocr.cpp).
Body ocr_page, scan_region;
// Reading aloud with the system voice (commands_speech.cpp).
Body speak_text, speech_available, stop_speaking;
}  // namespace commands
}  // namespace ostrane::shell
