// The in-place text editing requests: the editable blocks of a page, and
// beginning, updating and ending the edit of one block.
#include "ostrane/pdf/engine/serve.h"
#include "ostrane/text_edit/text_blocks.h"
#include "ostrane/text_edit/text_edit_session.h"

namespace ostrane::pdf {

void serve(Engine& e, request::TextBlocks& r) {
  with_doc(e, r, [&](DocSession& session) -> EngineResult<Json> { return text_edit::list_text_blocks(session, r.uid); });
}

void serve(Engine& e, request::TextEditBegin& r) {
  with_doc(e, r, [&](DocSession& session) -> EngineResult<Json> {
    auto layout = text_edit::begin_text_edit(session, r.uid, r.objects);
    if (!layout) return std::unexpected(layout.error());
    return text_edit::layout_json(*layout);
  });
}

void serve(Engine& e, request::TextEditUpdate& r) {
  with_doc(e, r, [&](DocSession& session) -> EngineResult<TextEditUpdated> {
    auto updated = text_edit::update_text_edit(session, r.text);
    if (!updated) return std::unexpected(updated.error());
    return TextEditUpdated{std::move(updated->first), text_edit::layout_json(updated->second)};
  });
}

void serve(Engine& e, request::TextEditEnd& r) {
  with_doc(e, r, [&](DocSession& session) { return text_edit::end_text_edit(session); });
}

}  // namespace ostrane::pdf
