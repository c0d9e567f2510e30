// The jobs of the edits that clean a document out: removing hidden
// information, flattening (two stages: the document's bytes for the
// command to write the drawing's markups into, then the flatten of those
// bytes) and making oversized pictures smaller.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "velmo/edit_records/edit.h"
#include "velmo/edit/jobs/job_frame.h"
#include "velmo/markup/measure.h"
#include "velmo/markup/session.h"

namespace velmo::edit {

EditResult sanitize_job(DocLookup found, const Sanitize& options);

// The document saved without the app's markup annotations and without the
// stamps the user deleted, with the password it was opened with.
struct FlattenSource {
  std::string bytes;
  std::optional<std::string> password;
};
pdf::EngineResult<FlattenSource> flatten_prepare_job(DocLookup found);

// Command side, between the stages: the drawing's markups written into the
// source as annotations, so that they are flattened with the rest; none when
// the drawing holds no markup of its own to write.
std::expected<std::shared_ptr<const std::string>, std::string> flatten_source_with_markups(
    markup::SessionMap& sessions, std::uint32_t doc, FlattenSource source, markup::Units units);

// `source`: the prepared bytes to flatten, or none to flatten the document
// as it is.
EditResult flatten_job(DocLookup found, std::shared_ptr<const std::string> source);

// Records a step only when at least one picture changed.
EditResult shrink_images_job(DocLookup found, const Shrink& shrink);

}  // namespace velmo::edit
