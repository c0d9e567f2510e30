// Which geometry each markup kind is made of. The store refuses any other
// pairing: a markup whose geometry does not fit its kind has no drawing and
// no annotation form, so it would be lost when the drawing is saved.
#pragma once

#include <optional>
#include <string>

#include "velmo/markup/records.h"

namespace velmo::markup {

// Why a new or reshaped markup of `kind` can't have `geom`; none when it can.
std::optional<std::string> geometry_refusal(MarkupKind kind, const Geom& geom);

}  // namespace velmo::markup
