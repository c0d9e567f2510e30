// The built-in "window" group: what the page's own title bar and close guard
// need, and cheap read-only queries. Sizes and positions are physical pixels.
#include <map>

#include "shell/builtin_groups.h"
#include "shell/window.h"

namespace platform::detail {

namespace {

using json = nlohmann::json;
using Handler = std::function<json(WindowShell&, GtkWindow*, const json& args)>;

// A window that is not realized yet has no GdkWindow; it reports no state flags, so it counts as
// neither maximized, minimized nor fullscreen.
GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

bool maximized(GtkWindow* window) { return state_of(window) & GDK_WINDOW_STATE_MAXIMIZED; }

void toggle_maximize(GtkWindow* window) {
  // A window of fixed size ignores the toggle, in line with is_maximizable, which reports the same
  // property.
  if (!gtk_window_get_resizable(window)) return;
  if (maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
}

// GTK 3 scale factors are whole numbers, which keeps the products below exact integers.
int scale(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// GTK measures in logical pixels, so the factor turns them into physical ones: 800 by 600 at
// factor 2 is reported as 1600 by 1200.
json size_json(int width, int height, int factor) { return {{"width", width * factor}, {"height", height * factor}}; }
json position_json(int x, int y, int factor) { return {{"x", x * factor}, {"y", y * factor}}; }

json outer_size(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Without a GdkWindow there is no frame to measure, and zeros are reported.
  if (!gdk) return size_json(0, 0, 1);
  GdkRectangle frame;
  // The frame extents take in the window manager's title bar and borders, which
  // gtk_window_get_size leaves out for inner_size.
  gdk_window_get_frame_extents(gdk, &frame);
  return size_json(frame.width, frame.height, scale(window));
}

json outer_position(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk) return position_json(0, 0, 1);
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  // The same scaling as for sizes: a frame at 100, 50 with factor 2 is reported at 200, 100.
  return position_json(frame.x, frame.y, scale(window));
}

json inner_position(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  int x = 0, y = 0;
  // The origin is the window's own top left corner in root coordinates, without the window
  // manager's frame; it stays 0, 0 before the window is realized.
  if (gdk) gdk_window_get_origin(gdk, &x, &y);
  return position_json(x, y, scale(window));
}

std::string theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  // g_object_get hands out a copy of the string, which g_autofree releases on return.
  g_autofree char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  // Either sign is enough: the preference flag, or a theme name such as "Adwaita-dark". The suffix
  // is compared with its letter case, and a missing name counts as light unless the flag is set.
  bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
  return dark ? "dark" : "light";
}

// The window manager takes over a drag that has already begun, so it needs the place and time of
// the button press behind it. These come from the press the shell recorded, since the page's call
// carries neither; without a valid one nothing moves.
void start_dragging(WindowShell& shell, GtkWindow* window) {
  auto& press = shell.last_press();
  if (!press.valid) return;
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, static_cast<int>(press.root_x), static_cast<int>(press.root_y),
                             press.time);
}

// Built once, on the first call, and then only read. Handlers get the shell and window with each
// call and capture nothing, so one table serves any shell. Returning an empty json answers null,
// as the pure actions do. Some queries have fixed answers: is_minimizable is true,
// is_always_on_top is false, and activity_name and scene_identifier are null.
const std::map<std::string_view, Handler>& handlers() {
  static const std::map<std::string_view, Handler> table = {
      {"minimize", [](WindowShell&, GtkWindow* w, const json&) { gtk_window_iconify(w); return json(); }},
      // A window created hidden appears when its page has drawn its first screen.
      {"show", [](WindowShell&, GtkWindow* w, const json&) { gtk_widget_show_all(GTK_WIDGET(w)); return json(); }},
      {"set_focus", [](WindowShell&, GtkWindow* w, const json&) { gtk_window_present(w); return json(); }},
      {"toggle_maximize", [](WindowShell&, GtkWindow* w, const json&) { toggle_maximize(w); return json(); }},
      {"internal_toggle_maximize", [](WindowShell&, GtkWindow* w, const json&) { toggle_maximize(w); return json(); }},
      // Like the system's close button: the page's close guard is asked first.
      {"close", [](WindowShell&, GtkWindow* w, const json&) { gtk_window_close(w); return json(); }},
      {"destroy", [](WindowShell&, GtkWindow* w, const json&) { gtk_widget_destroy(GTK_WIDGET(w)); return json(); }},
      {"start_dragging", [](WindowShell& s, GtkWindow* w, const json&) { start_dragging(s, w); return json(); }},
      {"set_fullscreen",
       [](WindowShell&, GtkWindow* w, const json& args) {
         // A missing "fullscreen" counts as false and so leaves fullscreen.
         if (args.value("fullscreen", false)) gtk_window_fullscreen(w);
         else gtk_window_unfullscreen(w);
         return json();
       }},
      {"is_maximized", [](WindowShell&, GtkWindow* w, const json&) { return json(maximized(w)); }},
      {"is_fullscreen",
       [](WindowShell&, GtkWindow* w, const json&) { return json(bool(state_of(w) & GDK_WINDOW_STATE_FULLSCREEN)); }},
      {"is_minimized",
       [](WindowShell&, GtkWindow* w, const json&) { return json(bool(state_of(w) & GDK_WINDOW_STATE_ICONIFIED)); }},
      {"is_visible", [](WindowShell&, GtkWindow* w, const json&) { return json(bool(gtk_widget_get_visible(GTK_WIDGET(w)))); }},
      {"is_focused", [](WindowShell&, GtkWindow* w, const json&) { return json(bool(gtk_window_is_active(w))); }},
      {"is_decorated", [](WindowShell& s, GtkWindow*, const json&) { return json(s.context().window.decorations); }},
      {"is_resizable", [](WindowShell&, GtkWindow* w, const json&) { return json(bool(gtk_window_get_resizable(w))); }},
      {"is_maximizable", [](WindowShell&, GtkWindow* w, const json&) { return json(bool(gtk_window_get_resizable(w))); }},
      {"is_minimizable", [](WindowShell&, GtkWindow*, const json&) { return json(true); }},
      {"is_closable", [](WindowShell&, GtkWindow* w, const json&) { return json(bool(gtk_window_get_deletable(w))); }},
      {"is_enabled", [](WindowShell&, GtkWindow* w, const json&) { return json(bool(gtk_widget_is_sensitive(GTK_WIDGET(w)))); }},
      {"is_always_on_top", [](WindowShell&, GtkWindow*, const json&) { return json(false); }},
      {"inner_size",
       [](WindowShell&, GtkWindow* w, const json&) {
         int width = 0, height = 0;
         // Gives the size in logical pixels, without the window manager's decorations; size_json
         // scales it.
         gtk_window_get_size(w, &width, &height);
         return size_json(width, height, scale(w));
       }},
      {"outer_size", [](WindowShell&, GtkWindow* w, const json&) { return outer_size(w); }},
      {"inner_position", [](WindowShell&, GtkWindow* w, const json&) { return inner_position(w); }},
      {"outer_position", [](WindowShell&, GtkWindow* w, const json&) { return outer_position(w); }},
      {"scale_factor", [](WindowShell&, GtkWindow* w, const json&) { return json(double(scale(w))); }},
      {"title", [](WindowShell&, GtkWindow* w, const json&) { return json(gtk_window_get_title(w) ? gtk_window_get_title(w) : ""); }},
      {"theme", [](WindowShell&, GtkWindow*, const json&) { return json(theme()); }},
      {"get_all_windows", [](WindowShell& s, GtkWindow*, const json&) { return json::array({s.context().window.label}); }},
      {"activity_name", [](WindowShell&, GtkWindow*, const json&) { return json(); }},
      {"scene_identifier", [](WindowShell&, GtkWindow*, const json&) { return json(); }},
  };
  return table;
}

}  // namespace

CommandGroup window_group(WindowShell& shell) {
  // The shell is held by reference and must outlive the group.
  return [&shell](std::string_view command, const json& args, Responder& respond) {
    auto found = handlers().find(command);
    // Returning false with `respond` untouched lets the channel answer that the command was not
    // found.
    if (found == handlers().end()) return false;
    // Once the window is gone its commands have nothing to act on.
    GtkWindow* window = shell.window();
    // The handler runs before the answer is sent, so even "destroy" is answered after its work is
    // done. The window pointer is fetched anew for each call, as an earlier call may have
    // destroyed it.
    respond(Reply::json(window ? found->second(shell, window, args).dump() : "null"));
    return true;
  };
}

}  // namespace platform::detail
