// The page edit command: one `Edit` checked, sent to the engine as a job on
// the document, and its answer brought into the document's session (the
// history step with its label, the markups following their pages).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "velmo/edit_records/edit.h"
#include "velmo/markup/markup_change.h"
#include "velmo/markup/measure.h"
#include "velmo/markup/session.h"
#include "velmo/pdf/engine.h"

namespace velmo::edit {

struct EditPagesContext {
  pdf::EngineHandle& engine;
  markup::SessionMap& sessions;
  std::string author;    // the user's name, for stamps
  markup::Units units;   // for measurements of markups that move
  // Ends a text edit in progress on the document, recording its own step;
  // empty where there is none to end.
  std::function<std::expected<void, std::string>(std::uint32_t doc)> settle_text_edit;
};

// The caller holds the change lock for the whole call. Any failure leaves the
// session's markups, history and dirty flag as they were.
std::expected<markup::MarkupChange, std::string> edit_pages(const EditPagesContext& context, std::uint32_t doc,
                                                            Edit edit);

}  // namespace velmo::edit
