// The drawing app's redaction code works on its own document record. For
// the length of one call the editor lends it the session's PDFium document
// and what that code reads or changes (page list, snapshots, fonts, form,
// protection, redaction report and check); when the loan ends everything
// goes back to the session, including a document the call put in place of
// the old one.
#pragma once

#include <memory>

#include "ostrane/session/doc_session.h"
#include "velmo/pdf/engine_doc.h"

namespace ostrane::doc::redact {

class LentDocument {
 public:
  explicit LentDocument(pdf::DocSession& session);
  ~LentDocument();
  LentDocument(const LentDocument&) = delete;
  LentDocument& operator=(const LentDocument&) = delete;

  velmo::pdf::EngineDoc& doc() { return *doc_; }

 private:
  pdf::DocSession& session_;
  std::unique_ptr<velmo::pdf::EngineDoc> doc_;
};

}  // namespace ostrane::doc::redact
