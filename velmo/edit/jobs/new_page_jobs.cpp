#include "velmo/edit/jobs/new_page_jobs.h"

namespace velmo::edit {
namespace {
std::string not_yet() { return "Inserting pages is not available in this version of Velmo yet."; }
}  // namespace

EditResult insert_blank_job(DocLookup found, std::uint64_t, std::optional<Size>) {
  if (!found) return std::unexpected(found.error());
  return std::unexpected(not_yet());
}
EditResult insert_image_job(DocLookup found, const std::string&, std::uint64_t) {
  if (!found) return std::unexpected(found.error());
  return std::unexpected(not_yet());
}
EditResult insert_files_job(DocLookup found, const std::vector<InsertedFile>&, std::uint64_t) {
  if (!found) return std::unexpected(found.error());
  return std::unexpected(not_yet());
}
EditResult duplicate_job(DocLookup found, const std::vector<std::uint32_t>&, const MarkupsByUid&) {
  if (!found) return std::unexpected(found.error());
  return std::unexpected(not_yet());
}
EditResult paste_pages_job(DocLookup found, const std::vector<std::uint32_t>&, std::uint64_t, const MarkupsByUid&) {
  if (!found) return std::unexpected(found.error());
  return std::unexpected(not_yet());
}
pdf::EngineResult<ExportedPages> export_pages_for_paste_job(DocLookup found, const std::vector<std::uint32_t>&) {
  if (!found) return std::unexpected(found.error());
  return std::unexpected(not_yet());
}
EditResult paste_from_doc_job(DocLookup found, const ExportedPages&, const std::vector<std::uint32_t>&,
                              const MarkupsByUid&, std::uint64_t) {
  if (!found) return std::unexpected(found.error());
  return std::unexpected(not_yet());
}
EditResult replace_pages_job(DocLookup found, const std::string&, const FileMarkups&, const std::vector<std::uint32_t>&) {
  if (!found) return std::unexpected(found.error());
  return std::unexpected(not_yet());
}

}  // namespace velmo::edit
