// The file on disk that holds exactly the open document, when there is one:
// nothing that may change the content has been asked of the document since
// it was read, and the file at its path is still the one read. qpdf can then
// read that file instead of a copy PDFium writes first.
#pragma once

#include <filesystem>
#include <optional>

#include "ostrane/session/doc_session.h"

namespace ostrane::doc {

struct FileAsOpened {
  std::filesystem::path path;
  velmo::files::FileIdentity identity;

  // The path still names the file read (checked again after qpdf has read
  // it, since anyone may replace it meanwhile).
  bool still_there() const;
};

std::optional<FileAsOpened> file_as_opened(const pdf::DocSession& session);

}  // namespace ostrane::doc
