// The save's jobs on the engine thread: where a redacted document came from,
// the document's bytes for a full save with its save settings, and bringing
// the engine's document up to date after the file is written (with the
// examination of a redacted document's new file).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "velmo/pdf/engine.h"
#include "velmo/pdf/save_options.h"
#include "velmo/pdf/save_result.h"
#include "velmo/pdf/saved_bytes.h"

namespace velmo::pdf {

struct DocSaveData {
  std::vector<std::uint8_t> bytes;  // the app's own markup annotations left out
  std::optional<PageLabels> labels;
  SaveOptions options;
};

// The `original` path of the document's redaction, or none.
EngineResult<std::optional<std::string>> redaction_origin(EngineHandle& engine, DocId doc);

// The document saved to bytes with PDFium, the app's markup annotations
// removed from them, with the pending protection, compression and clean-up.
// `qpdf` is the install's program, handed on in the options.
EngineResult<DocSaveData> fetch_doc_bytes(EngineHandle& engine, DocId doc, bool lock_signatures,
                                          const std::optional<std::filesystem::path>& qpdf);

struct VerifyReply {
  std::optional<RedactionReport> report;
  bool removed_info = false;  // information was removed since the previous save
  bool verified = false;      // a redaction check was waiting and ran
};

// After a full save that is not a copy: the written file becomes the saved
// state of the document; a waiting redaction check examines it.
EngineResult<VerifyReply> verify_redaction(EngineHandle& engine, DocId doc, std::filesystem::path written,
                                           bool page_labels, MarkupFileSteps::MarkupTexts markup_texts = {});

}  // namespace velmo::pdf
