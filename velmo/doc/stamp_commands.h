// The read-only stamp and field commands as the dispatcher calls them: each
// sends one job to the engine thread and answers its JSON.
#pragma once

#include <cstdint>
#include <string>

#include "velmo/pdf/commands.h"

namespace velmo::doc {

using pdf::CommandResult;
using pdf::DocId;
using pdf::EngineHandle;

// list_stamps {doc, uid}: [StampInfo].
CommandResult list_stamps(EngineHandle& engine, DocId doc, std::uint32_t uid);
// stamp_spec {doc, uid, id}: the stamp's description, or null.
CommandResult stamp_spec(EngineHandle& engine, DocId doc, std::uint32_t uid, const std::string& id);
// find_fields {doc}: [FoundField].
CommandResult find_fields(EngineHandle& engine, DocId doc);
// list_fields {doc, uid}: [FieldInfo].
CommandResult list_fields(EngineHandle& engine, DocId doc, std::uint32_t uid);

}  // namespace velmo::doc
