// The jobs that write into the document as a whole: headers, footers,
// watermarks, backgrounds and Bates numbers drawn onto pages, and the
// document details. Both are undone through a whole-document snapshot.
#pragma once

#include "velmo/edit_records/edit.h"
#include "velmo/edit/jobs/job_frame.h"

namespace velmo::edit {

EditResult add_marks_job(DocLookup found, const Marks& marks);
EditResult set_info_job(DocLookup found, const DocInfo& info);

}  // namespace velmo::edit
