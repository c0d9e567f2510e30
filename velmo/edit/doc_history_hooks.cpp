/*
 * Wraps the document history's jobs in callbacks that hold the engine by reference and take the
 * document's id with each call.
 */
#include "velmo/edit/doc_history_hooks.h"

#include "velmo/edit/jobs/history_jobs.h"

namespace velmo::edit {

markup::EngineHooks doc_history_hooks(pdf::EngineHandle& engine) {
  markup::EngineHooks hooks;
  hooks.content_history_job = [&engine](std::uint32_t doc, markup::Direction direction) {
    return content_history(engine, doc, direction);
  };
  hooks.clear_doc_redo_job = [&engine](std::uint32_t doc) { return clear_doc_redo_job(engine, doc); };
  return hooks;
}

}  // namespace velmo::edit
