/*
 * Passes the session, check data and path of the written file to velmo's examine_saved_file and
 * returns its result unchanged.
 */
#include "ostrane/doc/redact/redaction_check.h"

#include "velmo/pdf/redaction_check.h"

namespace ostrane::doc::redact {

velmo::pdf::FileCheck verify_redaction(pdf::DocSession& session, const pdf::RedactionCheck& check,
                                       const std::filesystem::path& written) {
  return velmo::pdf::examine_saved_file(session, check, written);
}

}  // namespace ostrane::doc::redact
