// The save command: one save at a time (the caller holds the change lock),
// the redaction rule, the choice between writing only the markups and
// writing the whole document, and what the session and the engine's
// document learn once the file is written.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "velmo/markup/measure.h"
#include "velmo/markup/session.h"
#include "velmo/pdf/engine.h"
#include "velmo/pdf/doc_save_state.h"
#include "velmo/pdf/save_result.h"
#include "velmo/pdf/saved_bytes.h"

namespace velmo::pdf {

// The markup-only save: writes the session's markups into the file as an
// incremental update, under the session map's lock. Supplied by the markup
// storage.
using MarkupWriteTask = std::function<std::expected<SaveResult, std::string>(
    markup::SessionMap& sessions, std::uint32_t doc, const std::optional<std::filesystem::path>& dest, bool copy,
    markup::Units units, const std::filesystem::path& versions_root)>;

inline constexpr std::string_view kRedactedSaveAs =
    "SAVEAS:A redacted document is always saved as a new file, so the original stays as it was. Choose a new name.";

struct SaveDocContext {
  EngineHandle& engine;
  markup::SessionMap& sessions;
  const MarkupWriteTask& write_markups;
  const MarkupFileSteps& markup_steps;
  std::filesystem::path versions_root;
  markup::Units units;
  bool lock_signatures = true;
  std::optional<std::filesystem::path> qpdf;
  bool always_in_full = false;  // test builds: take the full save even when pages are unchanged
  // Test builds: the protection, compression and clean-up the document's next
  // save applies, as page edits and document tools will set them.
  std::optional<DocSaveState> test_pending;
};

std::expected<SaveResult, std::string> save_doc(const SaveDocContext& context, DocId doc,
                                                const std::optional<std::filesystem::path>& dest, bool copy);

}  // namespace velmo::pdf
