/*
 * Sorts an attachment into one of three treatments by comparing the end of its name with fixed
 * extensions, and gives each treatment its text form. The file's contents play no part.
 */
#include "velmo/files/attachment_use.h"

#include <array>
#include <string>

#include "velmo/text/utf8.h"

namespace velmo::files {

AttachmentUse openable_attachment(std::string_view name) {
  // Only ASCII letters matter to the extensions below; no other character
  // lower-cases into one of them.
  std::string lower(text::trim_unicode_white_space(name));
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::size_t dot = lower.rfind('.');
  // "Report.PDF" has its dot at 6 and goes on with "pdf"; ".pdf" has it at 0 and stops here. A
  // name ending in a dot goes on with an empty extension, which matches nothing below.
  if (dot == std::string::npos || dot == 0) return AttachmentUse::save_only;
  const std::string_view extension = std::string_view(lower).substr(dot + 1);
  if (extension == "pdf") return AttachmentUse::velmo;
  static constexpr std::array<std::string_view, 16> kSystemOpens = {
      "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp", "txt", "csv", "docx", "xlsx", "pptx", "odt", "ods", "odp"};
  for (std::string_view known : kSystemOpens)
    if (extension == known) return AttachmentUse::app;
  return AttachmentUse::save_only;
}

std::string_view attachment_use_text(AttachmentUse use) {
  switch (use) {
    case AttachmentUse::velmo: return "velmo";
    case AttachmentUse::app: return "app";
    case AttachmentUse::save_only: return "saveOnly";
  }
  // Reached only by a value outside the three enumerators. As the switch has no default label, a
  // compiler can warn about an enumerator it misses.
  return "saveOnly";
}

}  // namespace velmo::files
