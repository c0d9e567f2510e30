/*
 * Runs document history steps on the engine thread through with_doc and turns the result into what
 * the command side expects: the page list as JSON with the dirty flag, or the engine's error text
 * unchanged.
 */
#include "velmo/edit/jobs/history_jobs.h"

#include "velmo/edit/jobs/job_frame.h"

namespace velmo::edit {

std::expected<markup::ContentAnswer, std::string> content_history(pdf::EngineHandle& engine, std::uint32_t doc,
                                                                  markup::Direction direction) {
  const TravelDirection way = direction == markup::Direction::backwards ? TravelDirection::undo : TravelDirection::redo;
  auto travelled = engine.with_doc<TravelAnswer>(doc, [way](EngineDoc& d) { return travel_doc_history(d, way); });
  if (!travelled) return std::unexpected(travelled.error());
  markup::ContentAnswer answer;
  // Starting from an explicit array makes a document without pages answer [] instead of null.
  answer.pages = nlohmann::ordered_json::array();
  for (const auto& page : travelled->pages) answer.pages.push_back(pdf::page_entry_json(page));
  answer.content_dirty = travelled->dirty;
  return answer;
}

std::expected<void, std::string> clear_doc_redo_job(pdf::EngineHandle& engine, std::uint32_t doc) {
  // The job has no result of its own, so true only marks success.
  auto cleared = engine.with_doc<bool>(doc, [](EngineDoc& d) -> pdf::EngineResult<bool> {
    clear_doc_redo(d);
    return true;
  });
  if (!cleared) return std::unexpected(cleared.error());
  return {};
}

}  // namespace velmo::edit
