// How the shared undo and redo of the markup commands reach the document
// history on the engine thread, for the steps that page edits recorded.
#pragma once

#include "velmo/markup/commands.h"
#include "velmo/pdf/engine.h"

namespace velmo::edit {

// Hooks that run the document history's undo, redo and redo clearing as
// jobs on the document. The engine handle must outlive them.
markup::EngineHooks doc_history_hooks(pdf::EngineHandle& engine);

}  // namespace velmo::edit
