#include "velmo/edit/doc_history_hooks.h"

#include "velmo/edit/jobs/job_frame.h"

namespace velmo::edit {
namespace {

template <class T, class Body>
pdf::EngineResult<T> on_doc(pdf::EngineHandle& engine, std::uint32_t doc, Body body) {
  return engine.with_doc<T>(doc, std::move(body));
}

nlohmann::ordered_json pages_json(const std::vector<pdf::PageEntry>& pages) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const pdf::PageEntry& page : pages) out.push_back(pdf::page_entry_json(page));
  return out;
}

}  // namespace

markup::EngineHooks doc_history_hooks(pdf::EngineHandle& engine) {
  markup::EngineHooks hooks;
  hooks.content_history_job = [&engine](std::uint32_t doc, markup::Direction direction)
      -> std::expected<markup::ContentAnswer, std::string> {
    const TravelDirection way =
        direction == markup::Direction::backwards ? TravelDirection::undo : TravelDirection::redo;
    auto answer = on_doc<TravelAnswer>(engine, doc, [way](EngineDoc& d) { return travel_doc_history(d, way); });
    if (!answer) return std::unexpected(std::move(answer.error()));
    return markup::ContentAnswer{pages_json(answer->pages), answer->dirty};
  };
  hooks.clear_doc_redo_job = [&engine](std::uint32_t doc) -> std::expected<void, std::string> {
    auto cleared = on_doc<bool>(engine, doc, [](EngineDoc& d) -> pdf::EngineResult<bool> {
      clear_doc_redo(d);
      return true;
    });
    if (!cleared) return std::unexpected(std::move(cleared.error()));
    return {};
  };
  return hooks;
}

}  // namespace velmo::edit
