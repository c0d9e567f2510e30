// Files dragged onto the window from outside become the page's "shell:drag-*"
// events, with their local paths. Drags inside the page stay the page's own.
#include <nlohmann/json.hpp>

#include "shell/window.h"

namespace platform::detail {

namespace {

using json = nlohmann::json;

// One of these serves a view and is the shared state of all four signal handlers below.
// `awaiting_data` is set just before each request and cleared by its answer, and `dropping`
// decides whether that answer is reported as an enter or as a drop.
struct DropState {
  WindowShell* shell = nullptr;
  bool active = false;        // a file drag is over the view
  bool awaiting_data = false; // our request for the dragged paths is out
  bool dropping = false;
  double x = 0, y = 0;
  guint pending_leave = 0;    // GTK sends a leave just before every drop
};

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

// GTK knows a source widget only for drags that began in this application, so a non-null one marks
// a drag of the page's own.
bool is_file_drag_from_outside(GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context)) return false;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list()) return true;
  return false;
}

// GTK reports logical pixels, the event carries device pixels: x = 100 on a display of scale 2 is
// sent as 200.
json position(DropState& state) {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(state.shell->view()));
  return {{"x", state.x * scale}, {"y", state.y * scale}};
}

json paths_of(GtkSelectionData* data) {
  json paths = json::array();
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri && *uri; ++uri) {
    // A URI that names no local file, such as an http link, gives null and is skipped, so the list
    // can be empty.
    g_autofree char* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path) paths.push_back(path);
  }
  g_strfreev(uris);
  return paths;
}

void cancel_pending_leave(DropState& state) {
  if (state.pending_leave) g_source_remove(state.pending_leave);
  state.pending_leave = 0;
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer held) {
  auto& state = *static_cast<DropState*>(held);
  if (!is_file_drag_from_outside(context)) return FALSE;
  cancel_pending_leave(state);
  state.x = x;
  state.y = y;
  if (!state.active) {
    state.active = true;
    state.awaiting_data = true;
    // The answer arrives later in `on_data`; until then further motions only update the position,
    // so no drag-over goes out ahead of its drag-enter.
    gtk_drag_get_data(view, context, uri_list(), time);  // enter is sent with the paths
  } else if (!state.awaiting_data) {
    state.shell->emit("shell:drag-over", json{{"position", position(state)}}.dump());
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer held) {
  auto& state = *static_cast<DropState*>(held);
  if (!state.active || state.dropping) return;
  cancel_pending_leave(state);
  // The leave waits for an idle turn, so a drop or a new motion that follows at once can still
  // cancel it and the page sees no false drag-leave.
  state.pending_leave = g_idle_add(
      [](gpointer held) -> gboolean {
        auto& state = *static_cast<DropState*>(held);
        state.pending_leave = 0;
        state.active = state.awaiting_data = false;
        state.shell->emit("shell:drag-leave", "null");
        return G_SOURCE_REMOVE;
      },
      &state);
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer held) {
  auto& state = *static_cast<DropState*>(held);
  if (!is_file_drag_from_outside(context)) return FALSE;
  cancel_pending_leave(state);
  state.x = x;
  state.y = y;
  // The paths are requested afresh for the drop. With `dropping` set, a leave that comes before
  // the answer is ignored.
  state.dropping = state.awaiting_data = true;
  gtk_drag_get_data(view, context, uri_list(), time);
  return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
             gpointer held) {
  auto& state = *static_cast<DropState*>(held);
  // Data that was not requested here is left to the view's other handlers; the line below keeps
  // them from seeing data that was.
  if (!state.awaiting_data) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  state.awaiting_data = false;
  json paths = paths_of(data);
  if (state.dropping) {
    state.shell->emit("shell:drag-drop", json{{"paths", paths}, {"position", position(state)}}.dump());
    // Success is reported without asking the source to delete, so the dragged files stay where
    // they are.
    gtk_drag_finish(context, TRUE, FALSE, time);
    state.active = state.dropping = false;
  } else {
    state.shell->emit("shell:drag-enter", json{{"paths", paths}, {"position", position(state)}}.dump());
  }
}

}  // namespace

void connect_file_drops(WebKitWebView* view, WindowShell& shell) {
  auto* state = new DropState{&shell};
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
  // The state lives as long as the view. A leave still queued is removed first, as it would
  // otherwise run on freed memory.
  g_object_set_data_full(G_OBJECT(view), "shell-drop-state", state, [](gpointer held) {
    auto* state = static_cast<DropState*>(held);
    cancel_pending_leave(*state);
    delete state;
  });
}

}  // namespace platform::detail
