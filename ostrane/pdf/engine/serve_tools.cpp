// The file tools: combining files, n-up sheets, exports, the optimise
// preview and blank pages. Their bodies are not in this build yet: each
// finds its document and says so.
#include "ostrane/pdf/engine/serve.h"

namespace ostrane::pdf {

void serve(Engine&, request::Combine& r) {
  velmo::pdf::send_reply(r.reply, std::unexpected(not_available("combine_files")));
}

void serve(Engine& engine, request::NUp& r) {
  if (!engine.docs.contains(r.doc)) {
    velmo::pdf::send_reply(r.reply, std::unexpected(std::string("document not found")));
    return;
  }
  velmo::pdf::send_reply(r.reply, std::unexpected(not_available("n_up")));
}

void serve(Engine& e, request::OptimizePreview& r) { pending_on_doc(e, r, "optimize_preview"); }
void serve(Engine& e, request::ExportPages& r) { pending_on_doc(e, r, "export_pages"); }
void serve(Engine& e, request::ExportImages& r) { pending_on_doc(e, r, "export_images"); }
void serve(Engine& e, request::ExportText& r) { pending_on_doc(e, r, "export_text"); }
void serve(Engine& e, request::ExtractPictures& r) { pending_on_doc(e, r, "extract_pictures"); }
void serve(Engine& e, request::BlankPages& r) { pending_on_doc(e, r, "blank_pages"); }

}  // namespace ostrane::pdf
