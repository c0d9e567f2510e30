// The operations on one annotation of a page: hiding it (which is how the
// editor deletes, so that undo can show it again) and changing its
// rectangle, colour, text or review entries. Each answers its exact inverse.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrane/doc/doc_operations.h"
#include "ostrane/session/page_helpers.h"

namespace ostrane::doc {

inline constexpr int kHiddenFlag = 2;

// The index an id "#<i32>" names, or none when the id names an `NM`.
std::optional<int> annot_index_of(std::string_view id);

// The page loaded and, on it, the annotation the id names, or
// "annotation {} not found".
struct FoundAnnot {
  LoadedPage page;
  velmo::pdfium::Annotation annot;
};
std::expected<FoundAnnot, std::string> find_annot(const pdf::DocSession& session, PageUid uid, const std::string& id);
std::string annot_not_found(std::string_view id);

OpResult add_annot(pdf::DocSession& session, const pdf::op::AddAnnot& add);
OpResult set_annot_hidden(pdf::DocSession& session, const pdf::op::SetAnnotHidden& hide);
OpResult update_annot(pdf::DocSession& session, const pdf::op::UpdateAnnot& update);

// How many of `ops`, from the first, add annotations to one page or hide
// annotations of one page: 0 when fewer than two do. Such a run is applied
// with one load of the page, as loading parses the page's whole content,
// which on a dense sheet costs far more than one annotation.
std::size_t annot_run_length(std::span<const DocOp> ops);

// The members of such a run, in order; each one's inverse is appended to
// `inverses` once it is applied. The first failure ends the run.
std::expected<void, std::string> apply_annot_run(pdf::DocSession& session, std::span<const DocOp> run,
                                                 std::vector<DocOp>& inverses);

}  // namespace ostrane::doc
