// The reading requests: text, search, listings, structure, comparison, text
// editing and recognition pictures. Their bodies are not in this build yet:
// each finds its document and says so.
#include <fmt/format.h>

#include "ostrane/pdf/engine/serve.h"

namespace ostrane::pdf {

// These one-line handlers pass pending_on_doc the name that the answer carries. It is a plain
// string, so nothing ties it to the request type: OcrImage goes by "ocr_page".
void serve(Engine& e, request::Search& r) { pending_on_doc(e, r, "search"); }
void serve(Engine& e, request::FindText& r) { pending_on_doc(e, r, "find_text"); }
void serve(Engine& e, request::PageText& r) { pending_on_doc(e, r, "page_text"); }
void serve(Engine& e, request::WordCount& r) { pending_on_doc(e, r, "word_count"); }
void serve(Engine& e, request::PageLinks& r) { pending_on_doc(e, r, "page_links"); }
void serve(Engine& e, request::ListAnnots& r) { pending_on_doc(e, r, "list_annots"); }
void serve(Engine& e, request::ListFields& r) { pending_on_doc(e, r, "list_fields"); }
void serve(Engine& e, request::FindFields& r) { pending_on_doc(e, r, "find_fields"); }
void serve(Engine& e, request::RedactionMarks& r) { pending_on_doc(e, r, "redaction_marks"); }
void serve(Engine& e, request::DocProperties& r) { pending_on_doc(e, r, "doc_properties"); }
void serve(Engine& e, request::ListAttachments& r) { pending_on_doc(e, r, "list_attachments"); }
void serve(Engine& e, request::SaveAttachment& r) { pending_on_doc(e, r, "save_attachment"); }
void serve(Engine& e, request::Outline& r) { pending_on_doc(e, r, "outline"); }
void serve(Engine& e, request::OutlineTree& r) { pending_on_doc(e, r, "outline_tree"); }
void serve(Engine& e, request::PageLabels& r) { pending_on_doc(e, r, "page_labels"); }
void serve(Engine& e, request::TextBlocks& r) { pending_on_doc(e, r, "text_blocks"); }
void serve(Engine& e, request::TextEditBegin& r) { pending_on_doc(e, r, "text_edit_begin"); }
void serve(Engine& e, request::TextEditUpdate& r) { pending_on_doc(e, r, "text_edit_update"); }
void serve(Engine& e, request::TextEditEnd& r) { pending_on_doc(e, r, "text_edit_end"); }
void serve(Engine& e, request::OcrImage& r) { pending_on_doc(e, r, "ocr_page"); }

// A comparison names two documents, so it checks both here and builds its own reply instead of
// going through the one-document helper.
void serve(Engine& engine, request::CompareDocs& r) {
  // Either missing document ends the request, and the answer does not say which of the two it was.
  // The return keeps the reply slot from being used a second time below.
  if (!engine.docs.contains(r.older) || !engine.docs.contains(r.newer)) {
    velmo::pdf::send_reply(r.reply, std::unexpected(std::string("one of the documents is closed")));
    return;
  }
  velmo::pdf::send_reply(r.reply, std::unexpected(not_available("compare_docs")));
}

// Makes the error text from the command's name: "compare_docs" gives "compare_docs is not
// available yet". The result owns its characters, so it stays valid after the viewed name is gone.
std::string not_available(std::string_view command) { return fmt::format("{} is not available yet", command); }

}  // namespace ostrane::pdf
