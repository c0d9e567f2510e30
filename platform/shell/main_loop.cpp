/*
 * Wraps a task in a one-shot idle source that owns it, so the task is deleted with the source
 * whether or not it ran.
 */
#include "shell/main_loop.h"

#include <utility>

namespace platform::detail {

void post_to(GMainContext* context, std::function<void()> task) {
  auto* held = new std::function<void()>(std::move(task));
  GSource* source = g_idle_source_new();
  // Idle sources normally rank below ordinary events; this keeps tasks from waiting behind them.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace platform::detail
