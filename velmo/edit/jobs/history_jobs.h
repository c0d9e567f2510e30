// The document history's undo and redo and the dropping of its redo steps,
// sent to the engine thread for the markup commands' history travel.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "velmo/markup/commands.h"
#include "velmo/pdf/engine.h"

namespace velmo::edit {

std::expected<markup::ContentAnswer, std::string> content_history(pdf::EngineHandle& engine, std::uint32_t doc,
                                                                  markup::Direction direction);

std::expected<void, std::string> clear_doc_redo_job(pdf::EngineHandle& engine, std::uint32_t doc);

}  // namespace velmo::edit
