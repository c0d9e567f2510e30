// The jobs of document-wide edits that keep the pages where they are:
// turning landscape pages upright, the protection and compression the next
// save applies, attachments and recognised text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmo/edit_records/edit.h"
#include "velmo/edit/jobs/job_frame.h"

namespace velmo::edit {

inline constexpr const char* kNoLandscapePages = "There are no landscape pages: every page is already upright.";
inline constexpr const char* kAlreadySaved = "That is already how this file will be saved.";
inline constexpr const char* kNoPasswordToRemove = "This PDF has no password to remove.";
inline constexpr const char* kNotCompressing = "This file isn't being compressed.";
inline constexpr const char* kAlreadyCompressing = "This file is already compressed when it is saved.";
inline constexpr const char* kOcrPageGone = "A page was deleted while its text was being read. Try again.";

EditResult upright_job(DocLookup found);
EditResult set_security_job(DocLookup found, const SecurityPlan& plan);
// The plan as saving carries it out.
pdf::SecurityPlan save_plan(const SecurityPlan& plan);
EditResult set_optimize_job(DocLookup found, const std::optional<Optimize>& optimize);
// `name` and `bytes` as the command read them from the file.
EditResult attach_job(DocLookup found, const std::string& name, const std::string& bytes);
EditResult detach_job(DocLookup found, const std::string& name);
EditResult add_ocr_text_job(DocLookup found, const std::vector<OcrPage>& pages);
inline constexpr const char* kScanPageGone = "That sheet was deleted while its text was being read. Try again.";
EditResult scan_text_job(DocLookup found, const ScanText& scan);

}  // namespace velmo::edit
