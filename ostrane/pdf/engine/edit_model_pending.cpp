// The edit model's entry points until the edit model is built in: the edit
// is read as an object with a text `kind`, and applying any edit says that
// editing is not available yet.
#include "ostrane/pdf/engine/edit_model.h"

#include "velmo/base/json/messages.h"

namespace ostrane::pdf {
namespace {

constexpr const char* kNotYet = "edit_doc is not available yet";

}  // namespace

std::expected<Edit, std::string> read_edit(const velmo::json::JsonValue& value) {
  if (!value.as_object()) return std::unexpected(velmo::json::invalid_type(value, "internally tagged enum Edit"));
  return Edit{value};
}

std::optional<PastePages> paste_pages_of(const Edit&) { return std::nullopt; }

std::expected<DocState, std::string> paste_pages_edit(Engine&, DocId, DocId, std::vector<PageUid>, std::uint64_t) {
  return std::unexpected(std::string(kNotYet));
}

std::expected<void, std::string> edit_document(DocSession&, Edit) { return std::unexpected(std::string(kNotYet)); }

std::expected<void, std::string> apply_op_with_history(DocSession&, const std::string&, DocOp) {
  return std::unexpected(std::string(kNotYet));
}

std::expected<std::size_t, std::string> restore_snapshot(DocSession&, std::size_t) {
  return std::unexpected(std::string(kNotYet));
}

void history_page_refs(DocSession& session) {
  std::set<std::size_t> referenced = session.history.referenced_snapshots();
  if (session.text_edit && session.text_edit->state == TextEditSession::State::snapshot_taken)
    referenced.insert(session.text_edit->snapshot);
  session.lookups.snapshots.release_unreferenced(referenced);
}

}  // namespace ostrane::pdf
