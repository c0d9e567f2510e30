// The page picture that text recognition reads, drawn on the engine thread;
// the reading itself happens on the command's own thread.
#include "ostrane/pdf/engine/serve.h"
#include "ostrane/session/page_helpers.h"

namespace ostrane::pdf {

void serve(Engine& e, request::OcrImage& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::OcrImage> {
    auto page = doc::load_page_by_uid(session, r.uid);
    if (!page) return std::unexpected(page.error());
    const PageInfo& info = session.pages[page->position];
    return velmo::ocr::probe_loaded_page(session.pdf, session.handle(), page->get(), page->position, info.w, info.h,
                                         r.longest_side);
  });
}

}  // namespace ostrane::pdf
