#include "ostrane/pdf/engine/engine_state.h"

#include <exception>
#include <type_traits>

#include <fmt/format.h>

#include "ostrane/pdf/engine/serve.h"

namespace ostrane::pdf {

std::expected<DocSession*, std::string> find_doc(Engine& engine, DocId doc) {
  auto it = engine.docs.find(doc);
  if (it == engine.docs.end()) return std::unexpected(std::string(kDocumentClosed));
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
                           std::is_same_v<T, request::OcrImage>)
          return 1;
        else return 0;
      },
      request);
}

void handle_request(Engine& engine, EngineRequest request) {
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

}  // namespace ostrane::pdf
