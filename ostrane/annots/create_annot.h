// Making one annotation from its description on a page of an open document
// (engine thread): the standard entries every viewer reads, the look of each
// kind, and the description stored under `OstraneSpec`.
#pragma once

#include <expected>
#include <string>

#include "ostrane/session/annot_spec.h"
#include "ostrane/session/doc_session.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/base/environment.h"

namespace ostrane::annots {

// Appends the annotation named `id` to page `uid`. A picture is remembered
// among the document's placed pictures (and its signature pictures when it
// is a "Signature" or "Initials"). On failure nothing stays on the page.
std::expected<void, std::string> create_annot(pdf::DocSession& session, pdf::PageUid uid, const std::string& id,
                                              const AnnotSpec& spec);

// The same on a page already loaded, which stays loaded: for making many on
// one page without parsing its content again for each.
std::expected<void, std::string> create_annot_on(pdf::DocSession& session, doc::LoadedPage& page, const std::string& id,
                                                 const AnnotSpec& spec);

// `USERNAME`, else `USER`, else "Ostrane"; an empty value is kept.
std::string annot_author(const velmo::shell::EnvLookup& env = velmo::shell::process_env);

// Opacity 0 to 1 as the alpha PDFium stores as CA; not a number gives 0.
std::uint8_t opacity_alpha(float opacity);

}  // namespace ostrane::annots
