/*
 * Answers four read requests by running jobs against the open document and shaping their results
 * as ordered JSON. Each command passes a lambda to json_job, which hands it to the engine; lists
 * then go through json_list with a writer for one item.
 */
#include "velmo/doc/stamp_commands.h"

#include "velmo/doc/annot_spec_json.h"
#include "velmo/doc/field_detect.h"
#include "velmo/doc/stamp_list.h"
#include "velmo/pdf/engine.h"

namespace velmo::doc {

namespace {

using Json = nlohmann::ordered_json;

// The job is moved into the closure, and the commands capture their arguments by value, so it
// holds no reference to the caller's stack.
template <class Job>
CommandResult json_job(EngineHandle& engine, DocId doc, Job job) {
  return engine.with_doc<Json>(doc, [job = std::move(job)](pdf::EngineDoc& d) -> pdf::EngineResult<Json> {
    return job(d);
  });
}

// An empty list gives an empty array, not null; an error passes through unchanged.
template <class T, class Write>
std::expected<Json, std::string> json_list(const std::expected<std::vector<T>, std::string>& items, Write write) {
  if (!items) return std::unexpected(items.error());
  Json out = Json::array();
  for (const T& item : *items) out.push_back(write(item));
  return out;
}

}  // namespace

CommandResult list_stamps(EngineHandle& engine, DocId doc, std::uint32_t uid) {
  return json_job(engine, doc, [uid](pdf::EngineDoc& d) { return json_list(list_stamps_job(d, uid), stamp_info_json); });
}

CommandResult stamp_spec(EngineHandle& engine, DocId doc, std::uint32_t uid, const std::string& id) {
  return json_job(engine, doc, [uid, id](pdf::EngineDoc& d) -> std::expected<Json, std::string> {
    auto spec = stamp_spec_job(d, uid, id);
    if (!spec) return std::unexpected(spec.error());
    // Null means the stamp has no description to give, as distinct from an error.
    if (!*spec) return Json(nullptr);
    return annot_spec_tree(**spec);
  });
}

CommandResult find_fields(EngineHandle& engine, DocId doc) {
  return json_job(engine, doc, [](pdf::EngineDoc& d) { return json_list(find_fields_job(d), found_field_json); });
}

CommandResult list_fields(EngineHandle& engine, DocId doc, std::uint32_t uid) {
  return json_job(engine, doc, [uid](pdf::EngineDoc& d) { return json_list(list_fields_job(d, uid), field_info_json); });
}

}  // namespace velmo::doc
