/*
 * Builds the short English texts that name an edit, each returned as a new string and with no
 * state kept between calls. Labels that depend on a number mostly go through one helper, which
 * picks a fixed wording for exactly one item and otherwise puts the number between a prefix and a
 * suffix. Labels that depend on what was edited test which variant alternative or optional part is
 * present, and the order of those tests decides the wording when several could apply.
 */
#include "velmo/edit/history_labels.h"

#include <fmt/format.h>

namespace velmo::edit {
namespace {

// Only n == 1 takes the fixed wording, so zero reads like several: rotate_label(0) gives "Rotate 0
// pages". The suffix must bring its own leading space, as nothing is put between the parts.
std::string counted(std::string_view one, std::size_t n, std::string_view several_prefix,
                    std::string_view several_suffix) {
  if (n == 1) return std::string(one);
  return fmt::format("{}{}{}", several_prefix, n, several_suffix);
}

// get_if yields null for any alternative but ImageStamp, so other specs answer false without
// throwing. The label match is exact, including case.
bool signs(const AnnotSpec& spec) {
  const auto* picture = std::get_if<ImageStamp>(&spec);
  return picture && (picture->label == "Initials" || picture->label == "Signature");
}

}  // namespace

std::string pages_label(std::string_view one, std::string_view verb, std::size_t n) {
  // The formatted prefix is a temporary that the view points into; it lives until the full
  // expression ends, by which time counted has copied it into its result.
  return counted(one, n, fmt::format("{} ", verb), " pages");
}

std::string rotate_label(std::size_t pages) { return pages_label("Rotate page", "Rotate", pages); }
std::string delete_label(std::size_t pages) { return pages_label("Delete page", "Delete", pages); }
std::string move_pages_label() { return "Move pages"; }
std::string insert_blank_label() { return "Insert blank page"; }

std::string insert_files_label(std::size_t files, std::string_view first_name) {
  return counted(fmt::format("Insert {}", first_name), files, "Insert ", " files");
}

std::string paste_picture_label() { return "Paste picture"; }
std::string duplicate_label(std::size_t pages) { return counted("Duplicate page", pages, "Duplicate ", " pages"); }
std::string paste_pages_label(std::size_t pages) { return pages_label("Paste page", "Paste", pages); }
std::string replace_label(std::size_t pages) { return pages_label("Replace page", "Replace", pages); }
std::string crop_label(std::size_t pages) { return pages_label("Crop page", "Crop", pages); }

std::string crop_to_content_label(std::size_t pages) {
  return counted("Remove white margins", pages, "Remove white margins on ", " pages");
}

std::string number_pages_label() { return "Number pages"; }
std::string edit_bookmarks_label() { return "Edit bookmarks"; }

// Unlike the counted labels, this one keeps the number for a single page, so 1 gives "Delete 1
// blank page" and only the plural "s" changes.
std::string delete_blank_label(std::size_t pages) {
  return fmt::format("Delete {} blank page{}", pages, pages == 1 ? "" : "s");
}

std::string upright_label(std::size_t pages) {
  return fmt::format("Turn {} landscape page{} upright", pages, pages == 1 ? "" : "s");
}

std::string fill_fields_label(std::size_t fields) { return counted("Fill field", fields, "Fill ", " fields"); }
std::string add_fields_label() { return "Make form fillable"; }
std::string add_stamp_label(const AnnotSpec& spec) {
  if (std::holds_alternative<TextStamp>(spec)) return "Add date";
  if (std::holds_alternative<RedactMark>(spec)) return "Mark for redaction";
  // std::get throws std::bad_variant_access for any alternative but ImageStamp, so the other kinds
  // have to be returned above this line.
  const std::string& label = std::get<ImageStamp>(spec).label;
  if (label == "Tick") return "Add tick";
  if (label == "Cross") return "Add cross";
  if (label == "Initials") return "Add initials";
  if (label == "Signature") return "Sign";
  return "Place picture";
}

std::string add_stamps_label(const std::vector<StampPlacement>& items) {
  // The empty test must come first, because front() on an empty vector is undefined; an empty list
  // gets the general wording.
  return !items.empty() && signs(items.front().second) ? "Sign every page" : "Add to every page";
}

std::string move_stamp_label(std::string_view stamp) { return fmt::format("Move {}", stamp); }
std::string delete_stamp_label(std::string_view stamp) { return fmt::format("Delete {}", stamp); }
std::string stamp_opacity_label(std::string_view stamp) { return fmt::format("Change {} opacity", stamp); }

std::string security_label(const SecurityPlan& plan) {
  if (std::holds_alternative<Security>(plan)) return "Protect with password";
  if (std::holds_alternative<RemoveSecurity>(plan)) return "Remove password";
  return "Keep protection";
}

// Only the presence of a value counts, not the settings inside it.
std::string optimize_label(const std::optional<Optimize>& optimize) {
  return optimize ? "Compress when saving" : "Stop compressing";
}

std::string shrink_images_label() { return "Make pictures smaller"; }
std::string flatten_label() { return "Flatten"; }

// Background and watermark get their own wording only when each stands alone. Every other mix,
// such as a watermark with a footer or a watermark with a background, falls through to the header
// and footer text.
std::string marks_label(const Marks& marks) {
  const bool lines = marks.header || marks.footer;
  if (marks.background && !lines && !marks.watermark) return "Add page background";
  if (marks.watermark && !lines && !marks.background) return "Add watermark";
  return "Add header and footer";
}

std::string sanitize_label() { return "Remove hidden information"; }
std::string set_info_label() { return "Change document details"; }
std::string attach_label(std::string_view file_name) { return fmt::format("Attach {}", file_name); }
std::string detach_label(std::string_view attachment) { return fmt::format("Remove {}", attachment); }

std::string recognise_text_label(std::size_t pages) {
  return counted("Recognise text", pages, "Recognise text on ", " pages");
}

std::string scan_text_label() { return "Make scanned text editable"; }
std::string mark_for_redaction_label(std::size_t marks) {
  return counted("Mark for redaction", marks, "Mark ", " for redaction");
}
std::string unmark_label() { return "Unmark"; }
std::string remove_redactions_label(std::size_t marks) { return counted("Unmark", marks, "Unmark ", ""); }
std::string apply_redactions_label() { return "Apply redactions"; }

}  // namespace velmo::edit
