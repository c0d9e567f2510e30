#include "velmo/edit/jobs/blank_margin_jobs.h"

namespace velmo::edit {

EditResult delete_blank_job(DocLookup found, const std::set<std::uint32_t>&) {
  if (!found) return std::unexpected(found.error());
  return std::unexpected(std::string("Deleting blank pages is not available in this version of Velmo yet."));
}

EditResult crop_to_content_job(DocLookup found, const std::vector<std::uint32_t>&, float) {
  if (!found) return std::unexpected(found.error());
  return std::unexpected(std::string("Cropping to content is not available in this version of Velmo yet."));
}

}  // namespace velmo::edit
