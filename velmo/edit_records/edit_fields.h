// The fields of the edit kinds, one reader each, shared by both programs'
// edit requests: each asks `r` for its kind's fields in declaration order and
// leaves judging the outcome to `r.finish()`. `r` walks an object by the
// names of its members, or the values of a positional edit; nested records
// are read in the reader's form.
#pragma once

#include "velmo/base/json/object_reader.h"
#include "velmo/edit_records/edit.h"

namespace velmo::edit {

kind::Rotate read_edit_rotate(json::ObjectReader& r);
kind::Delete read_edit_delete(json::ObjectReader& r);
kind::Reorder read_edit_reorder(json::ObjectReader& r);
kind::InsertBlank read_edit_insert_blank(json::ObjectReader& r);
kind::InsertFiles read_edit_insert_files(json::ObjectReader& r);
kind::InsertImageData read_edit_insert_image_data(json::ObjectReader& r);
kind::Duplicate read_edit_duplicate(json::ObjectReader& r);
kind::PastePages read_edit_paste_pages(json::ObjectReader& r);
kind::ReplacePages read_edit_replace_pages(json::ObjectReader& r);
kind::Crop read_edit_crop(json::ObjectReader& r);
kind::CropToContent read_edit_crop_to_content(json::ObjectReader& r);
kind::SetLabels read_edit_set_labels(json::ObjectReader& r);
kind::SetOutline read_edit_set_outline(json::ObjectReader& r);
kind::SetField read_edit_set_field(json::ObjectReader& r);
kind::SetFields read_edit_set_fields(json::ObjectReader& r);
kind::AddFields read_edit_add_fields(json::ObjectReader& r);
kind::SetSecurity read_edit_set_security(json::ObjectReader& r);
kind::SetOptimize read_edit_set_optimize(json::ObjectReader& r);
kind::ShrinkImages read_edit_shrink_images(json::ObjectReader& r);
kind::AddMarks read_edit_add_marks(json::ObjectReader& r);
kind::SetInfo read_edit_set_info(json::ObjectReader& r);
kind::Attach read_edit_attach(json::ObjectReader& r);
kind::Detach read_edit_detach(json::ObjectReader& r);
kind::AddOcrText read_edit_add_ocr_text(json::ObjectReader& r);
kind::ScanText read_edit_scan_text(json::ObjectReader& r);
kind::AddRedactions read_edit_add_redactions(json::ObjectReader& r);

}  // namespace velmo::edit
