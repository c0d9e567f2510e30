// The state the protection and compression dialogs start from: whether the
// file was protected when opened, and what the next save will apply.
#pragma once

#include <nlohmann/json.hpp>

namespace velmo::pdf {
struct EngineDoc;
}

namespace velmo::files {

// {encrypted, protect ("keep", "remove", "set"), openPassword, restricted,
// optimize (null or {linearize}), mail}. Passwords never leave: only whether
// each is set.
nlohmann::ordered_json doc_tools_job(const pdf::EngineDoc& doc);

}  // namespace velmo::files
