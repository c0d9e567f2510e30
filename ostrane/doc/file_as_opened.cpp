#include "ostrane/doc/file_as_opened.h"

namespace ostrane::doc {

bool FileAsOpened::still_there() const { return velmo::files::identity_of(path) == identity; }

std::optional<FileAsOpened> file_as_opened(const pdf::DocSession& session) {
  if (session.untitled || !session.opened_file) return std::nullopt;
  if (session.changes != session.changes_leaving_content) return std::nullopt;
  // What a save leaves out of, or draws into, the file it writes; none of it
  // can be there without a change, but a save must never miss one.
  if (session.text_edit || session.save.content_rewritten || session.redacted || session.save.redaction ||
      !session.lookups.deleted_annots.empty() || !session.lookups.signature_pictures.empty() ||
      session.save.redaction_check)
    return std::nullopt;
  FileAsOpened file{session.path, *session.opened_file};
  if (!file.still_there()) return std::nullopt;
  return file;
}

}  // namespace ostrane::doc
