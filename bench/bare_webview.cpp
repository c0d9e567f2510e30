// The least a WebKitGTK window costs to show anything: a GTK window with a web
// view (hardware acceleration as the app's window sets it without a GPU) that
// loads a trivial page and, once the page's first frame is drawn, writes
// "first-paint\t<ms since main>" into the file named by BARE_PERF_LOG and
// exits. first_paint.sh times it as it times the app, as the floor that the
// toolkit alone sets.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const auto started = std::chrono::steady_clock::now();

constexpr const char* kPage =
    "<!doctype html><html><body style='font-family: sans-serif'><h1>Drawing</h1><p>A trivial page.</p>"
    "<script>requestAnimationFrame(() => setTimeout(() => webkit.messageHandlers.painted.postMessage(0), 0));</script>"
    "</body></html>";

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (const char* log = std::getenv("BARE_PERF_LOG")) {
    if (FILE* out = std::fopen(log, "a")) {
      std::fprintf(out, "first-paint\t%.1f\n", ms);
      std::fclose(out);
    }
  }
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // As the app's window runs without a GPU, the only case this is measured in.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("GDK_GL", "disable", 0);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bare_webview: no display\n");
    return 1;
  }
  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  g_signal_connect(scripts, "script-message-received::painted", G_CALLBACK(on_painted), nullptr);
  webkit_user_content_manager_register_script_message_handler(scripts, "painted");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(scripts));
  g_object_unref(scripts);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
