// The windowed shell: one GtkApplicationWindow with a WebKitWebView showing
// the app's page, kept to one instance per identifier.
#pragma once

#include <atomic>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <platform/window_options.h>

#include "shell/bytes_handover.h"
#include "shell/channel.h"
#include "shell/events.h"
#include "shell/gobject_ptr.h"

namespace platform::detail {

class WindowShell final : public Shell {
 public:
  WindowShell(AppContext context, AppHooks hooks, WindowOptions options = {});
  ~WindowShell() override;

  int run(int argc, char** argv);

  // Shell
  void emit(std::string_view event, std::string payload_json) override;
  void run_on_main(std::function<void()> task) override;
  void present_main_window() override;
  void exit(int code) override;
  const AppContext& context() const override { return context_; }
  void set_print_landscape(bool landscape) override { print_landscape_ = landscape; }
  bool print_landscape() const { return print_landscape_; }
  void print_to_pdf(const PdfPrint& print, PdfPrintDone done) override;

  // For the window's parts. Null once the window is gone.
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  // "<scheme>://localhost": the origin of the app's own pages.
  const std::string& app_origin() const { return app_origin_; }
  // The origin of the development server, when the page comes from one.
  const std::string& dev_origin() const { return dev_origin_; }
  // True for the origin of the app's own pages (scheme or development server).
  bool is_app_origin(std::string_view origin) const;
  // True for an address inside the app's own pages.
  bool is_app_uri(std::string_view uri) const;
  EventHub& events() { return events_; }
  const Channel& channel() const { return channel_; }
  BytesHandover& handover() { return handover_; }
  // The last primary-button press on the page, for moving the window.
  struct Press {
    double root_x = 0, root_y = 0;
    guint32 time = 0;
    bool valid = false;
  };
  Press& last_press() { return last_press_; }

 private:
  static int on_command_line(GApplication* app, GApplicationCommandLine* line, gpointer self);
  static void on_activate(GApplication* app, gpointer self);
  void start();
  void build_window();
  void send_resized_if_changed();

  AppContext context_;
  AppHooks hooks_;
  WindowOptions options_;
  EventHub events_;
  Channel channel_;
  BytesHandover handover_;
  std::string app_origin_;
  std::string dev_origin_;
  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> web_context_;
  GtkWindow* window_ = nullptr;    // owned by GTK as a toplevel
  WebKitWebView* view_ = nullptr;  // owned by the window
  bool started_ = false;
  int exit_code_ = 0;
  Press last_press_;
  std::atomic<bool> print_landscape_ = false;
  struct Size {
    int width = -1, height = -1;
    bool maximized = false;
    bool operator==(const Size&) const = default;
  } last_size_;
};

// The parts of the window, each in its own file.
void register_schemes(WebKitWebContext* context, WindowShell& shell);
WebKitWebView* create_web_view(WebKitWebContext* context, WindowShell& shell);
// Gives the view's pages the desktop's interface font as --desktop-font (a
// user sheet, outside the page's content policy). Called once its first
// load has started: the web process takes far longer to start than the few
// milliseconds fontconfig needs, and the sheet is in place before the page.
void name_desktop_font(WebKitWebView* view);
void connect_file_drops(WebKitWebView* view, WindowShell& shell);
void connect_printing(WebKitWebView* view, WindowShell& shell);
CommandGroup window_group(WindowShell& shell);
CommandGroup dialog_group(WindowShell& shell);

// Tests reach the running window through the Shell they are handed.
GtkWindow* window_of(Shell& shell);
WebKitWebView* web_view_of(Shell& shell);

}  // namespace platform::detail
