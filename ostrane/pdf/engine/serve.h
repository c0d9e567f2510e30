// One serving function per request kind, grouped by the files that hold
// them: documents (open, repair, state, render, edit, save, versions,
// close), reading (text, search, listings, structure, comparison, text
// editing, recognition pictures) and file tools (combine, n-up, exports,
// optimise preview, blank pages).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "ostrane/pdf/engine/engine_state.h"
#include "ostrane/pdf/engine/requests.h"

namespace ostrane::pdf {

// serve_documents.cpp
void serve(Engine& engine, request::Open& r);
void serve(Engine& engine, request::Close& r);
void serve(Engine& engine, request::State& r);
void serve(Engine& engine, request::Render& r);
void serve(Engine& engine, request::Edit& r);
void serve(Engine& engine, request::Save& r);
void serve(Engine& engine, request::Repair& r);
void serve(Engine& engine, request::ForgetVersions& r);

// serve_reading.cpp
void serve(Engine& engine, request::Search& r);
void serve(Engine& engine, request::FindText& r);
void serve(Engine& engine, request::PageText& r);
void serve(Engine& engine, request::WordCount& r);
void serve(Engine& engine, request::PageLinks& r);
void serve(Engine& engine, request::ListAnnots& r);
void serve(Engine& engine, request::ListFields& r);
void serve(Engine& engine, request::FindFields& r);
void serve(Engine& engine, request::RedactionMarks& r);
void serve(Engine& engine, request::DocProperties& r);
void serve(Engine& engine, request::ListAttachments& r);
void serve(Engine& engine, request::SaveAttachment& r);
void serve(Engine& engine, request::Outline& r);
void serve(Engine& engine, request::OutlineTree& r);
void serve(Engine& engine, request::PageLabels& r);
void serve(Engine& engine, request::CompareDocs& r);
void serve(Engine& engine, request::TextBlocks& r);
void serve(Engine& engine, request::TextEditBegin& r);
void serve(Engine& engine, request::TextEditUpdate& r);
void serve(Engine& engine, request::TextEditEnd& r);

// serve_ocr.cpp
void serve(Engine& engine, request::OcrImage& r);

// serve_tools.cpp
void serve(Engine& engine, request::Combine& r);
void serve(Engine& engine, request::NUp& r);
void serve(Engine& engine, request::OptimizePreview& r);
void serve(Engine& engine, request::ExportPages& r);
void serve(Engine& engine, request::ExportImages& r);
void serve(Engine& engine, request::ExportText& r);
void serve(Engine& engine, request::ExtractPictures& r);
void serve(Engine& engine, request::BlankPages& r);

// The result a request's reply slot carries.
template <class T>
struct ReplyValue;
template <class T>
struct ReplyValue<Reply<T>> {
  using type = T;
};
template <class Request>
using ResultOf = EngineResult<typename ReplyValue<decltype(Request::reply)>::type>;

// Looks the request's document up and runs `work` on it, or answers
// "document is closed".
template <class Request, class Work>
void with_doc(Engine& engine, Request& r, Work&& work) {
  auto session = find_doc(engine, r.doc);
  if (!session) {
    velmo::pdf::send_reply(r.reply, std::unexpected(session.error()));
    return;
  }
  velmo::pdf::send_reply(r.reply, work(**session));
}

// One turn of a request served a few pages a turn: `read_pages(session,
// first, end, progress)` reads the next `per_turn` pages into the progress
// and, while pages are left, the request goes back to the end of its lane
// carrying it, so that whatever was queued meanwhile is served between two
// turns. A request that may change the document served between two turns
// starts the work over from the first page (its progress notes the count of
// changes it began at), so the answer, `answer(progress)`, always comes from
// one version of the document.
template <class Request, class PageCount, class ReadPages, class Answer>
void serve_in_turns(Engine& engine, Request& r, std::size_t per_turn, PageCount&& page_count, ReadPages&& read_pages,
                    Answer&& answer) {
  auto found = find_doc(engine, r.doc);
  if (!found) {
    velmo::pdf::send_reply(r.reply, std::unexpected(found.error()));
    return;
  }
  const DocSession& session = **found;
  using Progress = typename decltype(Request::progress)::value_type;
  Progress progress = r.progress && r.progress->changes == session.changes ? std::move(*r.progress) : Progress{};
  progress.changes = session.changes;
  const std::size_t pages = page_count(session);
  const std::size_t first = std::min<std::size_t>(progress.next_page, pages);
  const std::size_t end = first + std::min(per_turn, pages - first);
  if (auto read = read_pages(session, first, end, progress); !read) {
    velmo::pdf::send_reply(r.reply, std::unexpected(read.error()));
    return;
  }
  progress.next_page = static_cast<std::uint32_t>(end);
  if (end >= pages) {
    velmo::pdf::send_reply(r.reply, answer(progress));
    return;
  }
  r.progress = std::move(progress);
  engine.next_turns.emplace_back(std::move(r));
}

}  // namespace ostrane::pdf
