// Duplicating an annotation the editor made: its stored description read
// back, brought to where the annotation now is (it may have been moved since
// it was made) and moved on by 12 points.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "ostrane/session/annot_spec.h"
#include "ostrane/session/doc_session.h"

namespace ostrane::edit {

inline constexpr const char* kCannotDuplicate =
    "Only comments made in Ostrane can be duplicated, and pictures only in the session they were placed.";

// The description of annotation `id` of page `uid` where it now stands; none
// when it has no usable description (not made here, or a picture placed
// before the document was opened).
std::expected<std::optional<annots::AnnotSpec>, std::string> duplicate_annot(pdf::DocSession& session,
                                                                             pdf::PageUid uid, const std::string& id);

// Every x of the description's geometry moved by dx, every y by dy.
annots::AnnotSpec offset_annot_spec(annots::AnnotSpec spec, float dx, float dy);

}  // namespace ostrane::edit
