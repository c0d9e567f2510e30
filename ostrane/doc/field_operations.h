// Filling one form field through PDFium's form filler, as the user would:
// typing into a text field, clicking a check box, picking list options.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "ostrane/doc/doc_operations.h"
#include "ostrane/session/page_helpers.h"

namespace ostrane::doc {

inline constexpr const char* kNoForm = "this PDF has no form";
inline constexpr const char* kFieldNotFound = "field not found";

// The field's current value of the same kind as `like`.
std::expected<velmo::edit::FieldValue, std::string> read_field_state(const pdf::DocSession& session, PageUid uid,
                                                                    int index, const velmo::edit::FieldValue& like);

OpResult set_field(pdf::DocSession& session, const pdf::op::SetField& fill);

}  // namespace ostrane::doc
