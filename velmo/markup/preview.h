// The markup a draft would make, for the page to show while the user draws or
// reshapes; nothing is stored and no counter moves.
#pragma once

#include <optional>

#include "velmo/markup/apply_cmd.h"
#include "velmo/markup/markup_view.h"

namespace velmo::markup {

// With `of`: that stored markup with the draft's geometry (none when it is
// gone). Without: the new markup, id 0 and the next display number.
std::optional<MarkupView> preview_markup(const DocSession& session, const Draft& draft,
                                         std::optional<std::uint32_t> of,
                                         const std::string& author, Units units);

}  // namespace velmo::markup
