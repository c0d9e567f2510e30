#include "ostrane/doc/redact/redaction_check.h"

#include "ostrane/doc/redact/lent_document.h"
#include "velmo/pdf/redaction_check.h"

namespace ostrane::doc::redact {

velmo::pdf::FileCheck verify_redaction(pdf::DocSession& session, const pdf::RedactionCheck& check,
                                       const std::filesystem::path& written) {
  // Copied first: the check may be the session's own, which the loan moves.
  const pdf::RedactionCheck wanted = check;
  LentDocument lent(session);
  return velmo::pdf::examine_saved_file(lent.doc(), wanted, written);
}

}  // namespace ostrane::doc::redact
