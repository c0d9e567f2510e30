// A document's whole-document snapshots: taking one, putting one back in
// place of the document, and letting go of those nothing refers to any more.
// Engine thread only.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "ostrane/session/doc_session.h"

namespace ostrane::pdf {

inline constexpr const char* kSnapshotMismatch = "snapshot does not match the page list";

// Keeps the document's bytes as they are now; gives the snapshot's index.
std::expected<std::size_t, std::string> take_snapshot(DocSession& session);

// Puts snapshot `index` in place of the document (page list kept) and gives
// the index of the snapshot it took of the state it replaced.
std::expected<std::size_t, std::string> restore_snapshot(DocSession& session, std::size_t index);

// Releases the snapshots no history entry and no open text edit refers to.
void history_page_refs(DocSession& session);

}  // namespace ostrane::pdf
