// The start-up scripts the shell puts into every page of the app.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform::detail {

struct StartupScript {
  std::string_view name;    // "bridge.js"
  std::string_view source;  // byte for byte as hashed for the policy
};

// bridge.js first: the other two use the object it defines.
std::span<const StartupScript> startup_scripts();
const StartupScript& bridge_script();

// The policy source "'sha256-<base64>'" of one script text.
std::string script_hash_source(std::string_view source);

// Inserts `snippet` right after the opening <head> tag (else after <html>,
// else at the start), so it comes before any script of the page.
std::string insert_into_head(std::string_view html, std::string_view snippet);

// Test host: root-absolute src/href attributes ("/assets/x.js") get the
// per-run path prefix, so the page's files resolve under it.
std::string prefix_root_paths(std::string_view html, std::string_view prefix);

// The marker the bridge reads its window label from.
std::string label_meta(std::string_view label);

}  // namespace platform::detail
