// Handing work to the thread that runs a GLib main context.
#pragma once

#include <glib.h>

#include <functional>

namespace platform::detail {

// Queues `task` on `context` (never runs it inline, even on the owning
// thread, so a caller's locks and stack are never re-entered). Thread-safe.
void post_to(GMainContext* context, std::function<void()> task);

}  // namespace platform::detail
