// The window's web view: the start-up scripts, what the page may navigate
// to, native alert and confirm, and the zoom the page does not want.
#include <fmt/format.h>

#include "shell/desktop_font.h"
#include "shell/startup_scripts.h"
#include "shell/window.h"

namespace platform::detail {

namespace {

void add_startup_scripts(WebKitUserContentManager* content) {
  for (const auto& script : startup_scripts()) {
    // Main frame only: frames inside the page get no bridge.
    std::string source(script.source);
    WebKitUserScript* user_script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
}

// Test probes go into every frame, so a probe can also call from a frame of
// another origin that the page makes. They run after the page's own markup.
void add_test_scripts(WebKitUserContentManager* content, const std::vector<std::string>& sources) {
  for (const std::string& source : sources) {
    WebKitUserScript* user_script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
}

// The page stays inside the app: navigation elsewhere, and new windows, are
// refused. Outside links are the app's business (it opens them itself).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto& shell = *static_cast<WindowShell*>(self);
  bool inside = shell.is_app_uri(uri) || uri == "about:blank" || uri == "about:srcdoc";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && inside) webkit_policy_decision_use(decision);
  else webkit_policy_decision_ignore(decision);
  return TRUE;
}

// alert and confirm as native message dialogs, answered asynchronously so
// the loop keeps running while one is open.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto kind = webkit_script_dialog_get_dialog_type(dialog);
  if (kind != WEBKIT_SCRIPT_DIALOG_ALERT && kind != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  auto& shell = *static_cast<WindowShell*>(self);
  GtkWidget* box = gtk_message_dialog_new(shell.window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          kind == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                          kind == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL,
                                          "%s", webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), shell.context().product_name.c_str());
  webkit_script_dialog_ref(dialog);
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* box, gint response, gpointer held) {
                     auto* dialog = static_cast<WebKitScriptDialog*>(held);
                     if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                       webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
                     webkit_script_dialog_close(dialog);
                     webkit_script_dialog_unref(dialog);
                     gtk_widget_destroy(GTK_WIDGET(box));
                   }),
                   dialog);
  gtk_widget_show(box);
  return TRUE;
}

// The page handles Ctrl + wheel and Ctrl + plus/minus itself; the view's own
// zoom stays at 1 whatever asks it to change.
void keep_zoom_at_one(WebKitWebView* view) {
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer) {
                     if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
                   }),
                   nullptr);
}

// With zoom keys on, the usual browser keys and Ctrl + wheel zoom the view.
void add_zoom_keys(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventKey* key, gpointer) -> gboolean {
                     if (!(key->state & GDK_CONTROL_MASK)) return FALSE;
                     auto* view = WEBKIT_WEB_VIEW(widget);
                     double zoom = webkit_web_view_get_zoom_level(view);
                     switch (key->keyval) {
                       case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add: zoom *= 1.1; break;
                       case GDK_KEY_minus: case GDK_KEY_KP_Subtract: zoom /= 1.1; break;
                       case GDK_KEY_0: case GDK_KEY_KP_0: zoom = 1.0; break;
                       default: return FALSE;
                     }
                     webkit_web_view_set_zoom_level(view, zoom);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view, "scroll-event", G_CALLBACK(+[](GtkWidget* widget, GdkEventScroll* scroll, gpointer) -> gboolean {
                     if (!(scroll->state & GDK_CONTROL_MASK)) return FALSE;
                     auto* view = WEBKIT_WEB_VIEW(widget);
                     double dy = scroll->direction == GDK_SCROLL_UP ? -1 : scroll->direction == GDK_SCROLL_DOWN ? 1 : scroll->delta_y;
                     if (dy == 0) return FALSE;
                     double zoom = webkit_web_view_get_zoom_level(view);
                     webkit_web_view_set_zoom_level(view, dy < 0 ? zoom * 1.1 : zoom / 1.1);
                     return TRUE;
                   }),
                   nullptr);
}

gboolean remember_press(GtkWidget*, GdkEventButton* press, gpointer self) {
  if (press->button == GDK_BUTTON_PRIMARY)
    static_cast<WindowShell*>(self)->last_press() = WindowShell::Press{press->x_root, press->y_root, press->time, true};
  return FALSE;
}

}  // namespace

WebKitWebView* create_web_view(WebKitWebContext* context, WindowShell& shell) {
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  add_startup_scripts(content);
  add_test_scripts(content, shell.context().test_user_scripts);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // With no GPU, composited drawing runs through Mesa's software renderer,
  // which the web process must load and start before its first paint, and
  // which draws slower than the view's own drawing on the processor.
  if (!gpu_present()) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, shell.context().dev_url.has_value());
  // Test builds print the page's console to standard output, for the logs of
  // end-to-end runs.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                              shell.context().identifier.ends_with(".test"));

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &shell);
  if (shell.context().window.zoom_hotkeys) add_zoom_keys(view);
  else keep_zoom_at_one(view);

  // A new document starts with no subscriptions. Cleared when its load
  // starts, which is before any script of it can subscribe.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     if (event == WEBKIT_LOAD_STARTED) static_cast<WindowShell*>(self)->events().clear();
                   }),
                   &shell);
  // Moving the window starts from the press that asked for it.
  g_signal_connect(view, "button-press-event", G_CALLBACK(remember_press), &shell);
  return view;
}

void name_desktop_font(WebKitWebView* view) {
  std::optional<std::string> family = desktop_font_family();
  if (!family) return;
  std::string css = desktop_font_style_sheet(*family);
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view), sheet);
  webkit_user_style_sheet_unref(sheet);
}

}  // namespace platform::detail
