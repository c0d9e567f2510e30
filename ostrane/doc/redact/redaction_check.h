// The check of the file a redacted document was just saved to: text left
// under the boxes, marked words found more often than expected, and marked
// words inside the file's objects. It changes no file.
#pragma once

#include <filesystem>

#include "ostrane/session/doc_session.h"
#include "velmo/pdf/save_result.h"

namespace ostrane::doc::redact {

// Failures are the result's `error`, with the counts reached so far.
velmo::pdf::FileCheck verify_redaction(pdf::DocSession& session, const pdf::RedactionCheck& check,
                                       const std::filesystem::path& written);

}  // namespace ostrane::doc::redact
