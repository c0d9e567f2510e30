// Each stamp kind's members, read from a reader the caller made: the editor's
// annotation descriptions hold these kinds too, read in their own member
// order.
#pragma once

#include "velmo/base/json/object_reader.h"
#include "velmo/edit_records/annot_spec.h"

namespace velmo::edit {

ImageStamp read_image_members(json::ObjectReader& r);
TextStamp read_text_members(json::ObjectReader& r);
RedactMark read_redact_members(json::ObjectReader& r);

}  // namespace velmo::edit
