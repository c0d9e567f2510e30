/*
 * Runs two queries on a document through the engine and turns the results into JSON: its redaction
 * marks as an array, and its redaction report.
 */
#include "velmo/doc/redact/redact_commands.h"

#include "velmo/doc/redact/redaction_marks.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::doc::redact {

pdf::CommandResult redaction_marks(pdf::EngineHandle& engine, pdf::DocId doc) {
  auto marks = engine.with_doc<std::vector<RedactionMark>>(doc, [](pdf::EngineDoc& d) { return redaction_marks_job(d); });
  if (!marks) return std::unexpected(marks.error());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const RedactionMark& mark : *marks) out.push_back(redaction_mark_json(mark));
  return out;
}

pdf::CommandResult redaction_report(pdf::EngineHandle& engine, pdf::DocId doc) {
  auto report = engine.with_doc<std::optional<pdf::RedactionReport>>(
      doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<std::optional<pdf::RedactionReport>> { return d.save.redaction; });
  if (!report) return std::unexpected(report.error());
  // The outer error means the engine call failed. An empty optional means the document holds no
  // report, which is a valid answer and goes out as JSON null.
  if (!*report) return nlohmann::ordered_json(nullptr);
  return pdf::redaction_report_json(**report);
}

}  // namespace velmo::doc::redact
