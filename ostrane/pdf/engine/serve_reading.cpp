// The reading requests whose bodies are not in this build yet (text editing,
// recognition pictures, redaction marks): each finds its document and says so.
// Text, search, listings, structure and comparison: serve_document_reading.cpp.
#include <fmt/format.h>

#include "ostrane/pdf/engine/serve.h"

namespace ostrane::pdf {

void serve(Engine& e, request::RedactionMarks& r) { pending_on_doc(e, r, "redaction_marks"); }
void serve(Engine& e, request::TextBlocks& r) { pending_on_doc(e, r, "text_blocks"); }
void serve(Engine& e, request::TextEditBegin& r) { pending_on_doc(e, r, "text_edit_begin"); }
void serve(Engine& e, request::TextEditUpdate& r) { pending_on_doc(e, r, "text_edit_update"); }
void serve(Engine& e, request::TextEditEnd& r) { pending_on_doc(e, r, "text_edit_end"); }
void serve(Engine& e, request::OcrImage& r) { pending_on_doc(e, r, "ocr_page"); }

std::string not_available(std::string_view command) { return fmt::format("{} is not available yet", command); }

}  // namespace ostrane::pdf
