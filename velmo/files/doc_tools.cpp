/*
 * Turns the document's pending save settings into the JSON the dialogs start from, keeping how the
 * file was opened apart from what the next save will do, and changing nothing.
 */
#include "velmo/files/doc_tools.h"

#include "velmo/pdf/engine_doc.h"

namespace velmo::files {

nlohmann::ordered_json doc_tools_job(const pdf::EngineDoc& doc) {
  const pdf::SecurityPlan& plan = doc.save.security;
  const bool set = plan.kind == pdf::SecurityPlan::Kind::set;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["encrypted"] = doc.encrypted;
  out["protect"] = plan.kind == pdf::SecurityPlan::Kind::keep ? "keep" : set ? "set" : "remove";
  // Both flags need the `set` kind, so under keep or remove they are false whatever passwords the
  // plan still holds.
  out["openPassword"] = set && !plan.value.userPassword.empty();
  out["restricted"] = set && !plan.value.ownerPassword.empty();
  if (doc.save.optimize) {
    out["optimize"] = nlohmann::ordered_json::object();
    out["optimize"]["linearize"] = doc.save.optimize->linearize;
  } else {
    out["optimize"] = nullptr;
  }
  out["mail"] = true;
  return out;
}

}  // namespace velmo::files
