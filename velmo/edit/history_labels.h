// The history labels of page and document edits, as Undo and Redo show them.
// A label that counts has a form for one thing and a form for several, with
// the number in decimal digits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmo/edit_records/document_records.h"
#include "velmo/edit_records/marks_records.h"

namespace velmo::edit {

// `one` for a single page, else the verb, a space, n and " pages".
std::string pages_label(std::string_view one, std::string_view verb, std::size_t n);

std::string rotate_label(std::size_t pages);
std::string delete_label(std::size_t pages);
std::string move_pages_label();
std::string insert_blank_label();
// "Insert " + the file's name for one file, else "Insert n files".
std::string insert_files_label(std::size_t files, std::string_view first_name);
std::string paste_picture_label();
std::string duplicate_label(std::size_t pages);
std::string paste_pages_label(std::size_t pages);
std::string replace_label(std::size_t pages);
std::string crop_label(std::size_t pages);
std::string crop_to_content_label(std::size_t pages);
std::string number_pages_label();
std::string edit_bookmarks_label();
std::string delete_blank_label(std::size_t pages);
std::string upright_label(std::size_t pages);
std::string fill_fields_label(std::size_t fields);
std::string add_fields_label();
// "Add tick", "Sign", "Place picture", "Add date", "Mark for redaction" …
std::string add_stamp_label(const AnnotSpec& spec);
// Only the first placement decides: a signature or initials sign.
std::string add_stamps_label(const std::vector<StampPlacement>& items);
std::string move_stamp_label(std::string_view stamp);
std::string delete_stamp_label(std::string_view stamp);
std::string stamp_opacity_label(std::string_view stamp);
std::string security_label(const SecurityPlan& plan);
std::string optimize_label(const std::optional<Optimize>& optimize);
std::string shrink_images_label();
std::string flatten_label();
std::string marks_label(const Marks& marks);
std::string sanitize_label();
std::string set_info_label();
std::string attach_label(std::string_view file_name);
std::string detach_label(std::string_view attachment);
std::string recognise_text_label(std::size_t pages);
std::string scan_text_label();
// Marks added by drawing or by a search.
std::string mark_for_redaction_label(std::size_t marks);
std::string unmark_label();
std::string remove_redactions_label(std::size_t marks);
std::string apply_redactions_label();

}  // namespace velmo::edit
