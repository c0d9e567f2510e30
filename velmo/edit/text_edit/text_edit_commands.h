// The text edit commands as the dispatcher runs them, and the settle step
// every other document command runs first so that an open edit is kept as
// its own "Edit text" step before anything else reads or changes the file.
// Callers of begin, update and end hold the change lock for the whole call.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/markup/session.h"
#include "velmo/pdf/engine.h"

namespace velmo::text_edit {

struct TextEditContext {
  pdf::EngineHandle& engine;
  markup::SessionMap& sessions;
};

// Commits the document's open edit, recording its step on the session. A
// closed document counts as settled.
std::expected<void, std::string> settle_text_edit(const TextEditContext& context, std::uint32_t doc);

// `text_blocks` {doc, uid}.
std::expected<nlohmann::ordered_json, std::string> text_blocks(pdf::EngineHandle& engine, std::uint32_t doc,
                                                               std::uint32_t uid);

// Each answers the TextEditState JSON text {delta, layout}.
std::expected<std::string, std::string> text_edit_begin(const TextEditContext& context, std::uint32_t doc,
                                                        std::uint32_t uid, const std::vector<std::uint32_t>& objects);
std::expected<std::string, std::string> text_edit_update(const TextEditContext& context, std::uint32_t doc,
                                                         const std::string& text);
std::expected<std::string, std::string> text_edit_end(const TextEditContext& context, std::uint32_t doc, bool commit);

}  // namespace velmo::text_edit
