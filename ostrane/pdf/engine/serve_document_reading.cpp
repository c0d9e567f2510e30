// The reading requests: page text, search, text export, links, annotation
// and field listings, properties and attachments, bookmarks and page
// numbering, and the word comparison of two documents. Each reads the
// session's document as it stands and changes nothing in it.
#include <filesystem>
#include <type_traits>

#include "ostrane/doc/annot_list.h"
#include "ostrane/doc/doc_compare.h"
#include "ostrane/doc/doc_facts.h"
#include "ostrane/doc/form_fields.h"
#include "ostrane/doc/outline.h"
#include "ostrane/doc/page_labels.h"
#include "ostrane/doc/redact/redaction_marks.h"
#include "ostrane/pdf/engine/serve.h"
#include "ostrane/text/find_text.h"
#include "ostrane/text/text_export.h"

namespace ostrane::pdf {
namespace {

// Entry i is the uid of session.pages[i], so the list carries both the page order and the uid
// lookup. It is built afresh for each request and so follows pages that edits added, moved or
// removed; a document without pages gives an empty list.
std::vector<std::uint32_t> page_uids(const DocSession& session) {
  std::vector<std::uint32_t> uids;
  uids.reserve(session.pages.size());
  for (const PageInfo& page : session.pages) uids.push_back(page.uid);
  return uids;
}

// A reading answer as the reply's JSON (a tree or its text), or its error text.
template <class T, class ToJson>
auto as_json(std::expected<T, std::string> read, ToJson&& to_json)
    -> EngineResult<std::decay_t<std::invoke_result_t<ToJson&, T&>>> {
  // An error passes through unchanged and to_json is not run. The return type follows to_json,
  // which lets the same helper serve replies that carry a JSON tree and replies that carry
  // finished JSON text.
  if (!read) return std::unexpected(read.error());
  return to_json(*read);
}

}  // namespace

void serve(Engine& e, request::Search& r) {
  // The pattern of most functions here: with_doc answers for a closed document, and whatever the
  // lambda returns, value or error, becomes the reply. The lambda must not send a reply itself.
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::Search> {
    return as_json(text::search_doc(session.pdf, session.handle(), page_uids(session), r.query, r.from, r.count),
                   text::search_result_text);
  });
}
void serve(Engine& e, request::FindText& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::FindText> {
    // Unlike Search, this also hands over the session's search workers and jobs. The braces fill
    // the options by position, so their order must match the record's fields: query, case, whole
    // word, from, count.
    return as_json(text::find_text_hits(session.pdf, session.handle(), page_uids(session),
                                        {r.query, r.matchCase, r.wholeWord, r.from, r.count}, session.search_workers,
                                        session.jobs),
                   text::find_result_text);
  });
}
void serve(Engine& e, request::PageText& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::PageText> {
    // The whole uid list goes along with the one uid asked for, since the uid alone does not say
    // where the page stands in the document.
    return as_json(text::read_page_text(session.pdf, session.handle(), page_uids(session), r.uid), text::page_chars_json);
  });
}
void serve(Engine& e, request::PageLinks& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::PageLinks> {
    return as_json(doc::list_page_links(session.pdf, session.handle(), page_uids(session), r.uid), doc::page_links_json);
  });
}
// In turns on the background lane: the page asks for the marks as soon as a
// document is open, and reading them loads every page.
void serve(Engine& e, request::RedactionMarks& r) {
  // With 2 pages a turn, a document of 5 pages is read as 0 to 2, 2 to 4 and 4 to 5 (end not
  // included), and the third turn answers. A document without pages answers on its first turn with
  // an empty range. If session.changes differs from the noted count at the start of a turn, the
  // marks gathered so far are dropped and reading starts again at page 0.
  serve_in_turns(
      e, r, kRedactionMarksPagesPerTurn, [](const DocSession& session) { return session.pages.size(); },
      [](const DocSession& session, std::size_t first, std::size_t end,
         RedactionMarksProgress& progress) -> std::expected<void, std::string> {
        auto read = doc::redact::read_redaction_marks(session, first, end);
        // An error ends the whole request: serve_in_turns sends it and does not queue another
        // turn, so no partial list is answered.
        if (!read) return std::unexpected(read.error());
        // Turns go forward through the pages, so appending keeps the marks in the order in which
        // the page ranges were read. The marks can be moved because `read` is discarded right
        // after.
        progress.marks.insert(progress.marks.end(), std::make_move_iterator(read->begin()),
                              std::make_move_iterator(read->end()));
        return {};
      },
      [](const RedactionMarksProgress& progress) { return doc::redact::redaction_marks_json(progress.marks); });
}
void serve(Engine& e, request::ListAnnots& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::ListAnnots> {
    auto listed = doc::list_page_annots(session.pdf, session.handle(), page_uids(session), r.uid,
                                        session.lookups.deleted_annots);
    if (!listed) return std::unexpected(listed.error());
    return doc::annot_list_json(*listed);
  });
}
void serve(Engine& e, request::ListFields& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::ListFields> {
    return as_json(doc::list_page_fields(session.pdf, session.handle(), session.form_handle(), page_uids(session), r.uid),
                   doc::field_list_json);
  });
}
void serve(Engine& e, request::FindFields& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::FindFields> {
    // Takes the uids of the whole document, where ListFields asks about a single page.
    return doc::found_fields_json(doc::detect_form_fields(session.pdf, session.handle(), page_uids(session)));
  });
}
void serve(Engine& e, request::DocProperties& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::DocProperties> {
    // An untitled document passes an empty path, because its path need not name a file: a repaired
    // document, for one, carries a "(repaired).pdf" path at which nothing was written.
    doc::SessionFacts facts{session.untitled ? std::filesystem::path() : session.path, session.encrypted, session.form.has_value(),
                            session.pages.size(), std::nullopt};
    // pages[0] exists only when there are pages; otherwise the size stays nullopt.
    if (!session.pages.empty()) facts.first_page_size = std::array<float, 2>{session.pages[0].w, session.pages[0].h};
    return doc::doc_properties_json(doc::read_doc_properties(session.pdf, session.handle(), facts));
  });
}
void serve(Engine& e, request::ListAttachments& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::ListAttachments> {
    return doc::attachment_list_json(doc::list_doc_attachments(session.pdf, session.handle()));
  });
}
void serve(Engine& e, request::SaveAttachment& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::SaveAttachment> {
    // The attachment is fetched in full before the destination is written, so a name that cannot
    // be read leaves the file at r.dest as it was.
    auto bytes = doc::save_attachment_file(session.pdf, session.handle(), r.name);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto written = doc::write_attachment_bytes(r.dest, *bytes); !written) return std::unexpected(written.error());
    return Done{};
  });
}
void serve(Engine& e, request::ExportText& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::ExportText> {
    // The export writes to r.dest itself; the reply only tells whether it worked.
    if (auto exported = text::export_doc_text(session.pdf, session.handle(), r.dest); !exported)
      return std::unexpected(exported.error());
    return Done{};
  });
}
void serve(Engine& e, request::Outline& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::Outline> {
    return doc::bookmarks_json(doc::read_outline(session.pdf, session.handle()));
  });
}
void serve(Engine& e, request::OutlineTree& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::OutlineTree> {
    // Loading the tree can fail, so it goes through as_json, while Outline above turns what it
    // read straight into JSON.
    return as_json(doc::load_outline_tree(session.pdf, session.handle(), session.encrypted), doc::outline_items_json);
  });
}
void serve(Engine& e, request::PageLabels& r) {
  with_doc(e, r, [&](DocSession& session) -> ResultOf<request::PageLabels> {
    return doc::page_labels_json(doc::read_page_labels(session.pdf, session.handle(), session.encrypted));
  });
}

// Looks both documents up itself, since with_doc handles just one. The same id given twice is
// accepted and compares the document with itself.
void serve(Engine& engine, request::CompareDocs& r) {
  const auto older = engine.docs.find(r.older);
  const auto newer = engine.docs.find(r.newer);
  // Both lookups are checked before either is dereferenced. The one error text does not say which
  // document is closed.
  if (older == engine.docs.end() || newer == engine.docs.end()) {
    velmo::pdf::send_reply(r.reply, std::unexpected(std::string("one of the documents is closed")));
    return;
  }
  DocSession& a = *older->second;
  DocSession& b = *newer->second;
  // Each side needs its own list, as uids belong to their session and are paired with that
  // session's handle below.
  const auto a_uids = page_uids(a), b_uids = page_uids(b);
  auto result = doc::diff_words(a.pdf, {a.handle(), a_uids}, {b.handle(), b_uids});
  velmo::pdf::send_reply(r.reply, as_json(std::move(result), velmo::compare::text_compare_tree));
}

}  // namespace ostrane::pdf
