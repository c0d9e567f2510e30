/*
 * Turns a save's result into JSON, with the redaction report and its file check nested inside.
 * ordered_json keeps insertion order, so the order of the assignments is the order of the keys in
 * the output.
 */
#include "velmo/pdf/save_result.h"

namespace velmo::pdf {

nlohmann::ordered_json file_check_json(const FileCheck& check) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["path"] = check.path;
  out["traces"] = check.traces;
  out["regions"] = check.regions;
  out["strings"] = check.strings;
  out["objects"] = check.objects;
  // A default-built JSON value is null, so the key is present even without an error.
  out["error"] = check.error ? nlohmann::ordered_json(*check.error) : nlohmann::ordered_json();
  return out;
}

nlohmann::ordered_json redaction_report_json(const RedactionReport& report) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["marks"] = report.marks;
  out["pages"] = report.pages;
  out["traces"] = report.traces;
  out["bluntPages"] = report.bluntPages;
  out["rasterPages"] = report.rasterPages;
  out["cleaned"] = report.cleaned;
  out["notes"] = report.notes;
  out["original"] = report.original;
  out["file"] = report.file ? file_check_json(*report.file) : nlohmann::ordered_json();
  return out;
}

nlohmann::ordered_json save_result_json(const SaveResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["path"] = result.path;
  out["name"] = result.name;
  out["written"] = result.written;
  out["meta"] = markup::doc_meta_json(result.meta);
  out["versionsHoldRemoved"] = result.versionsHoldRemoved;
  // Unlike `file` and `error`, which become null, this key is missing when there is no report.
  if (result.redaction) out["redaction"] = redaction_report_json(*result.redaction);
  return out;
}

}  // namespace velmo::pdf
