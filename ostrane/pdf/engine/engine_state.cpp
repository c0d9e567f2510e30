#include "ostrane/pdf/engine/engine_state.h"

#include <exception>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "ostrane/pdf/engine/serve.h"

namespace ostrane::pdf {

std::expected<DocSession*, std::string> find_doc(Engine& engine, DocId doc) {
  auto it = engine.docs.find(doc);
  if (it == engine.docs.end()) return std::unexpected(std::string(kDocumentClosed));
  ++it->second->jobs;
  return it->second.get();
}

std::unique_ptr<DocSession> insert_doc(Engine& engine, DocId doc, std::unique_ptr<DocSession> session) {
  std::unique_ptr<DocSession>& slot = engine.docs[doc];
  std::swap(slot, session);
  return session;
}

std::unique_ptr<DocSession> remove_doc(Engine& engine, DocId doc) {
  auto it = engine.docs.find(doc);
  if (it == engine.docs.end()) return nullptr;
  std::unique_ptr<DocSession> session = std::move(it->second);
  engine.docs.erase(it);
  // Taken out for another document's job (pasting from it) or for good:
  // either way a job on it.
  ++session->jobs;
  return session;
}

int lane_of(const EngineRequest& request) {
  return std::visit(
      [](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, request::Render>) return r.thumb ? 1 : 0;
        else if constexpr (std::is_same_v<T, request::Search> || std::is_same_v<T, request::FindText> ||
                           std::is_same_v<T, request::PageText> || std::is_same_v<T, request::WordCount> ||
                           std::is_same_v<T, request::PageLinks> || std::is_same_v<T, request::TextBlocks> ||
                           std::is_same_v<T, request::FindFields> || std::is_same_v<T, request::CompareDocs> ||
                           std::is_same_v<T, request::OcrImage> || std::is_same_v<T, request::RedactionMarks>)
          return 1;
        else return 0;
      },
      request);
}

namespace {

template <class T, class... Kinds>
constexpr bool is_one_of = (std::is_same_v<T, Kinds> || ...);

// The kinds that leave their document as it was: they read it, or copy from
// it into files and new documents.
template <class T>
constexpr bool only_reads =
    is_one_of<T, request::State, request::Render, request::Search, request::FindText, request::PageText,
              request::WordCount, request::PageLinks, request::ListAnnots, request::ListFields, request::FindFields,
              request::RedactionMarks, request::DocProperties, request::ListAttachments, request::SaveAttachment,
              request::Outline, request::OutlineTree, request::PageLabels, request::TextBlocks, request::OcrImage,
              request::ExportPages, request::ExportImages, request::ExportText, request::ExtractPictures,
              request::BlankPages, request::OptimizePreview, request::NUp>;

// Saves write copies of the document and edits of these kinds only set what
// the next save applies: the content stays as it was.
bool leaves_content(const EngineRequest& request) {
  if (std::holds_alternative<request::Save>(request)) return true;
  const auto* asked = std::get_if<request::Edit>(&request);
  return asked && (std::holds_alternative<edit::kind::SetSecurity>(asked->edit) ||
                   std::holds_alternative<edit::kind::SetOptimize>(asked->edit));
}

void count_change(Engine& engine, const EngineRequest& request) {
  const std::optional<DocId> doc = document_it_may_change(request);
  if (!doc) return;
  auto it = engine.docs.find(*doc);
  if (it == engine.docs.end()) return;
  ++it->second->changes;
  if (leaves_content(request)) ++it->second->changes_leaving_content;
}

}  // namespace

// Any other kind that names a document counts as a change, so that a kind
// added later errs on the side of a change.
std::optional<DocId> document_it_may_change(const EngineRequest& request) {
  return std::visit(
      [](const auto& r) -> std::optional<DocId> {
        using T = std::decay_t<decltype(r)>;
        if constexpr (only_reads<T>) return std::nullopt;
        else if constexpr (requires { r.doc; }) return r.doc;
        else return std::nullopt;
      },
      request);
}

void handle_request(Engine& engine, EngineRequest request) {
  count_change(engine, request);
  std::visit(
      [&](auto& r) {
        try {
          serve(engine, r);
        } catch (const std::exception& fault) {
          if constexpr (requires { r.reply; }) {
            if (r.reply.valid())
              velmo::pdf::send_reply(r.reply, std::unexpected(fmt::format("internal error: {}", fault.what())));
          }
        }
      },
      request);
}

bool serve_next_request(Engine& engine, velmo::pdf::LaneReceiver<EngineRequest>& lanes) {
  auto request = lanes.next();
  if (!request) return false;
  handle_request(engine, std::move(*request));
  std::vector<EngineRequest> later = std::exchange(engine.next_turns, {});
  for (EngineRequest& turn : later) {
    const int lane = lane_of(turn);
    lanes.put_back(lane, std::move(turn));
  }
  return true;
}

}  // namespace ostrane::pdf
