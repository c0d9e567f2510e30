/*
 * Supplies the pair of functions behind the program's window: one checks the web view runtime, the
 * other hands the application over to the platform shell. The check gives nothing when the
 * installed version is accepted. Otherwise it gives an exit code, once the notice has been shown
 * in a dialog or, without a display, printed to stderr.
 */
#include "velmo/shell/window_side.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "velmo/base/environment.h"
#include "velmo/services/system_open.h"

namespace velmo::shell {
namespace {

// Where the missing-runtime notice sends the user (a build setting).
constexpr const char* kWebViewDownloadPage = "https://webkitgtk.org/";

std::string missing_runtime_text(const std::string& product) {
  return fmt::format(
      "{0} needs WebKitGTK, which is part of Linux. It looks missing or switched off on this PC. "
      "Install it from your distribution, then open {0} again.",
      product);
}

// Returns the exit code: 0 after the message box, 1 when there is no display to show it on.
int report_missing_runtime(const std::string& product, bool have_display) {
  std::string text = missing_runtime_text(product);
  if (!have_display) {
    std::fprintf(stderr, "%s\n%s\n", text.c_str(), kWebViewDownloadPage);
    return 1;
  }
  std::string question = fmt::format("{}\n\nOpen WebKitGTK's download page now?\n{}", text, kWebViewDownloadPage);
  // The text goes in through "%s" so that a percent sign in it is not read as a format directive.
  GtkWidget* box =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO, "%s", question.c_str());
  gtk_window_set_title(GTK_WINDOW(box), product.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_window_present(GTK_WINDOW(box));
  int answer = gtk_dialog_run(GTK_DIALOG(box));
  // Destroying the box still leaves events queued; the loop after it runs them, so the box can
  // leave the screen before the handler starts.
  gtk_widget_destroy(box);
  while (gtk_events_pending()) gtk_main_iteration();
  // A failure to start the handler changes nothing: the process ends either way.
  if (answer == GTK_RESPONSE_YES) (void)open_with_system_handler(kWebViewDownloadPage);
  return 0;
}

std::optional<int> check_webview_runtime(const std::string& identifier, const std::string& product) {
  bool forced_absent = webview_forced_absent(identifier, process_env("VELMO_TEST_NO_WEBVIEW2"));
  // Unlike gtk_init, this returns false when no display can be opened instead of ending the
  // process, so the notice can still go to stderr.
  bool have_display = gtk_init_check(nullptr, nullptr);
  if (!forced_absent && have_display) {
    std::string version = fmt::format("{}.{}.{}.0", webkit_get_major_version(), webkit_get_minor_version(),
                                      webkit_get_micro_version());
    if (webview_version_present(version)) return std::nullopt;
  }
  return report_missing_runtime(product, have_display);
}

int run_window(platform::AppContext context, platform::AppHooks hooks, int argc, char** argv) {
  return platform::run_window_app(std::move(context), std::move(hooks), argc, argv);
}

}  // namespace

WindowSide window_side() { return WindowSide{check_webview_runtime, run_window}; }

}  // namespace velmo::shell
