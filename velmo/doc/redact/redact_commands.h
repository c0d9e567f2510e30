// The redaction listing commands as the dispatcher calls them: each sends
// one job to the engine thread and answers JSON.
#pragma once

#include "velmo/pdf/commands.h"

namespace velmo::doc::redact {

// redaction_marks {doc}: every redaction mark, in page and annotation order.
pdf::CommandResult redaction_marks(pdf::EngineHandle& engine, pdf::DocId doc);

// redaction_report {doc}: the last report of applying redactions, or null.
pdf::CommandResult redaction_report(pdf::EngineHandle& engine, pdf::DocId doc);

}  // namespace velmo::doc::redact
