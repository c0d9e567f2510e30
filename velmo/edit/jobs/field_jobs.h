// The jobs that fill form fields and that add fillable fields to a flat form.
#pragma once

#include <cstdint>
#include <vector>

#include "velmo/edit_records/edit.h"
#include "velmo/edit/jobs/job_frame.h"

namespace velmo::edit {

inline constexpr const char* kNoFieldsFound = "No blank lines or boxes were found.";
inline constexpr const char* kNoFieldsToFill = "There are no matching empty fields of the form's own to fill.";

EditResult add_fields_job(DocLookup found, const std::vector<FoundField>& fields);
// Fields that the app added itself are left out.
EditResult set_fields_job(DocLookup found, std::vector<FieldItem> items);
EditResult set_field_job(DocLookup found, FieldItem item);

// The widget index on the page once the app's markup annotations are off
// it: the front end counts them in while they are still attached.
std::int32_t widget_index_without_markups(const EngineDoc& doc, std::uint32_t uid, std::int32_t index);

}  // namespace velmo::edit
