// The file tools: combining files, n-up sheets, exports, the optimise
// preview and blank pages.
#include <unistd.h>

#include <fmt/format.h>

#include "ostrane/doc/exports.h"
#include "ostrane/doc/optimize_preview.h"
#include "ostrane/pdf/engine/new_documents.h"
#include "ostrane/pdf/engine/repair_document.h"
#include "ostrane/pdf/engine/serve.h"

namespace ostrane::pdf {

using velmo::pdf::send_reply;

void serve(Engine& engine, request::Combine& r) { send_reply(r.reply, combine_documents(engine, r.paths)); }

void serve(Engine& engine, request::NUp& r) {
  send_reply(r.reply, n_up_document(engine, r.doc, r.cols, r.rows, r.booklet));
}

// Only writing qpdf's input and counting the size now need PDFium and so
// this thread; the qpdf run finishes on a worker, which answers, while this
// thread serves on. When qpdf reads the file itself, the count is made here
// while it runs.
void serve(Engine& engine, request::OptimizePreview& r) {
  auto session = find_doc(engine, r.doc);
  auto pending = [&]() -> std::expected<doc::PendingPreview, std::string> {
    if (!session) return std::unexpected(session.error());
    if (!engine.qpdf) return std::unexpected(std::string(kQpdfMissing));
    auto folder = work_folder(fmt::format("ostrane-opt-{}-{}", ::getpid(), ++engine.previews_started));
    if (!folder) return std::unexpected(folder.error());
    std::optional<velmo::edit::Shrink> shrink;
    if (r.shrink) shrink = velmo::edit::Shrink{r.shrink->dpi, r.shrink->quality};
    return doc::start_preview(**session, r.linearize, shrink, engine.qpdf, *folder);
  }();
  if (!pending) {
    send_reply(r.reply, std::unexpected(pending.error()));
    return;
  }
  std::optional<std::promise<doc::SizeCount>> count;
  if (pending->read_in_place) pending->now_counted = count.emplace().get_future();
  engine.workers.run([pending = std::move(*pending), reply = std::move(r.reply)]() mutable {
    auto sizes = [&]() -> ResultOf<request::OptimizePreview> {
      try {
        auto measured = pending.measure();
        if (!measured) return std::unexpected(measured.error());
        return SizePreview{measured->first, measured->second};
      } catch (const std::exception& fault) {
        return std::unexpected(fmt::format("internal error: {}", fault.what()));
      }
    }();
    send_reply(reply, std::move(sizes));
  });
  if (count) count->set_value(doc::count_size_now(**session));
}

void serve(Engine& e, request::ExportPages& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::ExportPages> {
    if (auto exported = doc::export_pages_pdf(session, r.uids, r.dest); !exported)
      return std::unexpected(exported.error());
    return Done{};
  });
}

void serve(Engine& e, request::ExportImages& r) {
  with_doc(e, r, [&](DocSession& session) {
    return doc::export_page_images(session, r.uids, r.dir, r.format, r.dpi);
  });
}

void serve(Engine& e, request::ExtractPictures& r) {
  with_doc(e, r, [&](DocSession& session) { return doc::extract_doc_pictures(session, r.dir); });
}

void serve(Engine& e, request::BlankPages& r) {
  with_doc(e, r, [&](DocSession& session) { return doc::find_blank_pages(session); });
}

}  // namespace ostrane::pdf
