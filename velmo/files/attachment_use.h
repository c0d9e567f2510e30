// What the app does with a file attached to a PDF, decided by its name alone.
#pragma once

#include <string_view>

namespace velmo::files {

enum class AttachmentUse {
  velmo,     // a PDF: opened as a further document of the app
  app,       // pictures, text, CSV, macro-free Office files: the system's program
  save_only  // anything else: only saved where the user says
};

// By the extension after the last dot of the trimmed name, in any letter
// case; a name without a dot, or whose only dot comes first, is save-only.
AttachmentUse openable_attachment(std::string_view name);

// "velmo", "app", "saveOnly".
std::string_view attachment_use_text(AttachmentUse use);

}  // namespace velmo::files
